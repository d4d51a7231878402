#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <memory>

class CryptoHash;
class QFile;

// The update hash guards every payload file, the signed part of a descriptor and the updates list:
// SHA-512 over the data followed by the 16-byte MD5 digest of the data, SHA-512(D + MD5(D)). It is 64
// bytes, except that the update hash of no bytes is empty. In text it is standard Base64 (88 characters).

// The update hash of Count bytes at Data; a null Data or Count below 1 gives an empty Hash.
void CalcUpdateHash(const void *Data, qsizetype Count, QByteArray &Hash);
QByteArray CalcUpdateHash(QByteArrayView Data);

// Incremental update hash for data that arrives in blocks (files are hashed as they are read and never
// held whole). Both digests take every block; on large blocks they run on two helper threads, so hashing
// costs about as much as SHA-512 alone. Without helper threads both run on the caller's thread, for
// callers that keep every core busy already.
class UpdateHasher
{
public:
    explicit UpdateHasher(bool HelperThreads = true);
    ~UpdateHasher();
    UpdateHasher(const UpdateHasher &) = delete;
    UpdateHasher &operator=(const UpdateHasher &) = delete;

    // False when the digest library failed; Result is then empty.
    bool AddData(const void *data, qsizetype size);
    bool AddData(QByteArrayView data) { return AddData(data.data(), data.size()); }
    // The same in two halves, so the caller can read the next block while this one is hashed: the block
    // must stay unchanged until FinishAddData, which must follow every BeginAddData before any other call.
    void BeginAddData(const void *data, qsizetype size);
    bool FinishAddData();
    // Bytes fed since the start or the last Result.
    qint64 Size() const { return FSize; }
    // The update hash of everything fed (empty for no bytes or after a failure); then starts over.
    QByteArray Result();

private:
    class DigestWorker;
    std::unique_ptr<CryptoHash> FSha512;
    std::unique_ptr<CryptoHash> FMd5;
    std::unique_ptr<DigestWorker> FSha512Worker;
    std::unique_ptr<DigestWorker> FMd5Worker;
    qint64 FSize = 0;
    bool FFailed = false;
    bool FPending = false;
    bool FParallel = false;
    bool FHelperThreads;
};

// Base64 syntax check run before every Base64 decoding: length a multiple of 4, characters A-Z a-z 0-9 +
// and /, then nothing, "=" or "==". An empty text passes. Says nothing of whether the fill fits the data.
bool IsBase64AnsiText(const QByteArray &S);
bool IsBase64Text(const QString &S);

// "File size does not match": a file or a transfer that is not of the size its descriptor gives.
extern const char *const FileSizeDoesNotMatchText;

// True when Stream holds exactly Size bytes whose update hash is the Base64 text Hash. ErrorDesc is preset
// to "Unknown Error" and keeps it after a success: callers judge by the result only. A Size of 0 passes
// without looking at Hash (the update hash of an empty file is empty).
bool VerifyStreamHash(QIODevice *Stream, const QString &Hash, QString &ErrorDesc, qint64 Size);
// The same check on a file, opened from its folder by OpenPayloadFileAt: its refusals, or the stream
// check's answer.
bool VerifyFileHash(const QString &FileName, const QString &Hash, QString &ErrorDesc, qint64 Size);

// Payload files are read only where they are: the native path ARelative ("/" separated) is opened below the
// folder ARoot one step at a time, and no folder on the way ("Folder ... is a link") nor the file itself is
// followed when it is a link. Nothing but a regular file is read, so that a FIFO or a device never blocks
// the caller and a link swapped in after a check cannot send other bytes. ErrorDesc: "File not exists" (also
// a folder), "File is a link", "File is not a regular file", "Folder ... is a link" or "Can't open file".
bool OpenPayloadFileAt(const QString &ARoot, const QString &ARelative, QFile &File, QString &ErrorDesc);

// Hands on the bytes of a payload while checking them against its size and Base64 update hash: once the
// source is read to the expected size and ends there, a mismatch makes the last read fail with the reason,
// so that a transfer fed from it fails instead of sending a file that was changed after it was checked.
// A source with more bytes fails as soon as it passes the size. Only a seek to the start is possible (it
// starts over).
class TVerifyingReader : public QIODevice
{
public:
    TVerifyingReader(QIODevice *ASource, qint64 ASize, const QString &AHash);
    ~TVerifyingReader() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    bool seek(qint64 APos) override;

protected:
    qint64 readData(char *AData, qint64 AMaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *FSource;
    qint64 FSize;
    QString FHash;
    std::unique_ptr<UpdateHasher> FHasher;
    qint64 FRead = 0;
    bool FChecked = false;
};
