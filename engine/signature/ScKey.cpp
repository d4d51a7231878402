#include "signature/ScKey.h"

#include "signature/KeyFiles.h"

#include "CryptoHash.h"
#include "FileUtils.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

namespace {

const char kErrNotReady[] = "Key not initialized";
const char kErrNotPrivate[] = "Key is not a private key";
const char kErrUnknownFormat[] = "Unknown key file format";
const char kErrPem[] = "Invalid password or PEM key content";
const char kErrOpenSshPrivate[] =
    "The key file is in the OpenSSH private key format (\"BEGIN OPENSSH PRIVATE KEY\"), which is not "
    "supported; convert it to PEM with \"ssh-keygen -p -m PEM -f <key file>\" (this rewrites the file) "
    "and load it again";
const char kErrRfc4716[] =
    "The key file is an RFC 4716 public key (\"BEGIN SSH2 PUBLIC KEY\"), which is not supported; convert "
    "it to an OpenSSH public key line with \"ssh-keygen -i -f <key file>\" and load that";
const char kErrNotRsa[] = "Only RSA keys are supported";
const char kErrKeySize[] = "Unsupported RSA key size";
const char kErrInconsistent[] = "The key's parts do not belong together";
const char kErrGenerate[] = "Key generation fail";
const char kErrSign[] = "Signature calculation fail";
const char kErrHashSize[] = "The value to sign must be 64 bytes";
const char kErrWrite[] = "Write file %1 fail";

// Keys outside this range are refused: smaller ones are not worth a signature, larger ones would
// only slow every check down.
constexpr int kMinBits = 1024;
constexpr int kMaxBits = 16384;

struct TBnDeleter
{
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
using TBn = std::unique_ptr<BIGNUM, TBnDeleter>;
struct TBnCtxDeleter
{
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};
struct TPKeyCtxDeleter
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using TPKeyCtx = std::unique_ptr<EVP_PKEY_CTX, TPKeyCtxDeleter>;
struct TParamBldDeleter
{
    void operator()(OSSL_PARAM_BLD *bld) const { OSSL_PARAM_BLD_free(bld); }
};
struct TParamDeleter
{
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
};
struct TDecoderCtxDeleter
{
    void operator()(OSSL_DECODER_CTX *ctx) const { OSSL_DECODER_CTX_free(ctx); }
};

TBn ToBn(const QByteArray &magnitude)
{
    return TBn(BN_bin2bn(reinterpret_cast<const unsigned char *>(magnitude.constData()),
                         int(magnitude.size()), nullptr));
}

QByteArray FromBn(const BIGNUM *bn)
{
    QByteArray out(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray GetBnParam(const EVP_PKEY *key, const char *name)
{
    BIGNUM *raw = nullptr;
    if (!EVP_PKEY_get_bn_param(key, name, &raw))
        return {};
    TBn bn(raw);
    return FromBn(bn.get());
}

// Pass the caller's password to the PEM decoder; never prompt.
int PassphraseCallback(char *buf, int size, int /*rwflag*/, void *userData)
{
    const auto *password = static_cast<const QByteArray *>(userData);
    if (password->isEmpty() || password->size() > size)
        return 0;
    memcpy(buf, password->constData(), size_t(password->size()));
    return int(password->size());
}

} // namespace

void TScKey::TRsaComponents::Wipe()
{
    for (QByteArray *part : {&n, &e, &d, &p, &q, &iqmp}) {
        if (!part->isEmpty())
            OPENSSL_cleanse(part->data(), size_t(part->size()));
        part->clear();
    }
}

void TScKey::TPKeyDeleter::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

TScKey::TScKey() = default;
TScKey::~TScKey() = default;

void TScKey::Clear()
{
    FKey.reset();
    FPrivate = false;
}

int TScKey::BitCount() const
{
    return Ready() ? EVP_PKEY_get_bits(FKey.get()) : 0;
}

QString TScKey::Algorithm() const
{
    return Ready() ? QStringLiteral("RSA") : QString();
}

bool TScKey::Generate(int bits, QString &ErrorDesc)
{
    Clear();
    if (bits < kMinBits || bits > kMaxBits) {
        ErrorDesc = kErrKeySize;
        return false;
    }
    TPKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0 || EVP_PKEY_keygen(ctx.get(), &raw) <= 0) {
        ERR_clear_error();
        ErrorDesc = kErrGenerate;
        return false;
    }
    FKey.reset(raw);
    FPrivate = true;
    return true;
}

bool TScKey::GetComponents(TRsaComponents &components) const
{
    components.Wipe();
    if (!Ready())
        return false;
    const EVP_PKEY *key = FKey.get();
    components.n = GetBnParam(key, OSSL_PKEY_PARAM_RSA_N);
    components.e = GetBnParam(key, OSSL_PKEY_PARAM_RSA_E);
    if (FPrivate) {
        components.d = GetBnParam(key, OSSL_PKEY_PARAM_RSA_D);
        components.p = GetBnParam(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
        components.q = GetBnParam(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
        // OpenSSL's coefficient is q^-1 mod p, the same value PuTTY calls iqmp.
        components.iqmp = GetBnParam(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
        if (components.d.isEmpty() || components.p.isEmpty() || components.q.isEmpty() ||
            components.iqmp.isEmpty()) {
            components.Wipe();
            return false;
        }
    }
    ERR_clear_error();
    return !components.n.isEmpty() && !components.e.isEmpty();
}

bool TScKey::SetComponents(const TRsaComponents &c, QString &ErrorDesc)
{
    Clear();
    TBn n = ToBn(c.n), e = ToBn(c.e);
    if (!n || !e) {
        ErrorDesc = kErrInconsistent;
        return false;
    }
    const int bits = BN_num_bits(n.get());
    if (bits < kMinBits || bits > kMaxBits) {
        ErrorDesc = kErrKeySize;
        return false;
    }
    // The public exponent must be odd, above 1 and below the modulus.
    if (!BN_is_odd(e.get()) || BN_is_one(e.get()) || BN_cmp(e.get(), n.get()) >= 0 || !BN_is_odd(n.get())) {
        ErrorDesc = kErrInconsistent;
        return false;
    }
    std::unique_ptr<OSSL_PARAM_BLD, TParamBldDeleter> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        ErrorDesc = kErrInconsistent;
        return false;
    }
    // Private parts stay alive until the key is built.
    TBn d, p, q, dmp1, dmq1, iqmp;
    const bool isPrivate = c.HasPrivate();
    if (isPrivate) {
        std::unique_ptr<BN_CTX, TBnCtxDeleter> ctx(BN_CTX_secure_new());
        d = ToBn(c.d);
        p = ToBn(c.p);
        q = ToBn(c.q);
        TBn given = ToBn(c.iqmp);
        dmp1.reset(BN_secure_new());
        dmq1.reset(BN_secure_new());
        iqmp.reset(BN_secure_new());
        TBn product(BN_new()), pm1(BN_new()), qm1(BN_new()), check(BN_new());
        bool ok = ctx && d && p && q && given && dmp1 && dmq1 && iqmp && product && pm1 && qm1 && check &&
                  BN_num_bits(p.get()) > 1 && BN_num_bits(q.get()) > 1 && !BN_is_zero(d.get()) &&
                  BN_mul(product.get(), p.get(), q.get(), ctx.get()) && BN_cmp(product.get(), n.get()) == 0 &&
                  BN_sub(pm1.get(), p.get(), BN_value_one()) && BN_sub(qm1.get(), q.get(), BN_value_one()) &&
                  BN_mod(dmp1.get(), d.get(), pm1.get(), ctx.get()) &&
                  BN_mod(dmq1.get(), d.get(), qm1.get(), ctx.get());
        // e * d must be 1 modulo p - 1 and modulo q - 1, or signatures would not verify.
        ok = ok && BN_mod_mul(check.get(), e.get(), dmp1.get(), pm1.get(), ctx.get()) &&
             BN_is_one(check.get()) && BN_mod_mul(check.get(), e.get(), dmq1.get(), qm1.get(), ctx.get()) &&
             BN_is_one(check.get()) && BN_mod_inverse(iqmp.get(), q.get(), p.get(), ctx.get()) != nullptr &&
             BN_cmp(iqmp.get(), given.get()) == 0;
        ok = ok && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) &&
             OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
        if (!ok) {
            ERR_clear_error();
            ErrorDesc = kErrInconsistent;
            return false;
        }
    }
    std::unique_ptr<OSSL_PARAM, TParamDeleter> params(OSSL_PARAM_BLD_to_param(bld.get()));
    TPKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) <= 0) {
        ERR_clear_error();
        ErrorDesc = kErrInconsistent;
        return false;
    }
    FKey.reset(raw);
    FPrivate = isPrivate;
    return true;
}

bool TScKey::ImportPem(const QByteArray &data, const QString &password, QString &ErrorDesc)
{
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, TDecoderCtxDeleter> dctx(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, nullptr, 0, nullptr, nullptr));
    QByteArray passwordBytes = password.toUtf8();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    size_t length = size_t(data.size());
    const bool decoded =
        dctx && OSSL_DECODER_CTX_set_pem_password_cb(dctx.get(), PassphraseCallback, &passwordBytes) &&
        OSSL_DECODER_from_data(dctx.get(), &bytes, &length);
    if (!passwordBytes.isEmpty())
        OPENSSL_cleanse(passwordBytes.data(), size_t(passwordBytes.size()));
    ERR_clear_error();
    if (!decoded || !raw) {
        EVP_PKEY_free(raw);
        ErrorDesc = kErrPem;
        return false;
    }
    std::unique_ptr<evp_pkey_st, TPKeyDeleter> key(raw);
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        ErrorDesc = kErrNotRsa;
        return false;
    }
    // Go through the components, so that every import passes the same checks.
    TRsaComponents c;
    c.n = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_N);
    c.e = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_E);
    c.d = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_D);
    if (!c.d.isEmpty()) {
        c.p = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
        c.q = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
        c.iqmp = GetBnParam(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    }
    ERR_clear_error();
    const bool ok = SetComponents(c, ErrorDesc);
    c.Wipe();
    return ok;
}

