/*
 * Reads an entry's encrypted data from a stream or a chunk chain and turns it into plain bytes in
 * the caller's buffer. Constructors take the scheme's header off the front of the data, Init
 * checks the password against it and sets up the keys, and Read then decrypts the rest in order.
 * RestSize is the shared state: the raw readers count it down, the Strong and WinZip schemes see
 * from it which read is the last, and they set it to -1 once their closing check has passed.
 */
#include "ZipDecryption.h"

#include "ZipDeflate.h"

#include <cstring>

TZIPFileDataDecryptor::TZIPFileDataDecryptor(TBufferCustom *aBuf, QIODevice *aStream,
                                             TBufferZipData *aFirstDataBuf, int64_t aSize)
    : RestSize(aSize < 0 ? 0 : aSize), XStream(aStream), DataBuf(aFirstDataBuf), Buf(aBuf)
{
}

// Source of all raw bytes. It stops ReservedOnEnd bytes before the end of the entry and may return
// fewer than asked when the source runs dry.
int TZIPFileDataDecryptor::RawRead(uint8_t *dest, int count)
{
    if (Finished())
        return 0;
    const int64_t avail = RestSize - ReservedOnEnd;
    if (count > avail)
        count = int(avail > 0 ? avail : 0);
    if (count <= 0)
        return 0;
    int got = 0;
    if (XStream) {
        got = int(ReadStream(XStream, dest, count));
    } else {
        while (got < count && DataBuf) {
            // Bytes not yet taken from this chunk. With chunks of 100 and 50 bytes and count 120,
            // the loop takes 100, finds 0 left, moves on and takes 20, leaving FChunkPos at 20 for
            // the next call.
            const int inChunk = std::max(0, std::min(DataBuf->Count, DataBuf->SizeX()) - FChunkPos);
            if (inChunk == 0) {
                // Next is not followed past the last chunk; the null pointer makes later reads
                // return 0.
                if (DataBuf->IsLast) {
                    DataBuf = nullptr;
                    break;
                }
                DataBuf = DataBuf->Next;
                FChunkPos = 0;
                continue;
            }
            const int n = std::min(inChunk, count - got);
            std::memcpy(dest + got, DataBuf->GetPByte(FChunkPos), size_t(n));
            FChunkPos += n;
            got += n;
        }
    }
    RestSize -= got;
    return got;
}

int TZIPFileDataDecryptor::RawAppend(TBufferCustom &aBuffer, int aCount)
{
    if (aCount <= 0 || Finished())
        return 0;
    // Cut before the buffer grows, so a large aCount near the end doesn't enlarge it needlessly.
    const int64_t avail = RestSize - ReservedOnEnd;
    if (aCount > avail)
        aCount = int(avail > 0 ? avail : 0);
    // Must come before GetPByte, as growing may move the buffer's memory.
    aBuffer.RequiredMinSize(aBuffer.Count + aCount);
    const int got = RawRead(aBuffer.GetPByte(aBuffer.Count), aCount);
    aBuffer.AddCount(got);
    return got;
}

void TZIPFileDataDecryptor::RawReadExact(void *dest, int count)
{
    if (count > 0 && RawRead(static_cast<uint8_t *>(dest), count) != count)
        RaiseReadError();
}

// Traditional ----------------------------------------------------------------------------------------

TZIPFileDataDecryptor_PKWARETraditional::TZIPFileDataDecryptor_PKWARETraditional(
    TBufferCustom *aBuf, QIODevice *aStream, TBufferZipData *aFirstDataBuf, int64_t aSize,
    const TZipFileHeader &aZFH)
    : TZIPFileDataDecryptor(aBuf, aStream, aFirstDataBuf, aSize), ZFH(aZFH)
{
    // The 12 header bytes stay encrypted in CKH, so Init can be run again with another password.
    RawReadExact(CKH.Bytes, 12);
}

