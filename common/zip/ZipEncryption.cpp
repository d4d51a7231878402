/*
 * Encrypts zip entries as they are written, by traditional PKWARE, PKWARE strong encryption with
 * AES-CBC, or WinZip AES with an HMAC-SHA1 code. A constructor derives the keys and appends the
 * scheme's header to the buffer; Encrypt then works in place, and EncryptLast closes the entry.
 * The two AES encryptors process whole 16-byte blocks in Encrypt and return the bytes done, so the
 * caller must offer the remainder again. Cipher state carries on between calls, so each range has
 * to be passed once and in order. The strong scheme also uses a cached master key, guarded by one
 * lock for the whole process.
 */
#include "ZipEncryption.h"

#include "CodePage.h"
#include "ZipDeflate.h"

#include <mutex>

namespace {
std::mutex &MasterKeyLock()
{
    // A function-local static is constructed once, on first use, even when several threads arrive
    // together.
    static std::mutex lock;
    return lock;
}
} // namespace

QByteArray ZipPasswordBytes(const QString &password)
{
    return codepage::ToAnsi(password);
}

void TZipKey::Init(const QByteArray &password)
{
    *this = TZipKey();
    // The registers have just returned to their starting constants, so the result depends on the
    // password alone; an empty one leaves the constants in place.
    for (char c : password)
        Update(uint8_t(c));
}

void TZipKey::Update(uint8_t c)
{
    const uint32_t *t = ZipCrcTable();
    // The order matters: Key1 takes the new Key0, and Key2 takes the top byte of the new Key1. The
    // unsigned arithmetic is meant to wrap at 32 bits.
    Key0 = t[(Key0 ^ c) & 0xFF] ^ (Key0 >> 8);
    Key1 = (Key1 + (Key0 & 0xFF)) * 134775813u + 1;
    Key2 = t[(Key2 ^ (Key1 >> 24)) & 0xFF] ^ (Key2 >> 8);
}

void TMasterSessionKey::Lock()
{
    MasterKeyLock().lock();
}

void TMasterSessionKey::Unlock()
{
    MasterKeyLock().unlock();
}

const QByteArray &TMasterSessionKey::Get(const QString &password, int keyLength)
{
    // The length is compared too, so the same password used first for AES-128 and then for AES-256
    // (16 and 32 bytes) is derived again. The returned reference is to the cache itself, so use it
    // only while the lock is held.
    if (Data.size() != keyLength || Password != password) {
        Data = PKWAREDeriveKey(zipcrypto::Sha1(ZipPasswordBytes(password)), keyLength);
        Password = password;
        ++Derivations;
    }
    return Data;
}

// The digest is XORed into the first 20 bytes of two 64-byte blocks, and their SHA-1 hashes are
// joined to 40 bytes. A 16-byte key comes from the first hash alone; a 32-byte key takes 12 bytes
// of the second. Unsuitable arguments give an empty array, which callers can detect by its size.
QByteArray PKWAREDeriveKey(const QByteArray &digest, int keyLength)
{
    if (digest.size() != 20 || keyLength <= 0 || keyLength > 40)
        return {};
    QByteArray b1(64, char(0x36)), b2(64, char(0x5C));
    for (int i = 0; i < 20; ++i) {
        b1[i] = char(b1[i] ^ digest[i]);
        b2[i] = char(b2[i] ^ digest[i]);
    }
    return (zipcrypto::Sha1(b1) + zipcrypto::Sha1(b2)).left(keyLength);
}

uint16_t PKWAREAlgId(TZipEncAlgorithm alg)
{
    switch (alg) {
    case zeaAES128:
        return 0x660E;
    case zeaAES192:
        return 0x660F;
    case zeaAES256:
        return 0x6610;
    default:
        return 0;
    }
}

void TZIPFileDataEncryptor::CheckEncrypt(const TBufferCustom &buf, int aOffset, int aCount)
{
    if (aOffset < 0)
        throw TZipException("Encrypt - AOffset < 0");
    // The sum is made in 64 bits so that large int values cannot wrap past the check.
    if (int64_t(aOffset) + aCount > buf.Count)
        throw TZipException("Encrypt - AOffset + ACount > Buf.Count");
    if (buf.Count > buf.SizeX())
        throw TZipException("Encrypt - Buf.Count > Buf.Size");
}

