// A settings file of any bytes: reading never crashes, what was read is written and read again, and from the
// second reading on the text no longer changes (the first writing only drops the blanks the reader trims).
#include "AppPaths.h"
#include "SettingsFileLogic.h"
#include "TextFileLogic.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// Proxy passwords would look for the user's key: give them an empty configuration folder of their own.
bool Init()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/zad-fuzz-settings-") +
                           QString::number(QCoreApplication::applicationPid());
    SetAppFolderOverride(folder);
    return true;
}

QStringList WrittenLines(const TSettings &ASettings)
{
    QStringList lines;
    if (!PutSettingsToStringList(ASettings, &lines))
        __builtin_trap();
    return lines;
}

QStringList ReadAndWrite(const QStringList &ALines)
{
    TSettings settings;
    QString error;
    if (!ApplySettingsLines(settings, ALines, error))
        __builtin_trap();
    return WrittenLines(settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialized = Init();
    (void)initialized;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = SplitTextLines(DecodeUtf8TextFileBytes(bytes));
    TSettings settings;
    QString error;
    if (!ApplySettingsLines(settings, lines, error)) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    const QStringList first = WrittenLines(settings);
    const QStringList second = ReadAndWrite(first);
    if (ReadAndWrite(second) != second)
        __builtin_trap();
    if (SplitTextLines(DecodeUtf8TextFileBytes(EncodeTextLinesUtf8Bom(second))) != second)
        __builtin_trap();
    return 0;
}
