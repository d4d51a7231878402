/*
 * Wraps OpenSSL so that callers pass byte arrays and get back either a complete result or a
 * TZipException. The free functions each finish in one call. The cipher and HMAC objects set up
 * their OpenSSL context in the constructor and carry its state from call to call, so CBC data,
 * counter mode data and MAC input must be fed in stream order. Counter mode is built here on plain
 * block encryption: counter blocks go through EncryptBlocks and the result is XORed onto the data.
 */
#include "ZipCrypto.h"

#include "ZipBuffers.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace zipcrypto {

namespace {
// Being noreturn, it lets AesCipher end its default branch without a return value.
[[noreturn]] void Fail(const char *what)
{
    throw TZipException(std::string("Crypto failure: ") + what);
}

// Picks the cipher by key length in bytes: a 32-byte key gives AES-256. The returned objects are
// OpenSSL's own constants and must not be freed.
const EVP_CIPHER *AesCipher(int keyLen, bool cbc)
{
    switch (keyLen) {
    case 16:
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32:
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
        Fail("invalid AES key length");
    }
}
} // namespace

// Defined here rather than in the header, which can then forward-declare the OpenSSL structs and
// do without its includes.
void CipherCtxFree::operator()(evp_cipher_ctx_st *ctx) const
{
    EVP_CIPHER_CTX_free(ctx);
}

void MacCtxFree::operator()(evp_mac_ctx_st *ctx) const
{
    EVP_MAC_CTX_free(ctx);
}

void RandomBytes(void *data, int count)
{
    // RAND_bytes reports success only as 1, so 0 and negative results both raise. A count of zero
    // or less leaves data untouched.
    if (count > 0 && RAND_bytes(static_cast<unsigned char *>(data), count) != 1)
        Fail("random bytes");
}

QByteArray RandomBytes(int count)
{
    // A negative count gives an empty array.
    QByteArray b(count < 0 ? 0 : count, '\0');
    RandomBytes(b.data(), int(b.size()));
    return b;
}

QByteArray Sha1(const QByteArray &data)
{
    QByteArray out(20, '\0');
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char *>(out.data()), &len,
                   EVP_sha1(), nullptr) != 1 ||
        len != 20)
        Fail("SHA-1");
    return out;
}

// Password and salt go in with their lengths, so zero bytes inside them count as data.
QByteArray Pbkdf2HmacSha1(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                               iterations, length, reinterpret_cast<unsigned char *>(out.data())) != 1)
        Fail("PBKDF2");
    return out;
}

} // namespace zipcrypto

using namespace zipcrypto;

TAESCBC::TAESCBC(const QByteArray &key, const QByteArray &iv, bool encrypt) : FCtx(EVP_CIPHER_CTX_new())
{
    // OpenSSL gets only a pointer to the vector, so its 16 bytes must be checked before the call.
    if (!FCtx || iv.size() != 16 ||
        EVP_CipherInit_ex(FCtx.get(), AesCipher(int(key.size()), true), nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()),
                          reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0) != 1)
        Fail("AES-CBC init");
    // With padding on, decryption would hold back the last block: 32 bytes in would give 16 out,
    // and the length check in Process would fail.
    EVP_CIPHER_CTX_set_padding(FCtx.get(), 0);
}

void TAESCBC::Process(uint8_t *data, int count)
{
    if (count <= 0)
        return;
    if (count % 16 != 0)
        Fail("AES-CBC block size");
    int outLen = 0;
    if (EVP_CipherUpdate(FCtx.get(), data, &outLen, data, count) != 1 || outLen != count)
        Fail("AES-CBC");
}

TAESAbstractEncryptOnly::TAESAbstractEncryptOnly(const QByteArray &key) : FCtx(EVP_CIPHER_CTX_new())
{
    if (!FCtx || EVP_EncryptInit_ex(FCtx.get(), AesCipher(int(key.size()), false), nullptr,
                                    reinterpret_cast<const unsigned char *>(key.constData()), nullptr) != 1)
        Fail("AES init");
    EVP_CIPHER_CTX_set_padding(FCtx.get(), 0);
}

// Blocks are encrypted without chaining, so calls don't affect each other. A partial block raises:
// for count 20 only 16 bytes come out, which differs from count.
void TAESAbstractEncryptOnly::EncryptBlocks(const uint8_t *in, uint8_t *out, int count)
{
    int outLen = 0;
    if (count > 0 && (EVP_EncryptUpdate(FCtx.get(), out, &outLen, in, count) != 1 || outLen != count))
        Fail("AES");
}

TAESCTR_LE::TAESCTR_LE(const QByteArray &key) : TAESAbstractEncryptOnly(key) {}

// XORs the data with the encrypted counter blocks, which is why Decrypt can call it too. IV holds
// the next unused counter on return, so a following call carries on from there.
void TAESCTR_LE::Encrypt(uint8_t *data, int count)
{
    if (count <= 0)
        return;
    // Key stream for up to 256 blocks at a time, made by one call over the counter blocks.
    constexpr int kBatch = 256;
    uint8_t counters[kBatch * 16];
    uint8_t stream[kBatch * 16];
    uint8_t ctr[16];
    std::memcpy(ctr, IV, 16);
    int done = 0;
    while (done < count) {
        // Rounds up to whole blocks: 5000 bytes take 256 blocks (4096 bytes) in the first round,
        // then 57 blocks for the remaining 904.
        const int blocks = std::min(kBatch, (count - done + 15) / 16);
        for (int b = 0; b < blocks; ++b) {
            std::memcpy(counters + b * 16, ctr, 16);
            // Adds one to the 64-bit counter, lowest byte first. The carry moves on only when a
            // byte wraps to 0, so FF 00 becomes 00 01.
            for (int i = 0; i < 8; ++i)
                if (++ctr[i] != 0)
                    break;
        }
        EncryptBlocks(counters, stream, blocks * 16);
        // Key stream left over from a partial last block is dropped, so a part that isn't a
        // multiple of 16 must be the last.
        const int n = std::min(blocks * 16, count - done);
        for (int i = 0; i < n; ++i)
            data[done + i] ^= stream[i];
        done += n;
    }
    std::memcpy(IV, ctr, 16);
}

THMACSHA1::THMACSHA1(const QByteArray &key)
{
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          &EVP_MAC_free);
    if (!mac)
        Fail("HMAC fetch");
    // The context keeps its own reference to the algorithm, so mac may be freed when the
    // constructor ends.
    FCtx.reset(EVP_MAC_CTX_new(mac.get()));
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    if (!FCtx || EVP_MAC_init(FCtx.get(), reinterpret_cast<const unsigned char *>(key.constData()),
                              size_t(key.size()), params) != 1)
        Fail("HMAC init");
}

void THMACSHA1::Update(const uint8_t *data, int count)
{
    if (count > 0 && EVP_MAC_update(FCtx.get(), data, size_t(count)) != 1)
        Fail("HMAC");
}

// Ends the computation and returns the full 20 bytes; a user of a shorter code cuts it.
QByteArray THMACSHA1::Final()
{
    QByteArray out(20, '\0');
    size_t len = 0;
    if (EVP_MAC_final(FCtx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, 20) != 1 || len != 20)
        Fail("HMAC final");
    return out;
}
