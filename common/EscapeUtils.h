#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <span>

// The three small text encodings shared by every file format of the tool: the field escape ("#" and two
// hexadecimal digits), the CRC-32 check suffix and the timestamp text. All functions are stateless.

// Standard CRC-32 (ISO-HDLC, as zlib and PNG): reflected polynomial EDB88320, register starts at
// FFFFFFFF, result inverted. A length of 0 or less gives 0.
uint32_t CalcCrc32(const void *Data, qsizetype Len);

// Appends the eight upper-case hexadecimal digits of the CRC-32 of S. An empty value stays empty.
// Returns false only when memory is exhausted.
bool AddCrcSuffix(QByteArray &S);
// Verifies the check suffix (letters of the suffix in either case) and removes it. An empty value passes
// unchanged; a value shorter than eight characters or with a wrong suffix fails and stays as it was.
bool CheckAndRemoveCrcSuffix(QByteArray &S);
// Byte-array twins of the two above.
bool AddCrcSuffixBytes(QByteArray &Data);
bool CheckAndRemoveCrcSuffixBytes(QByteArray &Data);

// Replaces every code unit 0..31 and each of # , ; < > | by "#" and two upper-case hexadecimal digits.
QString EscapeSpecialChars(const QString &S);
// Decodes a whole value. A malformed escape gives a blank (see the .cpp for the exact rule).
QString UnescapeSpecialChars(const QString &S);
// Decodes exactly Count code units at P (no terminator needed). A null P or Count below 1 gives "".
QString UnescapeSpecialCharsBuf(const QChar *P, qsizetype Count);
// S is a list of ";"-terminated fields ("name;value;"). Skips the fields numbered (from 0) below
// FirstField, decodes the following ones into Fields[0], Fields[1], ... until Fields is full and returns
// how many were stored; elements after the last one stored keep their contents. Text after the last ";"
// is ignored. A QStringList converts to the span: std::span<QString>(list).
int SplitEscapedList(int FirstField, std::span<QString> Fields, const QString &S);

// S with every occurrence of C doubled.
QString DoubleChar(const QString &S, QChar C);

// A timestamp is a wall-clock date and time without zone, to the millisecond, written
// "yyyy.mm.dd/hh:nn:ss:zzz" ("%.4d.%.2d.%.2d/%.2d:%.2d:%.2d:%.3d"). Formatting uses the value's own
// date and time fields as they stand; parsed values carry Qt::UTC so that no daylight-saving gap or fold
// of the local zone can shift them.
QString FormatTimestamp(const QDateTime &Value);
QByteArray FormatTimestampAnsi(const QDateTime &Value);
// Accepts 10 (date only), 19 (to the second) or 23 characters (with milliseconds); the 11th character
// must be "/" for the longer forms, the other separators are not looked at; every field is plain digits
// and the date and time must exist. On failure Value is not written.
bool TryParseTimestamp(const QString &S, QDateTime &Value);
QDateTime ParseTimestampDef(const QString &S, const QDateTime &Default);