bool TZIPFileDataDecryptor_PKWARETraditional::Init(const QString &aPassword, TErrorCode &ec)
{
    FKey.Init(ZipPasswordBytes(aPassword));
    uint8_t h[12];
    // All 12 bytes must be decrypted although only two are compared: each one advances the key
    // state from which Read goes on.
    for (int i = 0; i < 12; ++i)
        h[i] = FKey.Decrypt(CKH.Bytes[i]);
    // Flag bit 3 says the CRC was not known when the local header was written, so the check bytes
    // come from the modification time instead. A time of 0x6B2A expects h[10] = 0x2A and h[11] =
    // 0x6B.
    if (ZFH.genPurposeFlag & 0x0008) {
        if (h[10] != uint8_t(ZFH.lastModTime) || h[11] != uint8_t(ZFH.lastModTime >> 8)) {
            ec.Set(305, 100);
            // Otherwise the top half of the CRC is compared: 0x12345678 expects h[10] = 0x34 and
            // h[11] = 0x12. Two bytes let about one wrong password in 65536 through.
            return false;
        }
    } else if (h[10] != uint8_t(ZFH.crc32 >> 16) || h[11] != uint8_t(ZFH.crc32 >> 24)) {
        ec.Set(305, 105);
        return false;
    }
    return true;
}

int TZIPFileDataDecryptor_PKWARETraditional::Read(TBufferCustom &aBuffer, int aCount)
{
    // Taken before appending, so that bytes already in the buffer are not decrypted again.
    const int start = aBuffer.Count;
    const int n = RawAppend(aBuffer, aCount);
    uint8_t *p = aBuffer.GetPByte(start);
    for (int i = 0; i < n; ++i)
        p[i] = FKey.Decrypt(p[i]);
    return n;
}

// Strong ---------------------------------------------------------------------------------------------

TZIPFileDataDecryptor_PKWAREStrong::TZIPFileDataDecryptor_PKWAREStrong(TBufferCustom *aBuf,
                                                                       QIODevice *aStream,
                                                                       TBufferZipData *aFirstDataBuf,
                                                                       int64_t aSize,
                                                                       TMasterSessionKey &aMasterSessionKey)
    : TZIPFileDataDecryptor(aBuf, aStream, aFirstDataBuf, aSize), MasterSessionKey(aMasterSessionKey)
{
    // Buf receives the whole decryption header, length fields included, for Init to parse. The
    // caller must leave it unchanged until then.
    Buf->Clear();
    uint8_t w[4];
    RawReadExact(w, 2);
    const uint16_t ivSize = GetLE16(w);
    // This limit and the one below bound how far length fields read from the entry can make Buf
    // grow.
    if (ivSize > 2048)
        RaiseReadError(SInvalidIVSize);
    Buf->Append(w, 2);
    Buf->AppendPad(ivSize, 0);
    RawReadExact(Buf->GetPByte(Buf->Count - ivSize), ivSize);
    RawReadExact(w, 4);
    const uint32_t size = GetLE32(w);
    if (size > 102400)
        RaiseReadError(SInvalidRestSize);
    Buf->Append(w, 4);
    Buf->AppendPad(int(size), 0);
    RawReadExact(Buf->GetPByte(Buf->Count - int(size)), int(size));
}

