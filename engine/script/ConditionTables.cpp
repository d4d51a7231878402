/*
 * Recognises operating systems, languages and version numbers in typed text and brings such text
 * into one form. The finders scan a table from its first row and compare with SameTextAscii, so
 * the first matching row is the answer. The version routines all rest on ReadVersion, which walks
 * the text once and stops at the first character that does not fit. Nothing here keeps state
 * between calls.
 */
#include "script/ConditionTables.h"

#include "StrUtils.h"

#include <QStringList>

// Shares its row numbers with OSNameVariants, so a new system has to go into both tables at the
// same place and raise OSCount. Row 17, for example, is Windows 7 in both.
const char *const OSDisplayNames[OSCount] = {
    "Unknown",
    "Windows 95",
    "Windows 95 OSR 2",
    "Windows 98",
    "Windows 98 SE",
    "Windows ME",
    "Windows NT 3.1",
    "Windows NT 3.5",
    "WindowsNT 3.51",
    "Windows NT 4",
    "Windows 2000",
    "Windows XP",
    "Windows 2003",
    "Windows XP 64",
    "Windows 2003 R2",
    "Windows Vista",
    "Windows Server 2008",
    "Windows 7",
    "Windows Server 2008 R2",
    "Windows 8",
    "Windows Server 2012",
    "Windows 8.1",
    "Windows Server 2012 R2",
    "Windows 10",
    "Windows Server 2016",
    "Windows Server 2019",
    "Windows 11",
    "Windows Server 2022",
};

// A row with fewer spellings repeats them, because FindOperatingSystem compares all four entries
// and a null one could not be compared. The input loses its dots before the search, so "Windows
// 8.1" is found through "Windows81".
const char *const OSNameVariants[OSCount][OSVariantCount] = {
    {"Unknown", "Unknown", "Unknown", "Unknown"},
    {"Windows95", "Windows95", "Win95", "Win95"},
    {"Windows95OSR2", "Windows95OSR2", "Win95OSR2", "Win95OSR2"},
    {"Windows98", "Windows98", "Win98", "Win98"},
    {"Windows98SE", "Windows98SE", "Win98SE", "Win98SE"},
    {"WindowsME", "WindowsME", "WinME", "WinME"},
    {"WindowsNT3.1", "WindowsNT31", "WinNT3.1", "WinNT31"},
    {"WindowsNT3.5", "WindowsNT35", "WinNT3.5", "WinNT35"},
    {"WindowsNT3.51", "WindowsNT351", "WinNT3.51", "WinNT351"},
    {"WindowsNT4", "WindowsNT4", "WinNT4", "WinNT4"},
    {"Windows2000", "Windows2000", "Win2000", "Win2000"},
    {"WindowsXP", "WindowsXP", "WinXP", "WinXP"},
    {"Windows2003", "Windows2003", "Win2003", "Win2003"},
    {"WindowsXP64", "WindowsXPx64", "WinXP64", "WinXPx64"},
    {"Windows2003R2", "Windows2003R2", "Win2003R2", "Win2003R2"},
    {"WindowsVista", "WindowsVista", "WinVista", "WinVista"},
    {"WindowsServer2008", "Windows2008", "WinServer2008", "Win2008"},
    {"Windows7", "WindowsSeven", "Win7", "WinSeven"},
    {"WindowsServer2008R2", "Windows2008R2", "WinServer2008R2", "Win2008R2"},
    {"Windows8", "Windows8", "Win8", "Win8"},
    {"WindowsServer2012", "Windows2012", "WinServer2012", "Win2012"},
    {"Windows8.1", "Windows81", "Win8.1", "Win81"},
    {"WindowsServer2012R2", "Windows2012R2", "WinServer2012R2", "Win2012R2"},
    {"Windows10", "Windows10", "Win10", "Win10"},
    {"WindowsServer2016", "Windows2016", "WinServer2016", "Win2016"},
    {"WindowsServer2019", "Windows2019", "WinServer2019", "Win2019"},
    {"Windows11", "Windows11", "Win11", "Win11"},
    {"WindowsServer2022", "Windows2022", "WinServer2022", "Win2022"},
};

// The columns follow TLanguageColumn, whose values are used as indexes here.
const char *const LanguageTable[LanguageCount][4] = {
    {"EN", "ENG", "eng", "English"}, {"SK", "SKY", "slo", "Slovak"}, {"CZ", "CZY", "cze", "Czech"},
    {"PL", "PLK", "plk", "Polish"},  {"DE", "DEU", "deu", "German"}, {"HU", "HUN", "hun", "Hungarian"},
};

