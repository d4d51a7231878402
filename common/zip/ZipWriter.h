#pragma once

#include "IndexedBytesList.h"
#include "ZipBuffers.h"
#include "ZipDeflate.h"
#include "ZipEncryption.h"
#include "ZipTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

class TTaskPool;

// The zip archive writer: entries from streams (raw deflate or stored) or from ready compressed chunks,
// optional encryption, ZIP64 records when sizes or offsets need them, the central directory with the
// archive comment, splitting, and a self-test that reads back what was written.

// MS-DOS date (high 16 bits) and time (low 16 bits) of a moment in local time; times before 1980-01-01
// give 1980-01-01 00:00:00, times after 2107 the last representable moment.
uint32_t DateTimeToDosFileAge(const QDateTime &dateTime);

// In-memory central record of one written entry.
class TCentralDirInfo
{
public:
    explicit TCentralDirInfo(TIndexedBytesList *aPathsBytes) : FPathsBytes(aPathsBytes) {}

    TIndexedBytesList *FPathsBytes;
    int FPathID = -1;
    QByteArray FFileNameBytes;
    TZipCentralDir ZCD;
    int64_t compSize64 = 0;
    int64_t unCompSize64 = 0;
    int64_t relOffsetLH64 = 0;
    uint32_t diskNumberStartDW = 0;
    QByteArray FileCommentBytes;
    TZipEncAlgorithm FileEncAlg = zeaNone;
    uint16_t WinZIPAES_VendorVer = 0;
    uint16_t WinZIPAES_CompMethod = 0;
    int64_t TotalFileSize = 0;
    int TagFileIndex = -1;

    QByteArray FullFileNameBytes() const;
    void SetFullFileNameBytes(const QByteArray &name);
    // Size of the central extra fields that apply to this record.
    int CentralExtraSize() const;
    void AppendCentralExtra(TBufferCustom &buf) const;
    int GetItemSize() const;
    QString GetFullFileName() const;
    QString GetFileComment() const;
};

class TCompressZip64
{
public:
    explicit TCompressZip64(QIODevice *aOutStream);
    ~TCompressZip64();
    TCompressZip64(const TCompressZip64 &) = delete;
    TCompressZip64 &operator=(const TCompressZip64 &) = delete;

    static constexpr int InBufferSize = 1 << 20;
    static constexpr int OutBufferSize = 2 << 20;
    static constexpr int BufferGrowStep = 1 << 20;

    TBufferBytes InBuffer{InBufferSize, BufferGrowStep};
    TBufferBytes OutBuffer{OutBufferSize, BufferGrowStep};
    std::unique_ptr<TBufferBytes> EncBuffer;
    TZlibMemoryManager ZlibMemoryManager;
    TMasterSessionKey EncMasterSessionKey;
    std::unique_ptr<TMasterSessionKey> DecMasterSessionKey;

    QIODevice *OutStream;
    std::vector<std::unique_ptr<TCentralDirInfo>> CentralDir;
    TZipEncAlgorithm EncAlg = zeaTraditionalPKWARE;
    QString Password;
    bool Z64ModeAlways = false;
    TOnFileProgressEvent OnFileProgress;

    int CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(int level) { FCompressionLevel = level < 0 ? 0 : (level > 9 ? 9 : level); }
    QString Comment() const;
    void SetComment(const QString &comment);
    QByteArray CommentBytes() const { return FCommentBytes; }
    uint16_t MaxExtractVersion() const { return FMaxExtractVersion; }
    int64_t CurrCentralDirSize() const { return FCurrCentralDirSize; }
    int64_t CurrTotalSize() const { return FCurrTotalSize; }
    int64_t CurrDataSize() const { return FCurrDataSize; }

    // Adds one entry whose data is inStream from its current position to its end.
    bool AddStreamAnsi(QIODevice *inStream, const QString &aFileName, bool noCompression, uint32_t aAttr,
                       uint32_t aFileAge, int aTagFileIndex, TErrorCode &errorCode);
    bool AddStreamUnicode(QIODevice *inStream, const QString &aFileName, bool noCompression, uint32_t aAttr,
                          uint32_t aFileAge, int aTagFileIndex, TErrorCode &errorCode);
    bool AddStreamEx(QIODevice *inStream, QByteArray nameBytes, bool utf8, bool noCompression, uint32_t aAttr,
                     uint32_t aFileAge, int aTagFileIndex, TErrorCode &errorCode);

    // Adds one entry from data the caller already compressed (and encrypted); aFileCRC32 is the CRC
    // register after the data, the complement of the data's CRC-32.
    bool AddPreCompressedMemAnsi(TBufferZipData *aFirstDataBuf, const QString &aFileName, uint32_t aFileCRC32,
                                 int64_t aUncompressedFileSize, bool aCompressed, bool aEncrypted,
                                 TZipEncAlgorithm aEncAlg, uint32_t aAttr, uint32_t aFileAge,
                                 int aTagFileIndex, TErrorCode &errorCode);
    bool AddPreCompressedMemUnicode(TBufferZipData *aFirstDataBuf, const QString &aFileName,
                                    uint32_t aFileCRC32, int64_t aUncompressedFileSize, bool aCompressed,
                                    bool aEncrypted, TZipEncAlgorithm aEncAlg, uint32_t aAttr,
                                    uint32_t aFileAge, int aTagFileIndex, TErrorCode &errorCode);
    bool AddPreCompressedMemEx(TBufferZipData *aFirstDataBuf, QByteArray nameBytes, bool utf8,
                               uint32_t aFileCRC32, int64_t aUncompressedFileSize, bool aCompressed,
                               bool aEncrypted, TZipEncAlgorithm aEncAlg, uint32_t aAttr, uint32_t aFileAge,
                               int aTagFileIndex, TErrorCode &errorCode);