void TZIPFileDataEncryptor::CheckEncryptLast(const TBufferCustom &buf, int aOffset)
{
    if (aOffset < 0)
        throw TZipException("EncryptLast - AOffset < 0");
    // An offset equal to Count is accepted: an empty rest still needs its padding or
    // authentication code.
    if (aOffset > buf.Count)
        throw TZipException("EncryptLast - AOffset > Buf.Count");
    if (buf.Count > buf.SizeX())
        throw TZipException("EncryptLast - Buf.Count > Buf.Size");
}

// Traditional PKWARE ---------------------------------------------------------------------------------

TZIPFileDataEncryptor_PKWARE::TZIPFileDataEncryptor_PKWARE(TBufferCustom &buf, const QString &aPassword,
                                                           uint32_t aFileAge)
{
    FKey.Init(ZipPasswordBytes(aPassword));
    TZipKeyHeader h;
    zipcrypto::RandomBytes(h.Bytes, 10);
    // The check bytes come from the entry's MS-DOS time, since a data descriptor follows the data.
    h.Bytes[10] = uint8_t(aFileAge & 0xFF);
    // For an aFileAge of 0x5A8B7C3D the last two header bytes are 0x3D and 0x7C before encryption.
    h.Bytes[11] = uint8_t((aFileAge >> 8) & 0xFF);
    // The header runs through the same key registers as the data, so all 12 bytes must be
    // encrypted, in order, before the first data byte.
    for (uint8_t &b : h.Bytes)
        b = FKey.Encrypt(b);
    buf.Append(h.Bytes, 12);
}

int TZIPFileDataEncryptor_PKWARE::Encrypt(TBufferCustom &buf, int aOffset, int aCount)
{
    if (aCount <= 0)
        return 0;
    CheckEncrypt(buf, aOffset, aCount);
    uint8_t *p = buf.GetPByte(aOffset);
    for (int i = 0; i < aCount; ++i)
        p[i] = FKey.Encrypt(p[i]);
    return aCount;
}

// PKWARE strong encryption ---------------------------------------------------------------------------

TZIPFileDataEncryptor_PKWAREStrong::TZIPFileDataEncryptor_PKWAREStrong(TBufferCustom &buf,
                                                                       const QString &aPassword,
                                                                       TZipEncAlgorithm aAlgorithm,
                                                                       TMasterSessionKey &aMasterSessionKey)
{
    if (!IsStrongAlg(aAlgorithm))
        throw TZipException(SUnsupportedAlgorithm);
    const int keyLen = AesKeyLength(aAlgorithm);
    const QByteArray iv = zipcrypto::RandomBytes(16);
    QByteArray randomData = zipcrypto::RandomBytes(128);
    // The 16 bytes of value 16 are a full PKCS#7 padding block, making 144 bytes in all.
    QByteArray erdData = randomData + QByteArray(16, char(16));
    {
        aMasterSessionKey.Lock();
        // The guard adopts the lock just taken, so it is released even when the code below throws.
        // The scope covers every use of master, which refers into the shared cache.
        std::unique_lock guard(MasterKeyLock(), std::adopt_lock);
        const QByteArray &master = aMasterSessionKey.Get(aPassword, keyLen);
        if (master.size() != keyLen)
            throw TZipException("Master key derivation failed");
        TAESCBC(master, iv, true).Process(reinterpret_cast<uint8_t *>(erdData.data()), int(erdData.size()));
    }
    // The file key comes from the IV and the random data, not directly from the password. This
    // needs the plain random data; only its copy in erdData was encrypted above.
    const QByteArray fileKey = PKWAREDeriveKey(zipcrypto::Sha1(iv + randomData), keyLen);
    Cipher = std::make_unique<TAESCBC>(fileKey, iv, true);

    QByteArray vdata = zipcrypto::RandomBytes(124);
    const uint32_t vcrc = ZipCrc32(0, reinterpret_cast<const uint8_t *>(vdata.constData()), vdata.size());

    buf.AppendWord(16);
    buf.AppendBytes(iv);
    // Counts the header bytes after this field: 310 in total less the 22 up to here. The 144 and
    // 128 below are the sizes of erdData and of vdata with its CRC, so they must change together.
    buf.AppendDWord(288);
    buf.AppendWord(3);
    buf.AppendWord(PKWAREAlgId(aAlgorithm));
    buf.AppendWord(uint16_t(keyLen * 8));
    buf.AppendWord(1);
    buf.AppendWord(144);
    buf.AppendBytes(erdData);
    buf.AppendDWord(0);
    buf.AppendWord(128);
    buf.AppendBytes(vdata);
    buf.AppendDWord(vcrc);
    // Encrypts the 124 random bytes and their CRC, the last 128 bytes appended. The same cipher
    // object then goes on to the entry's data.
    Cipher->Process(buf.GetPByte(buf.Count - 128), 128);
}

