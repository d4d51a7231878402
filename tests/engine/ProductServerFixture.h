#pragma once

// A product server over https as the engine meets it, for the engine's and the wizard's tests.

#include "Config.h"
#include "EscapeUtils.h"
#include "OpenSslCli.h"
#include "ServerProcess.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A value with its CRC check suffix.
inline QByteArray WithCrc(QByteArray AValue)
{
    AddCrcSuffix(AValue);
    return AValue;
}

// A long value cut into "~"-continued lines, as the product server writes them.
inline QByteArray Continued(const QByteArray &AValue)
{
    QByteArray out;
    for (qsizetype pos = 0; pos < AValue.size(); pos += 60) {
        if (pos > 0)
            out += "\r\n   ";
        out += AValue.mid(pos, 60);
        if (pos + 60 < AValue.size())
            out += '~';
    }
    return out;
}

// A product server over https with a test CA: it publishes the product configuration (signed by the test
// trust anchor), the verification keys of the keys given (signed by a list key the configuration names) and
// an update configuration asking for a minimum of valid signatures. The trust anchor and the extra CA file
// are set while it lives.
class TTestProductServer
{
public:
    TTestProductServer() = default;
    ~TTestProductServer()
    {
        FProcess.Stop();
        SetQXTrustAnchorFile(QString());
        SetQXExtraCaFile(QString());
    }
    TTestProductServer(const TTestProductServer &) = delete;
    TTestProductServer &operator=(const TTestProductServer &) = delete;

    struct TListedKey
    {
        QByteArray Name;
        QByteArray PublicKeyFile; // the bytes of a public key file (OpenSSH line or PEM)
    };

    // False with the reason when the server could not be made.
    bool Start(const QList<TListedKey> &AKeys, int ARequired, QString &AError)
    {
        if (!FWork.isValid()) {
            AError = QStringLiteral("no temporary folder");
            return false;
        }
        const QString pki = FWork.filePath(QStringLiteral("pki"));
        if (!MakeTestPki(pki, AError))
            return false;
        SetQXExtraCaFile(pki + QStringLiteral("/ca.pem"));
        const QString anchor = FWork.filePath(QStringLiteral("anchor.pem"));
        if (!QFile::copy(DataFile(QStringLiteral("signature/rsa_spki_public.pem")), anchor)) {
            AError = QStringLiteral("cannot copy the trust anchor");
            return false;
        }
        SetQXTrustAnchorFile(anchor);

        const QString listKey = FWork.filePath(QStringLiteral("list.pem"));
        QByteArray modulus;
        QByteArray exponent;
        if (!MakeRsaKey(listKey, 2048, AError) || !RsaModulusExponentHex(listKey, modulus, exponent, AError))
            return false;
        QByteArray product;
        if (!SignedQXConfig(DataFile(QStringLiteral("signature/rsa_pkcs1_private.pem")),
                            "QXSERVERURL=https://qx.example\r\nREGPUBLICKEY=" + modulus + ";" + exponent +
                                "\r\n",
                            product, AError))
            return false;
        QByteArray body = QByteArray(TUpdateVerifyKeys::ListHeader) + "\r\n";
        for (const TListedKey &key : AKeys)
            body += "[KEY]\r\nName=" + key.Name +
                    "\r\nKey=" + Continued(WithCrc(key.PublicKeyFile.toBase64())) + "\r\n[END]\r\n";
        QByteArray signature;
        if (!SignSha512(listKey, body, signature, AError))
            return false;
        QDir().mkpath(Www());
        if (!WriteDocument("qxconfig_bin.php", product) ||
            !WriteDocument("varquexupdatevk", body + "[SIGNATURE]\r\nSignature=" +
                                                  Continued(WithCrc(signature.toBase64())) + "\r\n") ||
            !SetMinimumSignatures(QByteArray::number(ARequired))) {
            AError = QStringLiteral("cannot write the server's documents");
            return false;
        }
        return StartProductServer(FProcess, Www(), pki, QStringLiteral("server"), {}, AError);
    }

    // Publishes another update configuration; an empty minimum leaves the entry out.
    bool SetMinimumSignatures(const QByteArray &AMinimum)
    {
        QByteArray text = QByteArray(UpdateConfigurationHeader) + "\r\nServerFtpsMode=passive\r\n";
        if (!AMinimum.isEmpty())
            text += "MinUpdateScriptSignatures=" + AMinimum + "\r\n";
        return WriteDocument("varquexupdatecnf", text);
    }

    // Stops serving: every request fails from now on.
    void Stop() { FProcess.Stop(); }

    TServerSettings Settings() const
    {
        TServerSettings settings;
        ClearServerSettings(settings);
        settings.Server = Address();
        return settings;
    }
    QString Address() const { return QStringLiteral("https://127.0.0.1:%1").arg(FProcess.Port()); }

private:
    QString Www() const { return FWork.filePath(QStringLiteral("www")); }
    bool WriteDocument(const char *AName, const QByteArray &AData) const
    {
        QFile file(Www() + QLatin1Char('/') + QLatin1String(AName));
        return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
    }

    QTemporaryDir FWork;
    ServerProcess FProcess;
};

} // namespace testsupport
