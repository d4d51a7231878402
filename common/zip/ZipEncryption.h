#pragma once

#include "ZipBuffers.h"
#include "ZipCrypto.h"
#include "ZipTypes.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Entry encryption: traditional PKWARE, PKWARE strong encryption (AES-CBC, password keys) and WinZip
// AES (AE-1/AE-2). Encryptors append their header to the writer's output buffer when created and then
// encrypt in place as output accumulates.

inline constexpr const char *SUnsupportedAlgorithm = "Unsupported Algorithm";

// Password bytes in the ANSI code page, as every scheme takes them.
QByteArray ZipPasswordBytes(const QString &password);

// Key registers of traditional PKWARE encryption.
struct TZipKey
{
    uint32_t Key0 = 0x12345678;
    uint32_t Key1 = 0x23456789;
    uint32_t Key2 = 0x34567890;

    void Init(const QByteArray &password);
    void Update(uint8_t c);
    uint8_t StreamByte() const
    {
        const uint32_t t = (Key2 & 0xFFFF) | 2;
        return uint8_t(((t * (t ^ 1)) >> 8) & 0xFF);
    }
    uint8_t Encrypt(uint8_t c)
    {
        const uint8_t r = c ^ StreamByte();
        Update(c);
        return r;
    }
    uint8_t Decrypt(uint8_t c)
    {
        const uint8_t r = c ^ StreamByte();
        Update(r);
        return r;
    }
};

struct TZipKeyHeader
{
    uint8_t Bytes[12] = {};
};

// Master key of strong encryption, cached with the password it was derived from. Lock/Unlock enter and
// leave one lock shared by all instances in the process.
class TMasterSessionKey
{
public:
    QString Password;
    QByteArray Data;

    void Lock();
    void Unlock();
    // The master key for the password and key length; derived again only when the cache does not match.
    // Called with the lock held.
    const QByteArray &Get(const QString &password, int keyLength);
    // Number of derivations so far (the cache's hit rate is visible to tests).
    int Derivations = 0;
};

// The PKWARE strong-encryption key derivation from a 20-byte SHA-1 digest.
QByteArray PKWAREDeriveKey(const QByteArray &digest, int keyLength);
// PKWARE algorithm identifier of a strong algorithm (0 for others).
uint16_t PKWAREAlgId(TZipEncAlgorithm alg);

class TZIPFileDataEncryptor
{
public:
    virtual ~TZIPFileDataEncryptor() = default;
    // Encrypts in place as far as whole blocks reach; returns the bytes processed.
    virtual int Encrypt(TBufferCustom &buf, int aOffset, int aCount) = 0;
    // Encrypts the rest from aOffset, adds the trailer; returns the new Count (traditional: Encrypt's
    // result).
    virtual int EncryptLast(TBufferCustom &buf, int aOffset)
    {
        return Encrypt(buf, aOffset, buf.Count - aOffset);
    }
    virtual int GetBlockSize() const { return 1; }
    virtual int GetMaxTrailingBytes() const { return 0; }

protected:
    static void CheckEncrypt(const TBufferCustom &buf, int aOffset, int aCount);
    static void CheckEncryptLast(const TBufferCustom &buf, int aOffset);
};

class TZIPFileDataEncryptor_PKWARE : public TZIPFileDataEncryptor
{
public:
    TZIPFileDataEncryptor_PKWARE(TBufferCustom &buf, const QString &aPassword, uint32_t aFileAge);
    int Encrypt(TBufferCustom &buf, int aOffset, int aCount) override;

private:
    TZipKey FKey;
};

class TZIPFileDataEncryptor_PKWAREStrong : public TZIPFileDataEncryptor
{
public:
    TZIPFileDataEncryptor_PKWAREStrong(TBufferCustom &buf, const QString &aPassword,
                                       TZipEncAlgorithm aAlgorithm, TMasterSessionKey &aMasterSessionKey);
    int Encrypt(TBufferCustom &buf, int aOffset, int aCount) override;
    int EncryptLast(TBufferCustom &buf, int aOffset) override;
    int GetBlockSize() const override { return 16; }
    int GetMaxTrailingBytes() const override { return 16; }

    static constexpr int HeaderSize = 310;

private:
    std::unique_ptr<TAESCBC> Cipher;
};

class TZIPFileDataEncryptor_WinZip : public TZIPFileDataEncryptor
{
public:
    TZIPFileDataEncryptor_WinZip(TBufferCustom &buf, const QString &aPassword, TZipEncAlgorithm aAlgorithm);
    int Encrypt(TBufferCustom &buf, int aOffset, int aCount) override;
    int EncryptLast(TBufferCustom &buf, int aOffset) override;
    int GetBlockSize() const override { return 16; }
    int GetMaxTrailingBytes() const override { return 26; }

    static constexpr int AuthCodeSize = 10;
    static constexpr int Iterations = 1000;

private:
    std::unique_ptr<TAESCTR_LE> Cipher;
    std::unique_ptr<THMACSHA1> AuthHMAC;
};

// Keys of WinZip AES from the password and salt: AES key, HMAC key and the 2-byte verifier.
struct TWinZipKeys
{
    QByteArray AesKey, HmacKey, Verifier;
};
TWinZipKeys WinZipDeriveKeys(const QByteArray &password, const QByteArray &salt, int keyLength);