int TZIPFileDataEncryptor_PKWAREStrong::Encrypt(TBufferCustom &buf, int aOffset, int aCount)
{
    if (aCount <= 0)
        return 0;
    CheckEncrypt(buf, aOffset, aCount);
    // Rounds down to whole blocks: of 100 bytes 96 are encrypted and 4 are left for the next call.
    // Fewer than 16 return 0.
    const int n = aCount & ~15;
    Cipher->Process(buf.GetPByte(aOffset), n);
    return n;
}

int TZIPFileDataEncryptor_PKWAREStrong::EncryptLast(TBufferCustom &buf, int aOffset)
{
    CheckEncryptLast(buf, aOffset);
    // PKCS#7 adds 1 to 16 bytes, so even an empty rest becomes one block. Count must be read after
    // this.
    buf.AppendPaddingPKCS7(aOffset, 16);
    Cipher->Process(buf.GetPByte(aOffset), buf.Count - aOffset);
    return buf.Count;
}

// WinZip AES ----------------------------------------------------------------------------------------

TWinZipKeys WinZipDeriveKeys(const QByteArray &password, const QByteArray &salt, int keyLength)
{
    // One derivation supplies all three parts. For AES-256 it yields 66 bytes: 0-31 for AES, 32-63
    // for the HMAC and 64-65 for the verifier.
    const QByteArray k = zipcrypto::Pbkdf2HmacSha1(password, salt, TZIPFileDataEncryptor_WinZip::Iterations,
                                                   2 * keyLength + 2);
    return {k.left(keyLength), k.mid(keyLength, keyLength), k.mid(2 * keyLength, 2)};
}

TZIPFileDataEncryptor_WinZip::TZIPFileDataEncryptor_WinZip(TBufferCustom &buf, const QString &aPassword,
                                                           TZipEncAlgorithm aAlgorithm)
{
    if (!IsWinZipAlg(aAlgorithm))
        throw TZipException(SUnsupportedAlgorithm);
    const int keyLen = AesKeyLength(aAlgorithm);
    // The salt is half the key length: 8, 12 or 16 bytes.
    const QByteArray salt = zipcrypto::RandomBytes(keyLen / 2);
    const TWinZipKeys keys = WinZipDeriveKeys(ZipPasswordBytes(aPassword), salt, keyLen);
    Cipher = std::make_unique<TAESCTR_LE>(keys.AesKey);
    AuthHMAC = std::make_unique<THMACSHA1>(keys.HmacKey);
    buf.AppendBytes(salt);
    buf.AppendBytes(keys.Verifier);
}

int TZIPFileDataEncryptor_WinZip::Encrypt(TBufferCustom &buf, int aOffset, int aCount)
{
    if (aCount <= 0)
        return 0;
    CheckEncrypt(buf, aOffset, aCount);
    const int n = aCount & ~15;
    Cipher->Encrypt(buf.GetPByte(aOffset), n);
    // The code is computed over the encrypted bytes, so this has to follow the cipher call.
    AuthHMAC->Update(buf.GetPByte(aOffset), n);
    return n;
}

int TZIPFileDataEncryptor_WinZip::EncryptLast(TBufferCustom &buf, int aOffset)
{
    CheckEncryptLast(buf, aOffset);
    const int rest = buf.Count - aOffset;
    // Asks for space up to the next whole block: a rest of 20 at offset 100 requires 132 bytes.
    // The data itself is not padded, so its length stays as it was.
    buf.RequiredMinSize(aOffset + ((rest + 15) & ~15));
    Cipher->Encrypt(buf.GetPByte(aOffset), rest);
    AuthHMAC->Update(buf.GetPByte(aOffset), rest);
    // Keeps 10 of the 20 HMAC bytes. It is appended only after the rest has been added to the
    // HMAC, and is not itself encrypted.
    buf.AppendBytes(AuthHMAC->Final().left(AuthCodeSize));
    return buf.Count;
}
