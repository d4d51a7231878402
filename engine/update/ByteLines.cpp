/*
 * Steps a cursor through a byte text line by line, each reader building on the one before it: raw,
 * trimmed, then joined.
 */
#include "update/ByteLines.h"

#include "StrUtils.h"

bool ReadRawLine(const char *&P, QByteArray &Line)
{
    Line.clear();
    if (P == nullptr || *P == '\0')
        return false;
    const char *start = P;
    while (*P != '\0' && *P != '\r' && *P != '\n')
        ++P;
    Line = QByteArray(start, P - start);
    // Testing CR before LF takes CR LF as one end.
    if (*P == '\r')
        ++P;
    if (*P == '\n')
        ++P;
    return true;
}

bool ReadTrimmedLine(const char *&P, QByteArray &Line)
{
    if (!ReadRawLine(P, Line))
        return false;
    Line = TrimControlBytes(Line);
    return true;
}

bool ReadContinuedValue(const char *&P, QByteArray &Value)
{
    Value.clear();
    if (P == nullptr || *P == '\0')
        return false;
    QByteArray line;
    while (ReadTrimmedLine(P, line)) {
        // Tested before the "~" is cut, so a line of only "~" adds nothing yet reading goes on.
        if (line.isEmpty())
            break;
        if (!line.endsWith('~')) {
            Value.append(line);
            break;
        }
        line.chop(1);
        Value.append(line);
    }
    return true;
}
