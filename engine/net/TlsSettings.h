#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct x509_st;
struct ssl_ctx_st;

// The one client-side TLS configuration of the tool, shared by the HTTP client of the product server and the
// FTPS client of the update server: the server certificate is always verified against the trusted roots (the
// system's roots plus an optional extra CA file) and must match the host name being contacted; the chain may
// hold up to 9 certificates; protocol versions and ciphers are the TLS library's client defaults; TLS
// sessions are not cached unless a client turns libcurl's session cache on (FTPS data connections resume the
// control connection's session). There is no way to switch verification off.

// The extra CA file (PEM, one or more certificates) trusted besides the system roots; empty for none. It is a
// process-wide setting that every new context picks up.
void SetQXExtraCaFile(const QString &AFileName);
QString QXExtraCaFile();
// A bundle of CA certificates; far above any real one.
inline constexpr int64_t MaxExtraCaFileSize = 16 * 1024 * 1024;
// The one way the extra CA file is read, at start and at every TLS set-up alike: without following a link,
// without waiting (a FIFO is refused at once), a regular file of at most MaxExtraCaFileSize bytes. False
// with the reason, which names the file.
bool LoadExtraCaFile(const QString &AFileName, QByteArray &APem, QString &ErrorDesc);

class TQXSslContext
{
public:
    static constexpr int VerifyDepth = 9;
    static constexpr int SessionTimeoutSec = 300;
    static constexpr int SessionCacheSize = 20480;

    TQXSslContext();
    ~TQXSslContext();
    TQXSslContext(const TQXSslContext &) = delete;
    TQXSslContext &operator=(const TQXSslContext &) = delete;

    // Sets the context up for client use and reads the extra CA file of the process-wide setting anew
    // (LoadExtraCaFile). When that file cannot be read, every transfer that uses the context fails with the
    // reason (Error()).
    void QXInit();
    bool Initialized() const { return FInitialized; }
    // Why the context cannot be used; empty when it can.
    QString Error() const { return FError; }
    QString ExtraCaFile() const { return FExtraCaFile; }
    // Keeps TLS sessions in the transfer library's memory cache (off by default). FTPS needs it: servers may
    // require the data connections to resume the control connection's session.
    void SetSessionCacheEnabled(bool AEnabled) { FSessionCache = AEnabled; }
    bool SessionCacheEnabled() const { return FSessionCache; }

    // Called by the transfer layer for every TLS connection it opens: adds the extra roots and the verify
    // depth to the connection's context.
    bool ApplyTo(ssl_ctx_st *ASslCtx) const;

private:
    struct TX509Deleter
    {
        void operator()(x509_st *ACert) const;
    };
    bool FInitialized = false;
    bool FSessionCache = false;
    QString FError;
    QString FExtraCaFile;
    std::vector<std::unique_ptr<x509_st, TX509Deleter>> FExtraRoots;
};