bool TZIPFileDataDecryptor_PKWAREStrong::Init(const QString &aPassword, TErrorCode &ec)
{
    // Stands for a header that ends too early; more exact codes replace it below. It also remains
    // after success, so the return value tells the outcome.
    ec.Set(302, 200);
    TBufferCustom &b = *Buf;
    b.SetReadPos(0);
    uint16_t ivSize, format, algId, bitLen, flags, erdSize, vSize;
    uint32_t size, reserved1;
    QByteArray iv, erd, vdata;
    if (!b.ReadWord(ivSize) || ivSize != 16 || !b.ReadBytes(iv, ivSize) || !b.ReadDWord(size) ||
        !b.ReadWord(format))
        return false;
    if (format != 3) {
        ec.Set(309, 205);
        return false;
    }
    if (!b.ReadWord(algId) || !b.ReadWord(bitLen) || !b.ReadWord(flags) || !b.ReadWord(erdSize))
        return false;
    if (erdSize == 0) {
        ec.Set(304, 210);
        return false;
    }
    if (!b.ReadBytes(erd, erdSize) || !b.ReadDWord(reserved1))
        return false;
    if (reserved1 != 0) {
        ec.Set(309, 215);
        return false;
    }
    if (!b.ReadWord(vSize))
        return false;
    if (vSize <= 3) {
        ec.Set(304, 220);
        return false;
    }
    if (!b.ReadBytes(vdata, vSize))
        return false;
    // The fields must fill the header exactly; 6 is the two length fields, 2 + 4 bytes. An IV of
    // 16, erdSize 32 and vSize 16 make size 64, so reading must end at 86.
    if (int64_t(b.ReadPos) != int64_t(ivSize) + size + 6) {
        ec.Set(304, 225);
        return false;
    }
    TZipEncAlgorithm alg;
    if (algId == 0x660E && bitLen == 128)
        alg = zeaAES128;
    else if (algId == 0x660F && bitLen == 192)
        alg = zeaAES192;
    else if (algId == 0x6610 && bitLen == 256)
        alg = zeaAES256;
    else {
        ec.Set(309, 230);
        return false;
    }
    const int keyLen = AesKeyLength(alg);
    // CBC needs whole blocks. As both sizes are nonzero by now, each is at least 16, which the
    // padding loop and the CRC at the end of vdata rely on.
    if (erdSize % 16 != 0 || vSize % 16 != 0) {
        ec.Set(309, 235);
        return false;
    }
    {
        // Held while the key is in use, because Get returns a reference; Unlocker releases it even
        // if the cipher throws.
        MasterSessionKey.Lock();
        struct Unlocker
        {
            TMasterSessionKey &k;
            ~Unlocker() { k.Unlock(); }
        } unlocker{MasterSessionKey};
        const QByteArray &master = MasterSessionKey.Get(aPassword, keyLen);
        TAESCBC(master, iv, false).Process(reinterpret_cast<uint8_t *>(erd.data()), int(erd.size()));
    }
    // The last block must be pure padding, sixteen bytes of 16. A wrong password turns it into
    // other values.
    for (int i = erd.size() - 16; i < erd.size(); ++i)
        if (uint8_t(erd[i]) != 16) {
            ec.Set(305, 240);
            return false;
        }
    // The file key comes from the IV and the decrypted data without its padding block, not from
    // the password directly.
    const QByteArray fileKey = PKWAREDeriveKey(zipcrypto::Sha1(iv + erd.left(erd.size() - 16)), keyLen);
    Cipher = std::make_unique<TAESCBC>(fileKey, iv, false);
    // Read goes on with this same cipher object, as the CBC chain runs from the validation data
    // into the file data.
    Cipher->Process(reinterpret_cast<uint8_t *>(vdata.data()), int(vdata.size()));
    // The last 4 bytes of vdata hold the CRC of those before them, which confirms the file key.
    const uint32_t crc = ZipCrc32(0, reinterpret_cast<const uint8_t *>(vdata.constData()), vdata.size() - 4);
    if (GetLE32(reinterpret_cast<const uint8_t *>(vdata.constData()) + vdata.size() - 4) != crc) {
        Cipher.reset();
        ec.Set(305, 245);
        return false;
    }
    return true;
}

// Asks for a multiple of 16 in every call but the last. The last is recognised once nothing is
// left, in the same call that takes the final bytes.
int TZIPFileDataDecryptor_PKWAREStrong::Read(TBufferCustom &aBuffer, int aCount)
{
    if (Finished() || !Cipher)
        return 0;
    const int start = aBuffer.Count;
    const int n = RawAppend(aBuffer, aCount);
    const bool last = RestSize - ReservedOnEnd <= 0;
    if (!last) {
        if (n % 16 != 0)
            RaiseReadError(SInvalidBlockSize);
        Cipher->Process(aBuffer.GetPByte(start), n);
        return n;
    }
    // The end must hold at least one block, since padding is present even when the data fills its
    // blocks.
    if (n < 16 || n % 16 != 0)
        RaiseReadError(SInvalidBlockSize);
    Cipher->Process(aBuffer.GetPByte(start), n);
    const uint8_t pad = *aBuffer.GetPByte(start + n - 1);
    // The last byte gives the padding length, and that many bytes must repeat it. With n = 32 and
    // pad 5, 27 bytes are returned; with n = 16 and pad 16, none.
    if (pad < 1 || pad > 16)
        RaiseReadError(SInvalidPadding);
    for (int i = 1; i <= pad; ++i)
        if (*aBuffer.GetPByte(start + n - i) != pad)
            RaiseReadError(SInvalidPadding);
    aBuffer.Count -= pad;
    // Later calls then return 0 instead of failing on missing padding.
    RestSize = -1;
    return n - pad;
}

