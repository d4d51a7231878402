/*
 * Computes message digests through OpenSSL's EVP interface, in steps or in one call. Reset
 * prepares the context, AddData feeds it, and Result finishes the digest and calls Reset, so one
 * object can serve message after message. FValid ties them together: Reset sets it from the
 * outcome of the setup, and a failed AddData clears it.
 */
#include "CryptoHash.h"

#include <openssl/evp.h>

namespace {

const EVP_MD *DigestOf(CryptoHash::Algorithm algorithm)
{
    switch (algorithm) {
    case CryptoHash::Md5:
        return EVP_md5();
    case CryptoHash::Sha1:
        return EVP_sha1();
    case CryptoHash::Sha256:
        return EVP_sha256();
    case CryptoHash::Sha512:
        return EVP_sha512();
    }
    return nullptr;
}

} // namespace

void CryptoHash::CtxFree::operator()(evp_md_ctx_st *ctx) const
{
    EVP_MD_CTX_free(ctx);
}

CryptoHash::CryptoHash(Algorithm algorithm) : FAlgorithm(algorithm), FCtx(EVP_MD_CTX_new())
{
    Reset();
}

CryptoHash::~CryptoHash() = default;

CryptoHash::CryptoHash(CryptoHash &&other) noexcept
    : FAlgorithm(other.FAlgorithm), FCtx(std::move(other.FCtx)), FValid(other.FValid)
{
    // The source has lost its context, so it must count as failed; even Reset can't revive it
    // until another object is moved into it.
    other.FValid = false;
}

CryptoHash &CryptoHash::operator=(CryptoHash &&other) noexcept
{
    if (this != &other) {
        FAlgorithm = other.FAlgorithm;
        FCtx = std::move(other.FCtx);
        FValid = other.FValid;
        other.FValid = false;
    }
    return *this;
}

void CryptoHash::Reset()
{
    const EVP_MD *md = DigestOf(FAlgorithm);
    FValid = FCtx && md && EVP_DigestInit_ex(FCtx.get(), md, nullptr) == 1;
}

bool CryptoHash::AddData(const void *data, qsizetype size)
{
    if (!FValid)
        return false;
    // An empty block is a success and changes nothing, even with a null pointer.
    if (size <= 0)
        return true;
    if (data == nullptr || EVP_DigestUpdate(FCtx.get(), data, static_cast<size_t>(size)) != 1)
        FValid = false;
    return FValid;
}

QByteArray CryptoHash::Result()
{
    QByteArray digest;
    if (FValid) {
        unsigned char buffer[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(FCtx.get(), buffer, &length) == 1)
            digest = QByteArray(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(length));
    }
    // A finished context takes no more data until it is set up again; this also revives an object
    // whose AddData failed.
    Reset();
    return digest;
}

QByteArray CryptoHash::Hash(QByteArrayView data, Algorithm algorithm)
{
    CryptoHash hash(algorithm);
    // The result needs no check here: after a failure Result gives an empty array.
    hash.AddData(data);
    return hash.Result();
}

int CryptoHash::DigestSize(Algorithm algorithm)
{
    switch (algorithm) {
    case Md5:
        return 16;
    case Sha1:
        return 20;
    case Sha256:
        return 32;
    case Sha512:
        return 64;
    }
    return 0;
}
