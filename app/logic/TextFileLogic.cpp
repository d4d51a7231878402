#include "TextFileLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeUtf8TextFileBytes(const QByteArray &AData)
{
    if (AData.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(AData.constData() + 3, AData.size() - 3);
    if (AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(AData.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder.decode(AData.mid(2));
    }
    return QString::fromUtf8(AData);
}

QStringList SplitTextLines(const QString &AText)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = AText.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = AText.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << AText.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < size && AText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < size)
        lines << AText.mid(start);
    return lines;
}

QByteArray EncodeTextLinesUtf8Bom(const QStringList &ALines)
{
    QByteArray data("\xEF\xBB\xBF");
    for (const QString &line : ALines) {
        data += line.toUtf8();
        data += "\r\n";
    }
    return data;
}

bool LoadTextLines(const QString &AFileName, QStringList &ALines)
{
    ALines.clear();
    QFile file(AFileName);
    if (!QFileInfo(AFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    ALines = SplitTextLines(DecodeUtf8TextFileBytes(data));
    return true;
}

bool SaveTextLines(const QString &AFileName, const QStringList &ALines, QString &ErrorDesc)
{
    ErrorDesc.clear();
    const QString folder = QFileInfo(AFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        ErrorDesc = QStringLiteral("Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ErrorDesc = file.errorString();
        return false;
    }
    const QByteArray data = EncodeTextLinesUtf8Bom(ALines);
    // Qt's commit does not notice a failure of the final flush of its buffer (a full disk would leave a
    // cut file in place of the old one), so the flush is checked here first.
    if (file.write(data) != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        ErrorDesc = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        ErrorDesc = file.errorString();
        return false;
    }
    return true;
}
