/*
 * Turns the data of one zip entry back into plain bytes, with one class per encryption scheme
 * behind a common interface. A caller picks the scheme, gets the stream or chunk variant from
 * MakeZipDecryptor, calls Init with the password and, if that returns true, calls Read repeatedly.
 * The shared base class does the raw reading and keeps count of what is left, while the scheme
 * classes add header, password check and end check. Wrong passwords are reported through
 * TErrorCode, damaged data by exceptions.
 */
#pragma once

#include "ZipBuffers.h"
#include "ZipCrypto.h"
#include "ZipEncryption.h"
#include "ZipTypes.h"

#include <QIODevice>

#include <memory>
#include <utility>

// Decryptors of the self-test: each undoes one scheme while the entry's data is read, from a stream or
// from a chain of ready chunks. Constructors read the scheme's header from the source at once.

inline constexpr const char *SInvalidBlockSize = "Corrupted data - invalid block size";
inline constexpr const char *SInvalidPadding = "Corrupted data - invalid PKCS7 padding";
inline constexpr const char *SInvalidHash = "Corrupted data - invalid hash";
inline constexpr const char *SInvalidIVSize = "Invalid header IVSize";
inline constexpr const char *SInvalidRestSize = "Invalid header RestSize";

// What a reader of entry data needs to know of a scheme. Init must succeed before Read is of use:
// without a cipher the AES schemes return 0 bytes.
class TZIPFileDecryptor
{
public:
    virtual ~TZIPFileDecryptor() = default;
    // Checks the password and prepares the cipher.
    virtual bool Init(const QString &aPassword, TErrorCode &ec) = 0;
    // Appends up to aCount plain bytes to aBuffer; returns how many.
    virtual int Read(TBufferCustom &aBuffer, int aCount) = 0;
    // Reads before the last must ask for a multiple of this; 1 allows any count.
    virtual int GetBlockSize() const { return 1; }
    virtual int GetMaxTrailingBytes() const { return 0; }
};

// Common source handling. It owns neither the stream, the chunks nor the buffer, so all must
// outlive it.
class TZIPFileDataDecryptor : public TZIPFileDecryptor
{
public:
    TZIPFileDataDecryptor(TBufferCustom *aBuf, QIODevice *aStream, TBufferZipData *aFirstDataBuf,
                          int64_t aSize);

    // Bytes at the end of the entry that normal reads must not touch, such as WinZip's
    // authentication code. Zero while the header is read.
    int ReservedOnEnd = 0;
    // Encrypted bytes still to read, ReservedOnEnd included. Negative means finished, which is
    // different from 0: at 0 the closing check may still be due.
    int64_t RestSize;
    // Takes precedence over DataBuf when set.
    QIODevice *XStream;
    // The chunk being read; moves along the chain and becomes null after the last one.
    TBufferZipData *DataBuf;
    // Work buffer of the caller; the Strong scheme keeps its header there between constructor and
    // Init.
    TBufferCustom *Buf;

protected:
    // Appends up to aCount raw bytes of the entry (cut to RestSize - ReservedOnEnd) to aBuffer.
    int RawAppend(TBufferCustom &aBuffer, int aCount);
    // Reads exactly count raw bytes or raises "Stream read error".
    void RawReadExact(void *dest, int count);
    bool Finished() const { return RestSize < 0; }

private:
    int RawRead(uint8_t *dest, int count);
    // Bytes already taken from the current chunk, back to 0 at each new chunk.
    int FChunkPos = 0;
};

// Entries without encryption: bytes pass through unchanged and any password is accepted.
class TZIPFileDataDecryptor_None : public TZIPFileDataDecryptor
{
public:
    using TZIPFileDataDecryptor::TZIPFileDataDecryptor;
    bool Init(const QString &, TErrorCode &) override { return true; }
    int Read(TBufferCustom &aBuffer, int aCount) override { return RawAppend(aBuffer, aCount); }
};

