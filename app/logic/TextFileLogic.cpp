#include "TextFileLogic.h"

#include "FileUtils.h"

#include <QDir>
#include <QFileInfo>

QString DecodeUtf8TextFileBytes(const QByteArray &AData)
{
    if (AData.startsWith("\xEF\xBB\xBF") || AData.startsWith("\xFF\xFE") || AData.startsWith("\xFE\xFF"))
        return DecodeTextFileBytes(AData);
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
    QByteArray data;
    if (!LoadFileToBytes(AFileName, data))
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
    return SaveBytesAtomically(AFileName, EncodeTextLinesUtf8Bom(ALines), false, ErrorDesc);
}
