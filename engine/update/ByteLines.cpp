#include "update/ByteLines.h"

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

bool ReadRawLine(const char *&P, QByteArray &Line)
{
    Line.clear();
    if (P == nullptr || *P == '\0')
        return false;
    const char *start = P;
    while (*P != '\0' && *P != '\r' && *P != '\n')
        ++P;
    Line = QByteArray(start, P - start);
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
    qsizetype begin = 0;
    qsizetype end = Line.size();
    while (begin < end && IsBlank(Line.at(begin)))
        ++begin;
    while (end > begin && IsBlank(Line.at(end - 1)))
        --end;
    if (begin > 0 || end < Line.size())
        Line = Line.mid(begin, end - begin);
    return true;
}

bool ReadContinuedValue(const char *&P, QByteArray &Value)
{
    Value.clear();
    if (P == nullptr || *P == '\0')
        return false;
    QByteArray line;
    while (ReadTrimmedLine(P, line)) {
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