// Stream cipher working byte by byte, so reads may have any size. The cipher has no integrity
// check of its own at the end.
class TZIPFileDataDecryptor_PKWARETraditional : public TZIPFileDataDecryptor
{
public:
    TZIPFileDataDecryptor_PKWARETraditional(TBufferCustom *aBuf, QIODevice *aStream,
                                            TBufferZipData *aFirstDataBuf, int64_t aSize,
                                            const TZipFileHeader &aZFH);
    bool Init(const QString &aPassword, TErrorCode &ec) override;
    int Read(TBufferCustom &aBuffer, int aCount) override;

private:
    // Changes with each byte decrypted; Init must have run it over the 12 header bytes before Read
    // starts.
    TZipKey FKey;
    TZipKeyHeader CKH;
    // A copy of the header, needed in Init for its flags, time and CRC.
    TZipFileHeader ZFH;
};

// AES-CBC with a header holding the encrypted key material. Password to master key, master key to
// decrypted random data, and that data to file key are separate steps, all taken in Init.
class TZIPFileDataDecryptor_PKWAREStrong : public TZIPFileDataDecryptor
{
public:
    TZIPFileDataDecryptor_PKWAREStrong(TBufferCustom *aBuf, QIODevice *aStream, TBufferZipData *aFirstDataBuf,
                                       int64_t aSize, TMasterSessionKey &aMasterSessionKey);
    bool Init(const QString &aPassword, TErrorCode &ec) override;
    int Read(TBufferCustom &aBuffer, int aCount) override;
    int GetBlockSize() const override { return 16; }
    // The closing padding takes 1 to 16 bytes, which Read removes.
    int GetMaxTrailingBytes() const override { return 16; }

private:
    // Shared with the caller and locked while Init uses it; it must outlive this object.
    TMasterSessionKey &MasterSessionKey;
    // Null until Init succeeds for the first time. Holds the CBC chain position between reads.
    std::unique_ptr<TAESCBC> Cipher;
};

// AES in counter mode with an HMAC over the encrypted bytes. The HMAC is compared in the last
// Read, so the entry is confirmed only once that call has returned.
class TZIPFileDataDecryptor_WinZip : public TZIPFileDataDecryptor
{
public:
    TZIPFileDataDecryptor_WinZip(TBufferCustom *aBuf, QIODevice *aStream, TBufferZipData *aFirstDataBuf,
                                 int64_t aSize, TZipEncAlgorithm aAlgorithm);
    bool Init(const QString &aPassword, TErrorCode &ec) override;
    int Read(TBufferCustom &aBuffer, int aCount) override;
    // Counter mode itself could take any length, but each call starts on a fresh counter block, so
    // only the last read may end inside one.
    int GetBlockSize() const override { return 16; }
    int GetMaxTrailingBytes() const override { return 16; }

private:
    TZipEncAlgorithm Algorithm;
    QByteArray Salt;
    // The entry's 2-byte password check value, compared with the one derived from password and
    // salt.
    QByteArray KV;
    // Authentication code as stored behind the data.
    uint8_t FH[10] = {};
    std::unique_ptr<TAESCTR_LE> Cipher;
    // Keyed separately from the cipher: key derivation yields one key for each.
    std::unique_ptr<THMACSHA1> AuthHMAC;
};

// Stream and buffer variants of each decryptor: the same scheme reading its data from a source stream or
// from a chain of ready chunks.
class TZIPFileDataStreamDecryptor_None : public TZIPFileDataDecryptor_None
{
public:
    // Passes a null chunk chain, as the buffer variants pass a null stream; the base class chooses
    // its source by that.
    TZIPFileDataStreamDecryptor_None(TBufferCustom *aBuf, QIODevice *aStream, int64_t aSize)
        : TZIPFileDataDecryptor_None(aBuf, aStream, nullptr, aSize)
    {
    }
};

class TZIPFileDataBufferDecryptor_None : public TZIPFileDataDecryptor_None
{
public:
    TZIPFileDataBufferDecryptor_None(TBufferCustom *aBuf, TBufferZipData *aFirstDataBuf, int64_t aSize)
        : TZIPFileDataDecryptor_None(aBuf, nullptr, aFirstDataBuf, aSize)
    {
    }
};

