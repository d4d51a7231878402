/*
 * Makes keys, public key exports and signatures by running the openssl program, one process per
 * operation. The other functions go through RunOpenSsl, which feeds standard input, collects
 * standard output and turns a failed run into an error text. SignedQXConfig builds on SignSha512
 * to assemble a whole signed document. Keys are passed as file names, so a key file must exist
 * before the functions that read it are called.
 */
#include "OpenSslCli.h"

#include "EscapeUtils.h"

#include <QProcess>
#include <QRegularExpression>

namespace testsupport {

bool RunOpenSsl(const QStringList &AArgs, const QByteArray &AInput, QByteArray &AOutput, QString &AError)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), AArgs);
    if (!p.waitForStarted(10000)) {
        AError = QStringLiteral("openssl does not start");
        return false;
    }
    p.write(AInput);
    // Commands that read standard input, such as dgst, work until end of file; without closing the
    // channel they would wait until the timeout.
    p.closeWriteChannel();
    // A timeout, a crash and a nonzero exit code all count as failure, and AOutput is then left as
    // it was.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        AError = QStringLiteral("openssl ") + AArgs.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    AOutput = p.readAllStandardOutput();
    return true;
}

bool MakeRsaKey(const QString &AKeyFile, int ABits, QString &AError)
{
    QByteArray out;
    return RunOpenSsl({"genpkey", "-algorithm", "RSA", "-pkeyopt",
                       QStringLiteral("rsa_keygen_bits:%1").arg(ABits), "-out", AKeyFile},
                      {}, out, AError);
}

bool RsaPublicPemPkcs1(const QString &AKeyFile, QByteArray &APem, QString &AError)
{
    return RunOpenSsl({"rsa", "-in", AKeyFile, "-RSAPublicKey_out"}, {}, APem, AError);
}

bool RsaPublicPemSpki(const QString &AKeyFile, QByteArray &APem, QString &AError)
{
    return RunOpenSsl({"pkey", "-in", AKeyFile, "-pubout"}, {}, APem, AError);
}

bool RsaModulusExponentHex(const QString &AKeyFile, QByteArray &AModulus, QByteArray &AExponent,
                           QString &AError)
{
    QByteArray out;
    if (!RunOpenSsl({"rsa", "-in", AKeyFile, "-noout", "-modulus"}, {}, out, AError))
        return false;
    // The output is one line such as "Modulus=C0FF": the "=" is at index 7, so the text from index
    // 8 on, "C0FF", is kept without the line end.
    AModulus = out.trimmed().mid(out.indexOf('=') + 1);
    if (!RunOpenSsl({"rsa", "-in", AKeyFile, "-noout", "-text"}, {}, out, AError))
        return false;
    // The exponent is taken from the text dump, where "publicExponent: 65537 (0x10001)" captures
    // "10001".
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("publicExponent: \\d+ \\(0x([0-9a-fA-F]+)\\)"))
            .match(QString::fromLatin1(out));
    if (!m.hasMatch()) {
        AError = QStringLiteral("no public exponent");
        return false;
    }
    AExponent = m.captured(1).toUpper().toLatin1();
    return true;
}

bool SignSha512(const QString &AKeyFile, const QByteArray &AData, QByteArray &ASignature, QString &AError)
{
    return RunOpenSsl({"dgst", "-sha512", "-sign", AKeyFile}, AData, ASignature, AError);
}

bool SignedQXConfig(const QString &AKeyFile, const QByteArray &ABody, QByteArray &ADocument, QString &AError)
{
    // The signature covers the header line as well as the body, so these exact bytes must open the
    // document; changing even a line end after signing would invalidate it.
    const QByteArray signedPart = QByteArray("Quexaly Configuration ver #2.00\r\n") + ABody;
    QByteArray signature;
    if (!SignSha512(AKeyFile, signedPart, signature, AError))
        return false;
    QByteArray value = signature.toBase64();
    AddCrcSuffix(value);
    ADocument = signedPart + "SIGNATURE=" + value + "\r\n";
    return true;
}

} // namespace testsupport
