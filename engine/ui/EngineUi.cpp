// Units of the engine that bind to visual controls (rich-text log helpers, coloured listing,
// FTP folder tree) live in this folder and link Qt Widgets; the engine core never does.
