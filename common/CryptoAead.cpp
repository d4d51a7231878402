/*
 * Wraps OpenSSL's EVP interfaces for random bytes, HMAC, HKDF and AES-256-GCM behind calls that
 * report failure through their return value. Each OpenSSL object sits in a unique_ptr with a
 * matching deleter, so an early return releases it. Seal draws a nonce and hands over to GcmSeal,
 * which SealWithNonce calls directly; Open takes apart the layout GcmSeal builds. Sealing, opening
 * and key derivation work in a local array and assign the output parameter as their last step, so
 * a failed call leaves the output empty.
 */
#include "CryptoAead.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacFree
{
    void operator()(EVP_MAC *mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree
{
    void operator()(EVP_MAC_CTX *ctx) const { EVP_MAC_CTX_free(ctx); }
};
struct KdfFree
{
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree
{
    void operator()(EVP_KDF_CTX *ctx) const { EVP_KDF_CTX_free(ctx); }
};

const unsigned char *Bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char *>(data.data());
}

unsigned char *Bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// The EVP cipher calls take lengths as int while Qt sizes are qsizetype; without this test the
// int(...) casts below could cut a large size.
bool FitsInt(QByteArrayView data)
{
    return data.size() <= INT_MAX;
}

// OpenSSL takes octet-string parameters through non-const pointers but does not write them.
OSSL_PARAM OctetParam(const char *name, QByteArrayView data)
{
    // An empty view may carry a null pointer, so a static byte stands in as a valid address with
    // length 0. It is static because OSSL_PARAM keeps the pointer, not a copy, and is read after
    // this function has returned.
    static unsigned char empty = 0;
    void *p = data.isEmpty() ? static_cast<void *>(&empty) : const_cast<char *>(data.data());
    return OSSL_PARAM_construct_octet_string(name, p, static_cast<size_t>(data.size()));
}

bool GcmSeal(QByteArrayView Key, QByteArrayView Nonce, QByteArrayView Aad, QByteArrayView Plain,
             QByteArray &Out)
{
    Out.clear();
    // The limit on Plain is INT_MAX - 28, so the whole sealed result still fits an int, which Open
    // demands of its input.
    if (Key.size() != CryptoAead::KeySize || Nonce.size() != CryptoAead::NonceSize || !FitsInt(Aad) ||
        Plain.size() > INT_MAX - CryptoAead::NonceSize - CryptoAead::TagSize)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    // The order matters: choose the cipher, set the nonce length, and only then pass key and
    // nonce, because the nonce is read with the length set at that moment.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, CryptoAead::NonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(Key), Bytes(Nonce)) != 1)
        return false;
    int len = 0;
    // A null output pointer tells OpenSSL that these bytes are additional data: they enter the tag
    // but give no cipher text. They must be fed before the plain text.
    if (!Aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(Aad), int(Aad.size())) != 1)
        return false;
    // For 5 bytes of plain text the result has 12 + 5 + 16 = 33 bytes: nonce at 0, cipher text at
    // 12, tag at 17.
    QByteArray result(CryptoAead::NonceSize + Plain.size() + CryptoAead::TagSize, '\0');
    memcpy(result.data(), Nonce.data(), CryptoAead::NonceSize);
    unsigned char *cipher = Bytes(result) + CryptoAead::NonceSize;
    int written = 0;
    if (!Plain.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), cipher, &len, Bytes(Plain), int(Plain.size())) != 1)
            return false;
        written = len;
    }
    // GCM pads nothing, so this adds no bytes; it completes the tag, which can be fetched only
    // afterwards.
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + written, &len) != 1)
        return false;
    written += len;
    // The tag goes right behind the cipher text, so the count must equal the plain size or the tag
    // would land in the wrong place.
    if (written != Plain.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, CryptoAead::TagSize, cipher + written) != 1)
        return false;
    Out = result;
    return true;
}

} // namespace

