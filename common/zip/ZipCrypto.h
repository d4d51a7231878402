#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

// The zip unit's small door to OpenSSL: AES (CBC and raw blocks), SHA-1, HMAC-SHA1, PBKDF2 and secure
// random bytes. Failures of the library raise TZipException.

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

namespace zipcrypto {

// Fills count bytes from the operating system's cryptographically secure source.
void RandomBytes(void *data, int count);
QByteArray RandomBytes(int count);

QByteArray Sha1(const QByteArray &data);

// Password-based key derivation (RFC 2898) with HMAC-SHA1.
QByteArray Pbkdf2HmacSha1(const QByteArray &password, const QByteArray &salt, int iterations, int length);

struct CipherCtxFree
{
    void operator()(evp_cipher_ctx_st *ctx) const;
};
struct MacCtxFree
{
    void operator()(evp_mac_ctx_st *ctx) const;
};

} // namespace zipcrypto

// AES in CBC mode over whole 16-byte blocks, in place. The chain runs on across calls: each call
// starts from the last cipher block of the previous one (or from the vector given to the constructor).
class TAESCBC
{
public:
    TAESCBC(const QByteArray &key, const QByteArray &iv, bool encrypt);
    // count must be a multiple of 16.
    void Process(uint8_t *data, int count);

private:
    std::unique_ptr<evp_cipher_ctx_st, zipcrypto::CipherCtxFree> FCtx;
};

// Raw AES block encryption with a key; base of the counter mode below.
class TAESAbstractEncryptOnly
{
public:
    explicit TAESAbstractEncryptOnly(const QByteArray &key);
    virtual ~TAESAbstractEncryptOnly() = default;
    // Encrypts count bytes (a multiple of 16) of independent blocks.
    void EncryptBlocks(const uint8_t *in, uint8_t *out, int count);

private:
    std::unique_ptr<evp_cipher_ctx_st, zipcrypto::CipherCtxFree> FCtx;
};

// AES in counter mode with a little-endian counter over the first 8 bytes of the counter block, as
// WinZip AES uses it. Each call starts from IV; callers set the counter reached (NextIV) as the new IV
// so that the key stream runs on across calls. A final part shorter than 16 bytes uses one more block.
class TAESCTR_LE : public TAESAbstractEncryptOnly
{
public:
    explicit TAESCTR_LE(const QByteArray &key);
    uint8_t IV[16] = {1};
    virtual void Encrypt(uint8_t *data, int count);
    virtual void Decrypt(uint8_t *data, int count) { Encrypt(data, count); }
};

// Incremental HMAC-SHA1.
class THMACSHA1
{
public:
    explicit THMACSHA1(const QByteArray &key);
    void Update(const uint8_t *data, int count);
    QByteArray Final();

private:
    std::unique_ptr<evp_mac_ctx_st, zipcrypto::MacCtxFree> FCtx;
};