bool TScKey::ImportFrom(const QByteArray &data, const QString &password, QString &comment, QString &ErrorDesc)
{
    Clear();
    comment.clear();
    TRsaComponents c;
    bool ok = false;
    switch (keyfiles::DetectKind(data)) {
    case keyfiles::TKeyFileKind::Pem:
        return ImportPem(data, password, ErrorDesc);
    case keyfiles::TKeyFileKind::OpenSshPublic:
        ok = keyfiles::ReadOpenSshPublicLine(data, c, comment, ErrorDesc);
        break;
    case keyfiles::TKeyFileKind::Putty:
        ok = keyfiles::ReadPuttyPrivateKey(data, password, c, comment, ErrorDesc);
        break;
    case keyfiles::TKeyFileKind::OpenSshPrivate:
        ErrorDesc = kErrOpenSshPrivate;
        return false;
    case keyfiles::TKeyFileKind::Rfc4716Public:
        ErrorDesc = kErrRfc4716;
        return false;
    case keyfiles::TKeyFileKind::Unknown:
        ErrorDesc = kErrUnknownFormat;
        return false;
    }
    ok = ok && SetComponents(c, ErrorDesc);
    c.Wipe();
    if (!ok)
        comment.clear();
    return ok;
}

QByteArray TScKey::SshPublicBlob() const
{
    if (!Ready())
        return {};
    const QByteArray n = GetBnParam(FKey.get(), OSSL_PKEY_PARAM_RSA_N);
    const QByteArray e = GetBnParam(FKey.get(), OSSL_PKEY_PARAM_RSA_E);
    if (n.isEmpty() || e.isEmpty())
        return {};
    return keyfiles::BuildRsaPublicBlob(n, e);
}

