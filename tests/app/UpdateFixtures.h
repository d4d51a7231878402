#pragma once

#include "Config.h"
#include "ServerProcess.h"
#include "script/Elements.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

class TScKey;

namespace testsupport {

// A small product tree: an executable-like file that is stored zipped, a text that is stored zipped, and a
// file of at most 512 bytes that is stored as it is.
void MakeProductTree(const QString &ARoot);
// Appends a copy command (Windows source mask below the source folder, target folder).
void AddCopyCommand(TElements *AParent, const QString &ASource, const QString &ATarget);
// A template that copies the whole tree (three copy commands) into the update.
void BuildProductTemplate(TScript &AScript);
// Runs the generator over the tree into an empty output folder and gives the descriptor text.
QByteArray GenerateDescriptor(const QString &ASource, const QString &AOut);

void WriteBytes(const QString &APath, const QByteArray &AData);
QByteArray ReadBytes(const QString &APath);

// A product server over https with a test CA: it publishes the product configuration (signed by the test
// trust anchor), the verification keys of the keys given (signed by a list key the configuration names) and
// an update configuration asking for ARequired valid signatures. The trust anchor and the extra CA file are
// set while it lives.
class TTestProductServer
{
public:
    TTestProductServer();
    ~TTestProductServer();

    struct TListedKey
    {
        QByteArray Name;
        QByteArray PublicKeyFile; // the bytes of a public key file (OpenSSH line or PEM)
    };
    // False with the reason when the server could not be made.
    bool Start(const QList<TListedKey> &AKeys, int ARequired, QString &AError);
    TServerSettings Settings() const;
    QString Address() const;

private:
    QTemporaryDir FWork;
    ServerProcess FProcess;
};

} // namespace testsupport
