#pragma once

#include <QByteArray>
#include <QString>

// The single-byte ("ANSI") code page of the process. Every conversion between UTF-16 text and
// single-byte text goes through here. The default is windows-1250, which covers all product languages.
namespace codepage {

// Names an iconv single-byte code page ("WINDOWS-1250", "CP1252", ...). Returns false and keeps the
// current code page when iconv does not know the name or it is not a single-byte code page.
bool SetAnsiCodePage(const QByteArray &name);
QByteArray AnsiCodePage();

// Single-byte text to UTF-16. Stops at the first zero byte. Bytes the code page leaves undefined map to
// the code point of the same value, as the Windows conversion does, so they survive a round trip.
QString FromAnsi(const QByteArray &bytes);

// UTF-16 to single-byte text. Fails (returns false) when a character has no single-byte form, so that
// no path or name is silently changed.
bool TryToAnsi(const QString &text, QByteArray &out);

// The index of the first UTF-16 code unit of text that has no single-byte form; -1 when every one has.
qsizetype FirstUnwritableChar(const QString &text);

// UTF-16 to single-byte text; characters without a single-byte form become '?'.
QByteArray ToAnsi(const QString &text);

} // namespace codepage
