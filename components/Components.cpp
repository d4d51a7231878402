// The tool's own visual controls live in this library.