QByteArray TScKey::ExportOpenSshPublicLine(const QString &comment) const
{
    const QByteArray blob = SshPublicBlob();
    if (blob.isEmpty())
        return {};
    return keyfiles::WriteOpenSshPublicLine(blob, comment);
}

bool TScKey::ExportPuttyPrivate(const QString &password, const QString &comment, QByteArray &out,
                                QString &ErrorDesc) const
{
    out.clear();
    if (!Ready()) {
        ErrorDesc = kErrNotReady;
        return false;
    }
    if (!FPrivate) {
        ErrorDesc = kErrNotPrivate;
        return false;
    }
    TRsaComponents c;
    if (!GetComponents(c)) {
        ErrorDesc = kErrNotPrivate;
        return false;
    }
    const bool ok = keyfiles::WritePuttyPrivateKey(c, password, comment, out, ErrorDesc);
    c.Wipe();
    return ok;
}

bool TScKey::ExportTo(const QString &fileName, bool publicKeyOnly, const QString &password,
                      const QString &comment, QString &ErrorDesc) const
{
    QByteArray content;
    if (publicKeyOnly) {
        content = ExportOpenSshPublicLine(comment);
        if (content.isEmpty()) {
            ErrorDesc = kErrNotReady;
            return false;
        }
    } else if (!ExportPuttyPrivate(password, comment, content, ErrorDesc)) {
        return false;
    }
    // The owner-only mode is set before a byte is written.
    QString reason;
    const bool ok = SaveBytesAtomically(fileName, content, true, reason);
    if (!publicKeyOnly)
        OPENSSL_cleanse(content.data(), size_t(content.size()));
    if (!ok) {
        // The operator needs to know what to mend: a read-only or missing folder, a full disk.
        ErrorDesc = QString::fromLatin1(kErrWrite).arg(QLatin1Char('"') + fileName + QLatin1Char('"'));
        if (!reason.isEmpty())
            ErrorDesc += QStringLiteral("\r\n") + reason;
        return false;
    }
    return true;
}

