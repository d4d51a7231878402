// The update engine: templates, the update generator, descriptors, signatures, server documents and the
// FTP layer. Units live in folders named after them (script/, update/, signature/, ftp/, net/).
