#pragma once

// The zip unit: byte buffers, the name/value and byte-array lists, entry encryption, the archive writer
// with its central directory and splitting, and the self-test of written entries.
#include "zip/IndexedBytesList.h"
#include "zip/VariableList.h"
#include "zip/ZipBuffers.h"
#include "zip/ZipDecryption.h"
#include "zip/ZipEncryption.h"
#include "zip/ZipTypes.h"
#include "zip/ZipWriter.h"