QString TScKey::KeyID() const
{
    const QByteArray blob = SshPublicBlob();
    if (blob.isEmpty())
        return {};
    return QString::fromLatin1(CryptoHash::Hash(blob, CryptoHash::Sha256).toHex());
}

QString TScKey::FingerprintMD5() const
{
    const QByteArray blob = SshPublicBlob();
    if (blob.isEmpty())
        return {};
    return QString::fromLatin1(CryptoHash::Hash(blob, CryptoHash::Md5).toHex(':'));
}

bool TScKey::SignHash(const QByteArray &hash, QByteArray &signature, QString &ErrorDesc) const
{
    signature.clear();
    if (!IsPrivate()) {
        ErrorDesc = Ready() ? kErrNotPrivate : kErrNotReady;
        return false;
    }
    if (hash.size() != 64) {
        ErrorDesc = kErrHashSize;
        return false;
    }
    TPKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, FKey.get(), nullptr));
    size_t length = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(hash.constData());
    bool ok = ctx && EVP_PKEY_sign_init(ctx.get()) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
              EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha512()) > 0 &&
              EVP_PKEY_sign(ctx.get(), nullptr, &length, in, size_t(hash.size())) > 0;
    if (ok) {
        signature.resize(qsizetype(length));
        ok = EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length, in,
                           size_t(hash.size())) > 0;
        signature.truncate(qsizetype(length));
    }
    ERR_clear_error();
    if (!ok) {
        signature.clear();
        ErrorDesc = kErrSign;
    }
    return ok;
}

bool TScKey::VerifyHash(const QByteArray &hash, const QByteArray &signature) const
{
    if (!Ready() || hash.size() != 64 || signature.isEmpty())
        return false;
    TPKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, FKey.get(), nullptr));
    const bool ok =
        ctx && EVP_PKEY_verify_init(ctx.get()) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha512()) > 0 &&
        EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                        size_t(signature.size()), reinterpret_cast<const unsigned char *>(hash.constData()),
                        size_t(hash.size())) == 1;
    ERR_clear_error();
    return ok;
}

bool TScKey::SignData(const QByteArray &data, QByteArray &signature, QString &ErrorDesc) const
{
    return SignHash(CryptoHash::Hash(data, CryptoHash::Sha512), signature, ErrorDesc);
}

bool TScKey::VerifyData(const QByteArray &data, const QByteArray &signature) const
{
    return VerifyHash(CryptoHash::Hash(data, CryptoHash::Sha512), signature);
}
