#pragma once

#include "Config.h"
#include "net/HttpClient.h"
#include "qxconfig/ConfigDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The request pattern of every product-server document: an HTTP(S) GET of the server address with the
// document's path appended, tried through and around the operator's proxy. Without a proxy there is one
// direct attempt. With a proxy: through the proxy with the user name as typed, then direct, then, when the
// user name names a domain account (it holds "@", "\" or "/"), through the proxy with the two other spellings
// of the same account. Only an error of the client (connection, time-out, proxy, TLS, HTTP status) moves on
// to the next attempt; any other failure of a document ends the download at once.

inline constexpr const char *QXUndefinedServerText = "Undefined QX server URL";
inline constexpr qint64 QXDefaultRequestTimeoutMs = 20000;
// No document of the product server comes near this; a larger answer is not read whole.
inline constexpr qint64 QXServerDocumentLimit = 16 * 1024 * 1024;

// One attempt: direct, or through the proxy with this spelling of the user name.
struct TQXServerAttempt
{
    bool ViaProxy = false;
    QString ProxyUser;
};

QList<TQXServerAttempt> PlanQXServerAttempts(const TServerSettings &AQXServer);

// The time-out of each attempt, 20 s; tests shorten it.
qint64 QXServerRequestTimeoutMs();
void SetQXServerRequestTimeoutMs(qint64 AMs);

enum TQXAttemptResult
{
    qxarSuccess, // the documents were read and accepted
    qxarRaised,  // the client failed: the next attempt follows
    qxarFailed,  // a document was refused: the download ends
};

// One attempt's work with the attempt's fresh client; the reason of a failure goes into ErrorDesc.
using TQXAttemptProc = std::function<TQXAttemptResult(TQXSslHttpCli &AClient, QString &ErrorDesc)>;

// Stops a running request from the caller's event loop (an "Abort" button): the attempt that waits is
// ended at once and no further attempt starts. One object serves one request at a time.
class TQXRequestAbort
{
public:
    void Abort();
    bool Aborted() const { return FAborted; }
    // Ready for the next request after an abort.
    void Reset() { FAborted = false; }
    // The request names the client of its running attempt (null between attempts).
    void SetClient(TQXSslHttpCli *AClient) { FClient = AClient; }

private:
    TQXSslHttpCli *FClient = nullptr;
    bool FAborted = false;
};

// Runs the attempts for the server settings until one succeeds or fails for good. All attempts share one
// TLS context. False with the last reason when no attempt succeeded; an empty Server fails with
// QXUndefinedServerText; an aborted request fails with TCurlRunner::AbortedText. The calling thread's event
// loop keeps running while a request waits.
bool RunQXServerRequest(const TServerSettings &AQXServer, const TQXAttemptProc &AAttempt, QString &ErrorDesc,
                        TQXRequestAbort *AAbort = nullptr);

// GETs one document within an attempt: qxarRaised with the client's error; qxarFailed with AEmptyText for
// an empty answer and AInvalidText for one that could not be read whole; otherwise qxarSuccess and the bytes.
TQXAttemptResult GetQXServerDocument(TQXSslHttpCli &AClient, const QString &AUrl, QByteArray &AData,
                                     const char *AEmptyText, const char *AInvalidText, QString &ErrorDesc);

// The product-configuration step that opens every verification-keys download: GET AServer +
// "/qxconfig_bin.php" and read the key for the verification-keys list into AConfig (cleared first).
inline constexpr const char *QXConfigPath = "/qxconfig_bin.php";
inline constexpr const char *QXEmptyConfigStreamText = "Empty qxconfig stream";
inline constexpr const char *QXInvalidConfigStreamText = "Invalid qxconfig stream";
inline constexpr const char *QXInvalidConfigResponseText = "Invalid qxconfig response";
TQXAttemptResult DownloadQXConfig(TQXSslHttpCli &AClient, const QString &AServer, TQXConfig &AConfig,
                                  QString &ErrorDesc);