namespace {

// Tested before each further digit, which also keeps the value far from overflow: "99989" is read,
// since 9998 is below the limit, while "99990" stops at 9999. Leading zeros do not raise the
// value, so "000012" reads as 12.
constexpr quint32 MaxNumberBeforeDigit = 9999;

QChar UpperAscii(QChar C)
{
    // Other letters stay as they are, which makes comparisons independent of the locale.
    return (C >= u'a' && C <= u'z') ? QChar(C.unicode() - 32) : C;
}

// The numbers of a version text, or false; Count is the number of numbers started.
bool ReadVersion(const QString &Text, int &Count, std::array<quint32, 4> &Parts)
{
    Count = 0;
    Parts = {};
    if (Text.isEmpty())
        return false;
    qsizetype pos = 0;
    const qsizetype len = Text.size();
    auto skipBlanks = [&] {
        while (pos < len && Text[pos] == u' ')
            ++pos;
    };
    // Each pass reads one number and the dot after it. "10. 0" gives Count 2 and the parts 10, 0,
    // 0, 0; "1." fails because the pass after the dot finds no digit.
    for (int n = 0; n < 4; ++n) {
        skipBlanks();
        if (pos >= len || Text[pos] < u'0' || Text[pos] > u'9')
            return false;
        // Counted before the value is complete, so Count can be above zero after a failure;
        // callers look at the result first.
        ++Count;
        quint32 value = 0;
        while (pos < len && Text[pos] >= u'0' && Text[pos] <= u'9') {
            if (value >= MaxNumberBeforeDigit)
                return false;
            value = value * 10 + (Text[pos].unicode() - u'0');
            ++pos;
        }
        Parts[n] = value;
        skipBlanks();
        if (pos >= len)
            return true;
        // A dot after the fourth number is refused too, so "1.2.3.4." and "1.2.3.4.5" both fail.
        if (Text[pos] != u'.' || n == 3)
            return false;
        ++pos;
    }
    return false;
}

} // namespace

bool ParseVersionNumbers(const QString &Text, int &Count, std::array<quint32, 4> &Parts)
{
    return ReadVersion(Text, Count, Parts);
}

bool IsValidVersionString(const QString &Text)
{
    int count = 0;
    std::array<quint32, 4> parts;
    return ParseVersionNumbers(Text, count, parts) && count == 4;
}

QString CanonicalVersionString(const QString &Text)
{
    int count = 0;
    std::array<quint32, 4> parts;
    if (!ParseVersionNumbers(Text, count, parts))
        return {};
    QStringList numbers;
    for (int i = 0; i < count; ++i)
        numbers << QString::number(parts[i]);
    // Leading zeros vanish with the conversion to numbers: " 01. 2" becomes "1.2". Missing numbers
    // are not filled in.
    return numbers.join(QLatin1Char('.'));
}

bool SameTextAscii(const QString &A, const QString &B)
{
    // Folding does not change the length, so texts of different length cannot be equal.
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i)
        if (UpperAscii(A[i]) != UpperAscii(B[i]))
            return false;
    return true;
}

int FindOperatingSystem(const QString &Text)
{
    QString cleaned;
    cleaned.reserve(Text.size());
    for (const QChar c : Text) {
        // "Windows Server 2012 (R2)" shrinks to "WindowsServer2012R2" and is found in row 22.
        if (IsBlankOrControl(c) || c == u'(' || c == u')' || c == u'.' || c == u'[' || c == u']' || c == u'_')
            continue;
        cleaned.append(c);
    }
    // Starts at row 0, so the text "Unknown" gives the same 0 as a text that is not found.
    for (int row = 0; row < OSCount; ++row)
        for (const char *variant : OSNameVariants[row])
            if (SameTextAscii(cleaned, QLatin1String(variant)))
                return row;
    return 0;
}

bool FindLanguage(const QString &Text, int &Index)
{
    const QString text = TrimControl(Text);
    for (int row = 0; row < LanguageCount; ++row)
        for (const char *column : LanguageTable[row])
            if (SameTextAscii(text, QLatin1String(column))) {
                // Index is written on a match alone; after false it keeps the caller's value.
                Index = row;
                return true;
            }
    return false;
}

bool FindLanguageCode(const QString &Text, int &Index)
{
    // Relies on lcCode, lcWindowsCode and lcLowerCode being consecutive and lcName coming after
    // them.
    for (int row = 0; row < LanguageCount; ++row)
        for (int column = lcCode; column <= lcLowerCode; ++column)
            if (SameTextAscii(Text, QLatin1String(LanguageTable[row][column]))) {
                Index = row;
                return true;
            }
    return false;
}

QString NormalizeSpaces(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    bool pendingBlank = false;
    for (const QChar c : Text) {
        if (IsBlankOrControl(c)) {
            // A run of blanks is noted here and written when the next visible character arrives.
            // Leading runs are not noted because the result is still empty, and a trailing run is
            // not followed by anything: " A  B " gives "A B".
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank)
            result.append(u' ');
        pendingBlank = false;
        result.append(c);
    }
    return result;
}
