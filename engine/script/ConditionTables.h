#pragma once

#include <QString>

#include <array>

// The shared tables and text routines of template conditions: operating systems, installation languages,
// version numbers and blank normalisation. The condition classes, the update-script checker and the
// condition dialog all use these, so that what one writes the others accept.

// Rows of the operating-system tables; row 0 ("Unknown") stands for no operating system.
inline constexpr int OSCount = 28;
inline constexpr int OSVariantCount = 4;
// Display names, as the condition dialog offers them.
extern const char *const OSDisplayNames[OSCount];
// The four searched spellings of each row: variants 1 and 3 keep dots, 2 and 4 have none.
extern const char *const OSNameVariants[OSCount][OSVariantCount];

// Installation languages: 2-letter code, Windows 3-letter code, lower-case 3-letter code, English name.
inline constexpr int LanguageCount = 6;
enum TLanguageColumn
{
    lcCode,
    lcWindowsCode,
    lcLowerCode,
    lcName
};
extern const char *const LanguageTable[LanguageCount][4];

// Up to four dot-separated decimal numbers with blanks (U+0020) allowed around them; a number has at
// most five digits and a five-digit number starts with at most 9998. Count is the number of numbers
// read; Parts holds their values.
bool ParseVersionNumbers(const QString &Text, int &Count, std::array<quint32, 4> &Parts);
// The N.N.N.N form: ParseVersionNumbers succeeds with four numbers.
bool IsValidVersionString(const QString &Text);
// The numbers of a version text that ParseVersionNumbers accepts, written without blanks ("1.2.3.4");
// an empty text when it does not parse.
QString CanonicalVersionString(const QString &Text);

// The row of OSNameVariants that a text names, 0 when none. Characters up to the blank and "(", ")",
// ".", "[", "]", "_" are dropped first; the comparison ignores ASCII letter case.
int FindOperatingSystem(const QString &Text);

// The text without surrounding blanks against all four columns of LanguageTable (ASCII case ignored).
bool FindLanguage(const QString &Text, int &Index);
// The text as it is against the three code columns only.
bool FindLanguageCode(const QString &Text, int &Index);

// Every run of characters up to the blank becomes one blank; such runs at both ends are dropped.
QString NormalizeSpaces(const QString &Text);

// Equality that folds only the ASCII letters.
bool SameTextAscii(const QString &A, const QString &B);