    void ClearCentralDir();

    // Central directory and splitting.
    bool SaveCentralDir(TErrorCode &errorCode);
    int FilesCount() const { return int(CentralDir.size()); }
    bool GetIsDirectory(int index) const;
    int GetTagFileIndex(int index) const;
    void RemoveCentralDirItem(int index);
    void UpdateCentralDirRuntimeInfo();
    void SetCentralDirCapacity(int aCapacity);
    bool MoveLastFileToNewStream(QIODevice *newOutStream, TErrorCode &errorCode);
    bool LeaveOnlyLastFile(QIODevice *firstFilesStream, TErrorCode &errorCode);

    // Self-test.
    bool GetFileByNoExtractData(int index, TZipFileHeader &zfh, TWinZipAESExtraHeader &winZipAES,
                                int64_t &compSize, int64_t &uncompSize, TErrorCode &errorCode);
    bool TestFileByNo(int index, const TOnFileProgressEvent &aOnTestFileProgress, TErrorCode &errorCode);

    // Asked for a new password when a test meets a wrong one: fill password, or set giveUp.
    using TPasswordRequest = std::function<void(QString &password, bool &giveUp)>;
    // The test engine: tests (and, with outStream, extracts) one entry whose data comes from sourceStream
    // (positioned at the data) or from a chain of ready chunks.
    bool TestEngine(QString &password, int64_t compSize, int64_t uncompSize, const TWinZipAESExtraHeader &aes,
                    const TZipFileHeader &zfh, QIODevice *outStream, TBufferZipData *firstDataBuf,
                    QIODevice *sourceStream, const TPasswordRequest &passwordRequest,
                    const TOnFileProgressEvent &progress, TErrorCode &errorCode);

    // Inputs up to this size are read whole and deflated in one call; larger ones are deflated in
    // independent 1 MiB chunks on the threads of DeflatePool. Either way the output depends on the input
    // and the level only, not on the number of threads.
    static constexpr int64_t WholeDeflateMax = 4 << 20;
    // Threads of the pool a writer makes for itself when it is given none.
    static constexpr int MaxDeflateThreads = 4;
    // The pool that deflates the chunks of large entries; the writer's own thread helps while it waits.
    // Not owned; may be shared by many writers at once. Without one a pool of up to MaxDeflateThreads is
    // made for each large entry.
    TTaskPool *DeflatePool = nullptr;

    // Bytes the largest encryption adds to an entry's data (header and trailer).
    static constexpr int64_t MaxEncryptionOverhead = 512;

private:
    void AppendOut(const void *data, int count);
    void AppendOutBytes(const QByteArray &b) { AppendOut(b.constData(), int(b.size())); }
    int64_t LogicalOutPos() const { return OutStream->pos() + OutBuffer.Count; }
    bool CompressPath(bool deflate, QIODevice *inStream, int64_t inSize, uint32_t fileAge, bool encrypt,
                      TErrorCode &ec, int64_t &processed, uint32_t &crc);
    bool DeflateWhole(QIODevice *inStream, int64_t inSize, TZIPFileDataEncryptor *enc, TErrorCode &ec,
                      int64_t &processed, uint32_t &crc);
    bool DeflateChunked(QIODevice *inStream, TZIPFileDataEncryptor *enc, TErrorCode &ec, int64_t &processed,
                        uint32_t &crc);
    std::unique_ptr<TZIPFileDataEncryptor> MakeEncryptor(uint32_t fileAge);
    void CutBack(int64_t offset);
    // The flags, version and WinZip AES extra field of an encrypted entry; false for an unknown scheme.
    static bool SetEncryptionFields(TZipFileHeader &h, TZipEncAlgorithm alg, int64_t unSize,
                                    TWinZipAESExtraHeader &aes);
    // The local header with its name, ZIP64 sizes (when z64) and AES extra field (when given).
    void AppendLocalHeader(const TZipFileHeader &h, const QByteArray &nameBytes, bool z64, int64_t unSize,
                           int64_t compSize, const TWinZipAESExtraHeader *aes);
    // Adds the central record of the entry just written at offset (its data ends at end).
    void AddCentralRecord(const TZipFileHeader &h, bool z64, int64_t compSize, int64_t unSize, int64_t offset,
                          int64_t end, const QByteArray &nameBytes, TZipEncAlgorithm encAlg,
                          const TWinZipAESExtraHeader *aes, uint32_t aAttr, int aTagFileIndex);
    void AfterEntryAdded(const TCentralDirInfo &info, int64_t end);
    void UpdateTotalSize();
    bool Progress(const TOnFileProgressEvent &handler, TProgressPhase phase, int64_t size);
    bool SplitSave(QIODevice *target, int extBase, TErrorCode &errorCode);

    uint16_t FMaxExtractVersion = 20;
    int64_t FCurrCentralDirSize = 0;
    int64_t FCurrTotalSize = 0;
    int64_t FCurrDataSize = 0;
    int FCompressionLevel = 4;
    QByteArray FCommentBytes;
    TIndexedBytesList FPathsBytes;
};

// Fills the exception fields of an error record; a stage code 100 becomes 101.
void ZipCatchException(TErrorCode &ec, const std::exception &e);