// WinZip ---------------------------------------------------------------------------------------------

TZIPFileDataDecryptor_WinZip::TZIPFileDataDecryptor_WinZip(TBufferCustom *aBuf, QIODevice *aStream,
                                                           TBufferZipData *aFirstDataBuf, int64_t aSize,
                                                           TZipEncAlgorithm aAlgorithm)
    : TZIPFileDataDecryptor(aBuf, aStream, aFirstDataBuf, aSize), Algorithm(aAlgorithm)
{
    if (!IsWinZipAlg(aAlgorithm))
        throw TZipException(SUnsupportedAlgorithm);
    // The salt is half the key length, 16 bytes for a 32-byte key, followed by a 2-byte password
    // check value.
    Salt.resize(AesKeyLength(aAlgorithm) / 2);
    RawReadExact(Salt.data(), int(Salt.size()));
    KV.resize(2);
    RawReadExact(KV.data(), 2);
    // Keeps the closing authentication code out of the data that Read decrypts. For AES-256 with a
    // 10-byte code, an aSize of 128 leaves 110 bytes after the header, 100 of them data.
    ReservedOnEnd = TZIPFileDataEncryptor_WinZip::AuthCodeSize;
}

bool TZIPFileDataDecryptor_WinZip::Init(const QString &aPassword, TErrorCode &ec)
{
    ec.Set(302, 300);
    if (!IsWinZipAlg(Algorithm)) {
        ec.Set(304, 305);
        return false;
    }
    const int keyLen = AesKeyLength(Algorithm);
    if (Salt.size() != keyLen / 2)
        return false;
    const TWinZipKeys keys = WinZipDeriveKeys(ZipPasswordBytes(aPassword), Salt, keyLen);
    // Only two bytes, so a wrong password can pass by chance; the authentication code then exposes
    // it at the end.
    if (keys.Verifier != KV) {
        ec.Set(305, 310);
        return false;
    }
    Cipher = std::make_unique<TAESCTR_LE>(keys.AesKey);
    AuthHMAC = std::make_unique<THMACSHA1>(keys.HmacKey);
    return true;
}

int TZIPFileDataDecryptor_WinZip::Read(TBufferCustom &aBuffer, int aCount)
{
    if (Finished() || !Cipher)
        return 0;
    const int start = aBuffer.Count;
    const int n = RawAppend(aBuffer, aCount);
    const bool last = RestSize - ReservedOnEnd <= 0;
    // The code covers the encrypted bytes, so this must run before Decrypt changes them in place.
    AuthHMAC->Update(aBuffer.GetPByte(start), n);
    if (!last) {
        // A partial block before the end would throw away key stream and shift all that follows.
        if (n % 16 != 0)
            RaiseReadError(SInvalidBlockSize);
        Cipher->Decrypt(aBuffer.GetPByte(start), n);
        return n;
    }
    const QByteArray digest = AuthHMAC->Final();
    Cipher->Decrypt(aBuffer.GetPByte(start), n);
    // Opens the reserved tail, which RawReadExact couldn't reach otherwise.
    ReservedOnEnd = 0;
    RawReadExact(FH, 10);
    // The stored code is the first 10 of the digest's 20 bytes. An empty entry is checked too,
    // with n = 0.
    if (std::memcmp(FH, digest.constData(), 10) != 0)
        RaiseReadError(SInvalidHash);
    RestSize = -1;
    return n;
}