namespace CryptoAead {

bool RandomBytes(int Count, QByteArray &Out)
{
    Out = QByteArray(Count < 0 ? 0 : Count, '\0');
    // A zero or negative Count is a success with an empty array.
    if (Count <= 0)
        return true;
    if (RAND_priv_bytes(Bytes(Out), Count) != 1) {
        Out.clear();
        return false;
    }
    return true;
}

QByteArray HmacSha256(QByteArrayView Key, QByteArrayView Data)
{
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac)
        return {};
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    char digest[] = "SHA256";
    // Length 0 makes OpenSSL measure the string itself. The name is a local array because the
    // parameter takes a non-const pointer.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // EVP_MAC_init reads a null key pointer as "keep the key already set", so an empty key is
    // passed as a valid address with length 0.
    static const unsigned char emptyKey = 0;
    const unsigned char *key = Key.isEmpty() ? &emptyKey : Bytes(Key);
    if (!ctx || EVP_MAC_init(ctx.get(), key, static_cast<size_t>(Key.size()), params) != 1)
        return {};
    if (!Data.isEmpty() && EVP_MAC_update(ctx.get(), Bytes(Data), static_cast<size_t>(Data.size())) != 1)
        return {};
    QByteArray out(32, '\0');
    size_t outLen = 0;
    if (EVP_MAC_final(ctx.get(), Bytes(out), &outLen, static_cast<size_t>(out.size())) != 1 || outLen != 32)
        return {};
    return out;
}

bool HkdfSha256(QByteArrayView Ikm, QByteArrayView Salt, QByteArrayView Info, int Length, QByteArray &Out)
{
    Out.clear();
    // HKDF numbers its 32-byte output blocks with a one-byte counter starting at 1, so 255 * 32 =
    // 8160 bytes is the most it can give; 8161 is refused.
    if (Length <= 0 || Length > 255 * 32)
        return false;
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf)
        return false;
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx)
        return false;
    char digest[] = "SHA256";
    // Room for digest, key, optional salt, info and the end marker. Without a salt n stops one
    // lower and the marker moves up, as OpenSSL reads the array up to that marker.
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = OctetParam(OSSL_KDF_PARAM_KEY, Ikm);
    // RFC 5869: a missing salt is a string of hash-length zeros, which OpenSSL uses when none is given.
    if (!Salt.isEmpty())
        params[n++] = OctetParam(OSSL_KDF_PARAM_SALT, Salt);
    params[n++] = OctetParam(OSSL_KDF_PARAM_INFO, Info);
    params[n] = OSSL_PARAM_construct_end();
    QByteArray out(Length, '\0');
    if (EVP_KDF_derive(ctx.get(), Bytes(out), static_cast<size_t>(Length), params) != 1) {
        // Wipes key bytes that may already have been written before the buffer is freed.
        OPENSSL_cleanse(out.data(), static_cast<size_t>(out.size()));
        return false;
    }
    Out = out;
    return true;
}

bool Seal(QByteArrayView Key, QByteArrayView Aad, QByteArrayView Plain, QByteArray &Out)
{
    QByteArray nonce;
    if (!RandomBytes(NonceSize, nonce)) {
        Out.clear();
        return false;
    }
    return GcmSeal(Key, nonce, Aad, Plain, Out);
}

bool SealWithNonce(QByteArrayView Key, QByteArrayView Nonce, QByteArrayView Aad, QByteArrayView Plain,
                   QByteArray &Out)
{
    return GcmSeal(Key, Nonce, Aad, Plain, Out);
}

bool Open(QByteArrayView Key, QByteArrayView Aad, QByteArrayView Sealed, QByteArray &Plain)
{
    Plain.clear();
    // 28 bytes is the shortest valid input, a sealed empty text. The test must come before the
    // slicing below, which needs its ranges to lie inside Sealed.
    if (Key.size() != KeySize || Sealed.size() < NonceSize + TagSize || !FitsInt(Aad) || !FitsInt(Sealed))
        return false;
    const QByteArrayView nonce = Sealed.first(NonceSize);
    const QByteArrayView cipher = Sealed.sliced(NonceSize, Sealed.size() - NonceSize - TagSize);
    // Copied because the call that sets the tag takes a non-const pointer.
    QByteArray tag = Sealed.last(TagSize).toByteArray();
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(Key), Bytes(nonce)) != 1)
        return false;
    int len = 0;
    if (!Aad.isEmpty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(Aad), int(Aad.size())) != 1)
        return false;
    QByteArray plain(cipher.size(), '\0');
    int written = 0;
    if (!cipher.isEmpty()) {
        if (EVP_DecryptUpdate(ctx.get(), Bytes(plain), &len, Bytes(cipher), int(cipher.size())) != 1)
            return false;
        written = len;
    }
    // The expected tag must be set before the final call, since that call does the comparison.
    // Until it succeeds, the bytes in plain are decrypted but not authenticated.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + written, &len) != 1) {
        // The tag did not match: nothing of the unchecked plain text leaves this function.
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        return false;
    }
    Plain = plain;
    return true;
}

} // namespace CryptoAead
