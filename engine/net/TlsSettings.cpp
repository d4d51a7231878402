/*
 * Turns the process-wide extra CA file into trusted roots for TLS connections. The file name is
 * kept under a mutex; QXInit() copies it, parses the file's certificates into the context, and
 * ApplyTo() adds them to the OpenSSL context of a connection. A name set later reaches an existing
 * context only through another QXInit(). A failed load leaves an error text that makes ApplyTo()
 * refuse.
 */
#include "net/TlsSettings.h"

#include "FileUtils.h"

#include <QMutex>
#include <QMutexLocker>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

QMutex ExtraCaLock;
QString ExtraCaFileSetting;

struct TBioDeleter
{
    void operator()(BIO *ABio) const { BIO_free(ABio); }
};

} // namespace

void SetQXExtraCaFile(const QString &AFileName)
{
    QMutexLocker locker(&ExtraCaLock);
    ExtraCaFileSetting = AFileName;
}

QString QXExtraCaFile()
{
    QMutexLocker locker(&ExtraCaLock);
    return ExtraCaFileSetting;
}

bool LoadExtraCaFile(const QString &AFileName, QByteArray &APem, QString &ErrorDesc)
{
    TReadRefusal refusal = TReadRefusal::None;
    return LoadFileSafely(AFileName, MaxExtraCaFileSize, false, APem, refusal, ErrorDesc);
}

void TQXSslContext::TX509Deleter::operator()(x509_st *ACert) const
{
    X509_free(ACert);
}

TQXSslContext::TQXSslContext() = default;
TQXSslContext::~TQXSslContext() = default;

void TQXSslContext::QXInit()
{
    // Set even if the load below fails, so Initialized() alone does not mean that the context is
    // usable; Error() must be empty too.
    FInitialized = true;
    FError.clear();
    FExtraRoots.clear();
    FExtraCaFile = QXExtraCaFile();
    if (FExtraCaFile.isEmpty())
        return;

    QByteArray pem;
    QString reason;
    if (!LoadExtraCaFile(FExtraCaFile, pem, reason)) {
        FError = QStringLiteral("Cannot read the CA file \"%1\": %2").arg(FExtraCaFile, reason);
        return;
    }
    // The BIO reads the bytes of pem in place, so pem must outlive it; being declared earlier, it
    // is destroyed later. The size fits an int because the load is limited to 16777216 bytes.
    std::unique_ptr<BIO, TBioDeleter> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio) {
        FError = QStringLiteral("Out of memory");
        return;
    }
    for (;;) {
        X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (!cert)
            break;
        FExtraRoots.emplace_back(cert);
    }
    // Reading past the last certificate leaves an error in OpenSSL's queue for this thread, where
    // a later TLS call could take it for its own.
    ERR_clear_error();
    if (FExtraRoots.empty())
        FError = QStringLiteral("The CA file \"%1\" holds no certificate").arg(FExtraCaFile);
}

bool TQXSslContext::ApplyTo(ssl_ctx_st *ASslCtx) const
{
    if (!ASslCtx || !FError.isEmpty())
        return false;
    SSL_CTX_set_verify_depth(ASslCtx, VerifyDepth);
    if (!FSessionCache)
        SSL_CTX_set_session_cache_mode(ASslCtx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_timeout(ASslCtx, SessionTimeoutSec);
    SSL_CTX_sess_set_cache_size(ASslCtx, SessionCacheSize);
    X509_STORE *store = SSL_CTX_get_cert_store(ASslCtx);
    if (!store)
        return false;
    // The store takes its own reference to each certificate, so FExtraRoots keeps its ownership
    // and can serve further connections.
    for (const auto &cert : FExtraRoots) {
        // A root that is already in the store is not an error.
        if (X509_STORE_add_cert(store, cert.get()) != 1)
            ERR_clear_error();
    }
    return true;
}
