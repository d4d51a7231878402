/*
 * Finds and reads the PEM key that serves as trust anchor, and checks Base64 signatures against
 * public keys. VerifyDataWithPemKey takes whole data and a key passed in; VerifyHashWithQXKey
 * takes a ready hash and the key text of a TQXConfig, and reports a reason. Both import the key
 * anew on each call and turn a std::exception into false. The one piece of shared state is the
 * file setting behind AnchorLock.
 */
#include "qxconfig/QXVerify.h"

#include "FileUtils.h"

#include "signature/KeyFiles.h"
#include "signature/ScKey.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <exception>

namespace {

// Guards AnchorFileSetting; the getter returns a copy made while the lock is held.
QMutex AnchorLock;
QString AnchorFileSetting;

constexpr qint64 MaxPemKeySize = 64 * 1024;

bool DecodeSignature(const QByteArray &ASignatureB64, QByteArray &ASignature)
{
    // Without the abort flag Qt skips invalid characters and decodes the rest, so a damaged
    // signature text would still yield bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(ASignatureB64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    ASignature = decoded.decoded;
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
    // A file of the configuration folder: never waited on, never taken through a link.
    TReadRefusal refusal = TReadRefusal::None;
    QString reason;
    LoadFileSafely(fileName, MaxPemKeySize, false, PemKey, refusal, reason);
    // A file of nothing but white space counts as not configured, the same as an empty one.
    if (PemKey.trimmed().isEmpty()) {
        PemKey.clear();
        ErrorDesc = QString::fromLatin1(QXKeyNotConfiguredText) + QStringLiteral(" (\"%1\")").arg(fileName);
        // A missing file adds no reason, since the message already says that the key is not
        // configured.
        if (refusal != TReadRefusal::None && refusal != TReadRefusal::Missing)
            ErrorDesc += QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool VerifyDataWithPemKey(const QByteArray &Data, const QByteArray &SignatureB64, const QByteArray &PemKey)
{
    try {
        // The kind is tested before the import, so key text of another kind is refused whether or
        // not ImportFrom could read it.
        if (keyfiles::DetectKind(PemKey) != keyfiles::TKeyFileKind::Pem)
            return false;
        TScKey key;
        QString comment;
        QString error;
        QByteArray signature;
        if (!key.ImportFrom(PemKey, QString(), comment, error) || !key.Ready() ||
            !DecodeSignature(SignatureB64, signature))
            return false;
        return key.VerifyData(Data, signature);
    } catch (const std::exception &) {
        return false;
    }
}

bool VerifyHashWithQXKey(const QByteArray &Hash, const QByteArray &SignatureB64, const TQXConfig &Config,
                         QString &ErrorDesc)
{
    // Each return below replaces this text; it remains when something other than a std::exception
    // leaves the function.
    ErrorDesc = QString::fromLatin1(QXUnknownErrorText);
    try {
        if (Config.VerifyQXSignatureKeyData.isEmpty()) {
            ErrorDesc = QString::fromLatin1(QXUndefinedKeyText);
            return false;
        }
        TScKey key;
        QString comment;
        QString error;
        if (!key.ImportFrom(Config.VerifyQXSignatureKeyData, QString(), comment, error) || !key.Ready()) {
            ErrorDesc = QString::fromLatin1(QXNotInitializedKeyText);
            return false;
        }
        QByteArray signature;
        // Undecodable Base64 and a signature that does not match give the same message.
        if (!DecodeSignature(SignatureB64, signature) || !key.VerifyHash(Hash, signature)) {
            ErrorDesc = QString::fromLatin1(QXInvalidSignatureText);
            return false;
        }
        ErrorDesc.clear();
        return true;
    } catch (const std::exception &AError) {
        ErrorDesc = QString::fromLocal8Bit(AError.what());
        return false;
    }
}
