#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

// A stream that keeps its data in memory while it is small and moves it to a numbered temporary file
// once a write or a new size would reach MaxMemStreamSize; the file is deleted when the stream is freed.
// The stream is open for reading and writing from its creation; position and size follow QIODevice.
class TLimitedSizeMemStream : public QIODevice
{
    Q_OBJECT
public:
    // The temporary file is named TempFileNumberPrefix + a TempFileNumDigits-digit number (leading zeros,
    // from 1) + TempFileNumberPostfix, the first number under which nothing exists; it is created
    // exclusively, readable and writable by its owner only.
    TLimitedSizeMemStream(qint64 aMaxMemStreamSize, const QString &aTempFileNumberPrefix,
                          quint8 aTempFileNumDigits, const QString &aTempFileNumberPostfix,
                          QObject *parent = nullptr);
    ~TLimitedSizeMemStream() override;

    const qint64 MaxMemStreamSize;
    const QString TempFileNumberPrefix;
    const quint8 TempFileNumDigits;
    const QString TempFileNumberPostfix;
    // Empty while the data is in memory; the temporary file's name after the move.
    QString TempFileName() const { return FTempFileName; }

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // Sets the size; moves to the temporary file first when the new size reaches the limit.
    bool SetSize(qint64 newSize);
    // While still in memory, reserves room for aCapacity bytes.
    void GrowCapacityTo(qint64 aCapacity);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    bool MoveToFile();

    QByteArray FMem;
    std::unique_ptr<QFile> FFile;
    QString FTempFileName;
    qint64 FCurrPos = 0;
};
