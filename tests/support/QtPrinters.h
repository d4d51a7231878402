#pragma once

// Readable gtest output for Qt's text and byte types: include in a test file that compares them.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    bool printable = true;
    for (const char c : bytes)
        printable = printable && c >= 32 && c < 127;
    if (printable)
        *os << '"' << bytes.toStdString() << '"';
    else
        *os << "hex:" << bytes.toHex().toStdString();
}
