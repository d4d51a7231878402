/*
 * Cuts the bytes of a directory listing into lines and reads one line at a time into an entry,
 * with one parser for the fact form and one for the column form. The caller decodes the bytes to
 * text in between. Both parsers fill a local entry and hand it over only once the whole line is
 * accepted, so a refused line leaves the caller's entry as it was. They also accept names such as
 * "..", so the name check is a separate call.
 */
#include "ftp/FtpListing.h"

namespace {

// Takes ASCII digits only, so a sign, a blank or a digit of another script fails before a number
// conversion sees it.
bool IsDigits(QStringView AText)
{
    if (AText.isEmpty())
        return false;
    for (const QChar c : AText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool ParseSize(QStringView AText, qint64 &ASize)
{
    if (!IsDigits(AText))
        return false;
    bool ok = false;
    // Digits alone can still overflow: 9223372036854775807 is the largest value that passes.
    const qint64 value = AText.toLongLong(&ok);
    if (!ok)
        return false;
    ASize = value;
    return true;
}

// "modify" fact: YYYYMMDDHHMMSS with an optional fraction of a second (".d" to ".ddd"); 60 seconds count
// as 59.
bool ParseMlsdTime(QStringView AText, QDateTime &ATime)
{
    if (AText.size() < 14 || AText.size() > 18 || !IsDigits(AText.first(14)))
        return false;
    int msec = 0;
    if (AText.size() > 14) {
        const QStringView fraction = AText.mid(15);
        if (AText[14] != QLatin1Char('.') || !IsDigits(fraction))
            return false;
        // A fraction of a second: ".5" is 500 ms, ".123" 123 ms.
        msec = fraction.toInt();
        for (qsizetype i = fraction.size(); i < 3; ++i)
            msec *= 10;
    }
    const int year = AText.mid(0, 4).toInt();
    const int month = AText.mid(4, 2).toInt();
    const int day = AText.mid(6, 2).toInt();
    const int hour = AText.mid(8, 2).toInt();
    const int minute = AText.mid(10, 2).toInt();
    int second = AText.mid(12, 2).toInt();
    // QTime takes seconds 0 to 59 only, so a leap second such as 235960 would otherwise cost the
    // whole line.
    if (second == 60)
        second = 59;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return false;
    ATime = QDateTime(date, time, Qt::UTC);
    return true;
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Next field of a LIST line separated by blanks and tabs; false when the line ends first.
bool NextField(QStringView ALine, qsizetype &APos, QStringView &AField)
{
    while (APos < ALine.size() && IsBlank(ALine[APos]))
        ++APos;
    const qsizetype start = APos;
    while (APos < ALine.size() && !IsBlank(ALine[APos]))
        ++APos;
    if (APos == start)
        return false;
    // The field is a view into the line, not a copy; APos now stands just behind it, ready for the
    // next call.
    AField = ALine.mid(start, APos - start);
    return true;
}

} // namespace

bool ParseMlsdLine(const QString &ALine, TFTPListEntry &AEntry)
{
    TFTPListEntry entry;
    entry.IsFolder = true;
    qsizetype pos = 0;
    int facts = 0;
    const QStringView line(ALine);
    while (pos < line.size() && line[pos] != QLatin1Char(' ')) {
        const qsizetype eq = line.indexOf(QLatin1Char('='), pos);
        const qsizetype semi = line.indexOf(QLatin1Char(';'), pos);
        if (eq < 0 || semi < 0 || semi < eq)
            return false;
        const QStringView name = line.mid(pos, eq - pos);
        const QStringView value = line.mid(eq + 1, semi - eq - 1);
        // A blank here means the search for "=" ran past the facts into the name.
        if (name.isEmpty() || name.contains(QLatin1Char(' ')))
            return false;
        if (name.compare(QLatin1String("size"), Qt::CaseInsensitive) == 0) {
            if (!ParseSize(value, entry.Size))
                return false;
        } else if (name.compare(QLatin1String("modify"), Qt::CaseInsensitive) == 0) {
            if (!ParseMlsdTime(value, entry.Modified))
                return false;
        } else if (name.compare(QLatin1String("type"), Qt::CaseInsensitive) == 0) {
            if (value.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
                entry.IsFolder = false;
            else if (value.compare(QLatin1String("dir"), Qt::CaseInsensitive) == 0)
                entry.IsFolder = true;
            else
                return false;
        }
        // Facts with other names are skipped but counted, so a line holding only those still
        // passes as a folder.
        ++facts;
        pos = semi + 1;
    }
    // The facts end with ";", then one blank and a name.
    if (facts == 0 || pos >= line.size() || pos + 1 >= line.size())
        return false;
    // Only one blank is dropped: in "type=file;size=5; a.txt" pos ends at 17 and the name starts
    // at 18, so further blanks, ";" or "=" stay in it.
    entry.Name = line.mid(pos + 1).toString();
    AEntry = std::move(entry);
    return true;
}

bool ParseListLine(const QString &ALine, TFTPListEntry &AEntry)
{
    const QStringView line(ALine);
    qsizetype pos = 0;
    QStringView mode;
    // A summary line such as "total 12" fails here, since its first field has 5 characters.
    if (!NextField(line, pos, mode) || mode.size() != 10)
        return false;
    TFTPListEntry entry;
    if (mode[0] == QLatin1Char('-'))
        entry.IsFolder = false;
    else if (mode[0] == QLatin1Char('d') || mode[0] == QLatin1Char('D'))
        entry.IsFolder = true;
    else
        return false;
    QStringView links, owner, group, size, month, day, timeOrYear;
    // Each call moves pos on, so the order of the tests is the order of the columns.
    if (!NextField(line, pos, links) || !IsDigits(links) || !NextField(line, pos, owner) ||
        !NextField(line, pos, group) || !NextField(line, pos, size) || !ParseSize(size, entry.Size) ||
        !NextField(line, pos, month) || !NextField(line, pos, day) || !NextField(line, pos, timeOrYear))
        return false;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size())
        return false;
    entry.Name = line.mid(pos).toString();
    AEntry = std::move(entry);
    return true;
}

bool IsUsableListName(const QString &AName)
{
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String("..") ||
        AName.contains(QLatin1Char('/')))
        return false;
    // An FTP command is one line ended by CR LF, so a name holding either could not be sent whole.
    for (const QChar c : AName)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    return true;
}

QList<QByteArray> SplitListingLines(const QByteArray &AListing)
{
    const qsizetype zero = AListing.indexOf('\0');
    const QByteArray text = zero >= 0 ? AListing.left(zero) : AListing;
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Tested after the CR is gone, so a line of only CR LF is dropped, as is the empty piece
        // behind the last LF.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}