class TZIPFileDataStreamDecryptor_PKWARETraditional : public TZIPFileDataDecryptor_PKWARETraditional
{
public:
    TZIPFileDataStreamDecryptor_PKWARETraditional(TBufferCustom *aBuf, QIODevice *aStream, int64_t aSize,
                                                  const TZipFileHeader &aZFH)
        : TZIPFileDataDecryptor_PKWARETraditional(aBuf, aStream, nullptr, aSize, aZFH)
    {
    }
};

class TZIPFileDataBufferDecryptor_PKWARETraditional : public TZIPFileDataDecryptor_PKWARETraditional
{
public:
    TZIPFileDataBufferDecryptor_PKWARETraditional(TBufferCustom *aBuf, TBufferZipData *aFirstDataBuf,
                                                  int64_t aSize, const TZipFileHeader &aZFH)
        : TZIPFileDataDecryptor_PKWARETraditional(aBuf, nullptr, aFirstDataBuf, aSize, aZFH)
    {
    }
};

class TZIPFileDataStreamDecryptor_PKWAREStrong : public TZIPFileDataDecryptor_PKWAREStrong
{
public:
    TZIPFileDataStreamDecryptor_PKWAREStrong(TBufferCustom *aBuf, QIODevice *aStream, int64_t aSize,
                                             TMasterSessionKey &aMasterSessionKey)
        : TZIPFileDataDecryptor_PKWAREStrong(aBuf, aStream, nullptr, aSize, aMasterSessionKey)
    {
    }
};

class TZIPFileDataBufferDecryptor_PKWAREStrong : public TZIPFileDataDecryptor_PKWAREStrong
{
public:
    TZIPFileDataBufferDecryptor_PKWAREStrong(TBufferCustom *aBuf, TBufferZipData *aFirstDataBuf,
                                             int64_t aSize, TMasterSessionKey &aMasterSessionKey)
        : TZIPFileDataDecryptor_PKWAREStrong(aBuf, nullptr, aFirstDataBuf, aSize, aMasterSessionKey)
    {
    }
};

class TZIPFileDataStreamDecryptor_WinZip : public TZIPFileDataDecryptor_WinZip
{
public:
    TZIPFileDataStreamDecryptor_WinZip(TBufferCustom *aBuf, QIODevice *aStream, int64_t aSize,
                                       TZipEncAlgorithm aAlgorithm)
        : TZIPFileDataDecryptor_WinZip(aBuf, aStream, nullptr, aSize, aAlgorithm)
    {
    }
};

class TZIPFileDataBufferDecryptor_WinZip : public TZIPFileDataDecryptor_WinZip
{
public:
    TZIPFileDataBufferDecryptor_WinZip(TBufferCustom *aBuf, TBufferZipData *aFirstDataBuf, int64_t aSize,
                                       TZipEncAlgorithm aAlgorithm)
        : TZIPFileDataDecryptor_WinZip(aBuf, nullptr, aFirstDataBuf, aSize, aAlgorithm)
    {
    }
};

// The stream variant when aStream is given, else the buffer variant over the chain.
template <class TStreamVariant, class TBufferVariant, class... TArgs>
std::unique_ptr<TZIPFileDataDecryptor> MakeZipDecryptor(TBufferCustom *aBuf, QIODevice *aStream,
                                                        TBufferZipData *aFirstDataBuf, int64_t aSize,
                                                        TArgs &&...args)
{
    // aFirstDataBuf is ignored when a stream is given. Construction already reads the scheme's
    // header, so a source that is too short raises here, before Init.
    if (aStream)
        return std::make_unique<TStreamVariant>(aBuf, aStream, aSize, std::forward<TArgs>(args)...);
    return std::make_unique<TBufferVariant>(aBuf, aFirstDataBuf, aSize, std::forward<TArgs>(args)...);
}
