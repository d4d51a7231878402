#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

// The one door to OpenSSL's message digests. Incremental use:
//     CryptoHash h(CryptoHash::Sha512);
//     h.AddData(block1); h.AddData(block2);
//     const QByteArray digest = h.Result();
// or one-shot: CryptoHash::Hash(data, CryptoHash::Md5).
class CryptoHash
{
public:
    enum Algorithm
    {
        Md5,
        Sha1,
        Sha256,
        Sha512
    };

    explicit CryptoHash(Algorithm algorithm);
    ~CryptoHash();
    CryptoHash(const CryptoHash &) = delete;
    CryptoHash &operator=(const CryptoHash &) = delete;
    CryptoHash(CryptoHash &&) noexcept;
    CryptoHash &operator=(CryptoHash &&) noexcept;

    Algorithm GetAlgorithm() const { return FAlgorithm; }

    // Feeds more bytes. Returns false when the digest library refused; the object then stays failed
    // until Reset and Result gives an empty array.
    bool AddData(const void *data, qsizetype size);
    bool AddData(QByteArrayView data) { return AddData(data.data(), data.size()); }

    // Finishes the digest of everything fed since the start or the last Reset/Result and starts over.
    // Empty when the digest library failed.
    QByteArray Result();

    // Drops everything fed so far.
    void Reset();

    // Whether the digest is usable (false when OpenSSL could not set it up or a call failed).
    bool IsValid() const { return FValid; }

    static QByteArray Hash(QByteArrayView data, Algorithm algorithm);
    // Digest length in bytes: 16, 20, 32 or 64.
    static int DigestSize(Algorithm algorithm);

private:
    struct CtxFree
    {
        void operator()(evp_md_ctx_st *ctx) const;
    };

    Algorithm FAlgorithm;
    std::unique_ptr<evp_md_ctx_st, CtxFree> FCtx;
    bool FValid = false;
};
