#include "qxconfig/QXVerify.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

QMutex AnchorLock;
QString AnchorFileSetting;

constexpr qint64 MaxPemKeySize = 64 * 1024;

struct TPKeyDeleter
{
    void operator()(EVP_PKEY *AKey) const { EVP_PKEY_free(AKey); }
};
struct TMdCtxDeleter
{
    void operator()(EVP_MD_CTX *ACtx) const { EVP_MD_CTX_free(ACtx); }
};
struct TPKeyCtxDeleter
{
    void operator()(EVP_PKEY_CTX *ACtx) const { EVP_PKEY_CTX_free(ACtx); }
};
struct TBnDeleter
{
    void operator()(BIGNUM *ABn) const { BN_free(ABn); }
};
struct TParamBldDeleter
{
    void operator()(OSSL_PARAM_BLD *ABld) const { OSSL_PARAM_BLD_free(ABld); }
};
struct TParamDeleter
{
    void operator()(OSSL_PARAM *AParams) const { OSSL_PARAM_free(AParams); }
};
using TPKey = std::unique_ptr<EVP_PKEY, TPKeyDeleter>;

bool IsRsa(const EVP_PKEY *AKey)
{
    return AKey && EVP_PKEY_is_a(AKey, "RSA");
}

struct TDecoderCtxDeleter
{
    void operator()(OSSL_DECODER_CTX *ACtx) const { OSSL_DECODER_CTX_free(ACtx); }
};

// A PEM public key: SubjectPublicKeyInfo ("PUBLIC KEY") or PKCS #1 ("RSA PUBLIC KEY"). No password is ever
// asked for.
TPKey ImportPemPublicKey(const QByteArray &APem)
{
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, TDecoderCtxDeleter> dctx(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr));
    if (!dctx)
        return nullptr;
    const auto *data = reinterpret_cast<const unsigned char *>(APem.constData());
    size_t len = static_cast<size_t>(APem.size());
    if (OSSL_DECODER_from_data(dctx.get(), &data, &len) != 1) {
        ERR_clear_error();
        EVP_PKEY_free(raw);
        return nullptr;
    }
    ERR_clear_error();
    TPKey key(raw);
    return IsRsa(key.get()) ? std::move(key) : nullptr;
}

bool ReadUInt32(const QByteArray &ABlob, qsizetype &APos, quint32 &AValue)
{
    if (ABlob.size() - APos < 4)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(ABlob.constData() + APos);
    AValue = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    APos += 4;
    return true;
}

bool ReadString(const QByteArray &ABlob, qsizetype &APos, QByteArray &AOut)
{
    quint32 len = 0;
    if (!ReadUInt32(ABlob, APos, len) || len > quint32(ABlob.size() - APos))
        return false;
    AOut = ABlob.mid(APos, len);
    APos += len;
    return true;
}

// An OpenSSH public-key line "ssh-rsa <Base64 blob> [comment]" as an RSA key.
TPKey ImportSshRsaKeyText(const QByteArray &AText)
{
    const QList<QByteArray> parts = AText.trimmed().split(' ');
    if (parts.size() < 2 || parts.at(0) != "ssh-rsa")
        return nullptr;
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return nullptr;
    const QByteArray blob = *decoded;
    qsizetype pos = 0;
    QByteArray type, e, n;
    if (!ReadString(blob, pos, type) || type != "ssh-rsa" || !ReadString(blob, pos, e) ||
        !ReadString(blob, pos, n) || pos != blob.size() || e.isEmpty() || n.isEmpty())
        return nullptr;
    if ((static_cast<unsigned char>(e.at(0)) & 0x80) || (static_cast<unsigned char>(n.at(0)) & 0x80))
        return nullptr; // negative numbers are no key
    std::unique_ptr<BIGNUM, TBnDeleter> bn(BN_bin2bn(reinterpret_cast<const unsigned char *>(n.constData()),
                                                     static_cast<int>(n.size()), nullptr));
    std::unique_ptr<BIGNUM, TBnDeleter> be(BN_bin2bn(reinterpret_cast<const unsigned char *>(e.constData()),
                                                     static_cast<int>(e.size()), nullptr));
    if (!bn || !be || BN_is_zero(bn.get()) || BN_is_zero(be.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, TParamBldDeleter> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, be.get()))
        return nullptr;
    std::unique_ptr<OSSL_PARAM, TParamDeleter> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, TPKeyCtxDeleter> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    return TPKey(raw);
}

bool DecodeSignature(const QByteArray &ASignatureB64, QByteArray &ASignature)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(ASignatureB64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    ASignature = *decoded;
    return true;
}

} // namespace

QString QXTrustAnchorFile()
{
    QMutexLocker locker(&AnchorLock);
    if (!AnchorFileSetting.isEmpty())
        return AnchorFileSetting;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QString::fromLatin1(QXTrustAnchorFileName));
}

void SetQXTrustAnchorFile(const QString &AFileName)
{
    QMutexLocker locker(&AnchorLock);
    AnchorFileSetting = AFileName;
}

bool LoadQXTrustAnchor(QByteArray &PemKey, QString &ErrorDesc)
{
    PemKey.clear();
    const QString fileName = QXTrustAnchorFile();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxPemKeySize)
        PemKey = file.readAll();
    if (PemKey.trimmed().isEmpty()) {
        PemKey.clear();
        ErrorDesc = QString::fromLatin1(QXKeyNotConfiguredText) + QStringLiteral(" (\"%1\")").arg(fileName);
        return false;
    }
    return true;
}

bool VerifyDataWithPemKey(const QByteArray &Data, const QByteArray &SignatureB64, const QByteArray &PemKey)
{
    const TPKey key = ImportPemPublicKey(PemKey);
    QByteArray signature;
    if (!key || !DecodeSignature(SignatureB64, signature))
        return false;
    std::unique_ptr<EVP_MD_CTX, TMdCtxDeleter> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX *pctx = nullptr;
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha512(), nullptr, key.get()) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                               static_cast<size_t>(signature.size()),
                               reinterpret_cast<const unsigned char *>(Data.constData()),
                               static_cast<size_t>(Data.size())) == 1;
    ERR_clear_error();
    return ok;
}

bool VerifyHashWithQXKey(const QByteArray &Hash, const QByteArray &SignatureB64, const TQXConfig &Config,
                         QString &ErrorDesc)
{
    ErrorDesc = QString::fromLatin1(QXUnknownErrorText);
    if (Config.VerifyQXSignatureKeyData.isEmpty()) {
        ErrorDesc = QString::fromLatin1(QXUndefinedKeyText);
        return false;
    }
    const TPKey key = ImportSshRsaKeyText(Config.VerifyQXSignatureKeyData);
    if (!key) {
        ErrorDesc = QString::fromLatin1(QXNotInitializedKeyText);
        return false;
    }
    QByteArray signature;
    std::unique_ptr<EVP_PKEY_CTX, TPKeyCtxDeleter> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    const bool ok = DecodeSignature(SignatureB64, signature) && ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha512()) == 1 &&
                    EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    static_cast<size_t>(signature.size()),
                                    reinterpret_cast<const unsigned char *>(Hash.constData()),
                                    static_cast<size_t>(Hash.size())) == 1;
    ERR_clear_error();
    if (!ok) {
        ErrorDesc = QString::fromLatin1(QXInvalidSignatureText);
        return false;
    }
    ErrorDesc.clear();
    return true;
}
