#pragma once

#include <QByteArray>

// The three line readers of the engine's byte texts (descriptor, verification-keys list, update
// configuration, updates list). P is a cursor into a zero-terminated byte text; a zero byte ends the text
// and nothing after it is read. Each reader clears its out text, returns false without reading when P is
// null or stands on the terminating zero, and otherwise returns true with P at the start of the next line.

// The bytes up to the next CR, LF or zero, as they stand. CR LF, a lone LF and a lone CR each end one
// line (LF CR ends two).
bool ReadRawLine(const char *&P, QByteArray &Line);
// The same line with every byte of value 32 or less (unsigned) removed from both ends.
bool ReadTrimmedLine(const char *&P, QByteArray &Line);
// Joins trimmed lines: a line ending with "~" gives its text without the "~" and the next line is read;
// the first line without a trailing "~" is appended and ends the value; an empty line or the end of the
// text ends it without adding anything. Reads the rest of a value whose first line ended with "~".
bool ReadContinuedValue(const char *&P, QByteArray &Value);
