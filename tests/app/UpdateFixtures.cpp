#include "UpdateFixtures.h"

#include "CodePage.h"
#include "EscapeUtils.h"
#include "OpenSslCli.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"
#include "script/Generator.h"
#include "signature/VerifyKeys.h"
#include "update/UpdateConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

const QByteArray kCrLf = "\r\n";

QByteArray WithCrc(QByteArray AValue)
{
    AddCrcSuffix(AValue);
    return AValue;
}

// A long value cut into "~"-continued lines, as the product server writes them.
QByteArray Continued(const QByteArray &AValue)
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

template <typename T>
T *AddChild(TElements *AParent)
{
    auto child = std::make_unique<T>(AParent);
    T *raw = child.get();
    AParent->Add(std::move(child));
    return raw;
}

} // namespace

void AddCopyCommand(TElements *AParent, const QString &ASource, const QString &ATarget)
{
    auto *copy = AddChild<TCmdCopyFile>(AParent);
    copy->SourceFullName = ASource;
    copy->TargetPath = ATarget;
    copy->AutoCreateDirectory = true;
}

void WriteBytes(const QString &APath, const QByteArray &AData)
{
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
    ASSERT_EQ(file.write(AData), AData.size());
}

QByteArray ReadBytes(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MakeProductTree(const QString &ARoot)
{
    QByteArray program;
    for (int i = 0; i < 4000; ++i)
        program += char(i * 7 % 251);
    WriteBytes(ARoot + QStringLiteral("/bin/app.exe"), program);
    WriteBytes(ARoot + QStringLiteral("/bin/lang/en.txt"), QByteArray(3000, 'e') + "\r\nend\r\n");
    WriteBytes(ARoot + QStringLiteral("/readme.txt"), "Read me first\r\n");
}

void BuildProductTemplate(TScript &AScript)
{
    AScript.Name = QStringLiteral("Product");
    AScript.SetNewID();
    auto *core = AddChild<TBlockInfo>(&AScript);
    core->Name = QStringLiteral("core");
    core->Description = QStringLiteral("Core");
    AddCopyCommand(core, QStringLiteral("bin\\app.exe"), QStringLiteral("bin"));
    AddCopyCommand(core, QStringLiteral("bin\\lang\\*.txt"), QStringLiteral("bin\\lang"));
    AddCopyCommand(&AScript, QStringLiteral("readme.txt"), QString());
}

QByteArray GenerateDescriptor(const QString &ASource, const QString &AOut)
{
    TScript script;
    BuildProductTemplate(script);
    script.Name = QStringLiteral("Release 7");
    script.Description = QStringLiteral("Fixes");
    QDir().mkpath(AOut);
    TSrcDirInfo src;
    InitSrcDirInfo(src, ASource + u'/');
    QString text;
    QString error;
    TElement *failed = nullptr;
    const TScriptProcessingResult result = CreateUpdateScript(
        script, QStringLiteral("C:\\t\\product.stf"), src, AOut + u'/', QString(), text, error, failed);
    EXPECT_EQ(result, sprOK) << error.toStdString();
    return codepage::ToAnsi(text);
}

TTestProductServer::TTestProductServer() = default;

TTestProductServer::~TTestProductServer()
{
    FProcess.Stop();
    SetQXTrustAnchorFile(QString());
    SetQXExtraCaFile(QString());
}

bool TTestProductServer::Start(const QList<TListedKey> &AKeys, int ARequired, QString &AError)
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
    const QString www = FWork.filePath(QStringLiteral("www"));
    QByteArray product;
    if (!SignedQXConfig(DataFile(QStringLiteral("signature/rsa_pkcs1_private.pem")),
                        "QXSERVERURL=https://qx.example\r\nREGPUBLICKEY=" + modulus + ";" + exponent + "\r\n",
                        product, AError))
        return false;
    QDir().mkpath(www);
    auto write = [&www](const char *AName, const QByteArray &AData) {
        QFile file(www + QLatin1Char('/') + QLatin1String(AName));
        return file.open(QIODevice::WriteOnly) && file.write(AData) == AData.size();
    };
    QByteArray body = QByteArray(TUpdateVerifyKeys::ListHeader) + kCrLf;
    for (const TListedKey &key : AKeys)
        body += "[KEY]\r\nName=" + key.Name + "\r\nKey=" + Continued(WithCrc(key.PublicKeyFile.toBase64())) +
                "\r\n[END]\r\n";
    QByteArray signature;
    if (!SignSha512(listKey, body, signature, AError))
        return false;
    if (!write("qxconfig_bin.php", product) ||
        !write("varquexupdatevk",
               body + "[SIGNATURE]\r\nSignature=" + Continued(WithCrc(signature.toBase64())) + kCrLf) ||
        !write("varquexupdatecnf", QByteArray(UpdateConfigurationHeader) +
                                       "\r\nServerFtpsMode=passive\r\nMinUpdateScriptSignatures=" +
                                       QByteArray::number(ARequired) + "\r\n")) {
        AError = QStringLiteral("cannot write the server's documents");
        return false;
    }
    return StartProductServer(FProcess, www, pki, QStringLiteral("server"), {}, AError);
}

TServerSettings TTestProductServer::Settings() const
{
    TServerSettings settings;
    ClearServerSettings(settings);
    settings.Server = Address();
    return settings;
}

QString TTestProductServer::Address() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(FProcess.Port());
}

} // namespace testsupport
