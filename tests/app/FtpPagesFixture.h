#pragma once

// Before gtest, so that its printers see them.
#include "QtPrinters.h"

#include "MainFormFixture.h"

#include "../engine/FtpClientTestSupport.h"
#include "../engine/ProductServerFixture.h"
#include "CodePage.h"
#include "EscapeUtils.h"
#include "FTPFolderPage.h"
#include "FTPSettingsPage.h"
#include "LatencyProbe.h"
#include "OpenSslCli.h"
#include "ProgressDlgEx.h"
#include "QXServerPage.h"
#include "ServerProcess.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "TestPki.h"
#include "UpdateslistChecks.h"
#include "UploadPage.h"
#include "WizardState.h"
#include "net/TlsSettings.h"
#include "qxconfig/QXVerify.h"
#include "script/ScriptFormat.h"
#include "signature/ScKey.h"
#include "signature/VerifyKeys.h"
#include "ui/FtpTreeView.h"
#include "update/UpdateConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <iostream>

namespace testsupport {

// The FTP folder page and the manage-updates page against real servers on 127.0.0.1: pyftpdlib as the update
// server, and the product server over https with the test CA publishing the verification keys of two
// operator keys (A and B, a third key is a stranger) and an update configuration asking for two signatures.
// Updates are published by writing their folders and the list straight into the FTP server's folder, as an
// earlier run of the tool would have left them.
class TFtpPagesFixture : public TMainFormFixture
{
protected:
    static constexpr const char *Updates = "updates";

    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        FRoot = FWork.filePath(QStringLiteral("ftp"));
        ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/updates")));
        QString error;
        ASSERT_TRUE(ftpservers::StartPyFtpd(FFtp, FRoot, {}, error)) << error.toStdString();
        StartProductServer();
    }

    static TScKey &Key(int AIndex)
    {
        // Made once for the whole run: key generation is the slowest part of the setup.
        static TScKey keys[3];
        static bool made = false;
        if (!made) {
            QString error;
            for (TScKey &key : keys)
                EXPECT_TRUE(key.Generate(2048, error)) << error.toStdString();
            made = true;
        }
        return keys[AIndex];
    }
    static TScKey &KeyA() { return Key(0); }
    static TScKey &KeyB() { return Key(1); }
    static TScKey &Stranger() { return Key(2); }

    // The update configuration the product server publishes; an empty minimum leaves the entry out.
    void SetMinimumSignatures(const QByteArray &AMinimum)
    {
        ASSERT_TRUE(FProduct.SetMinimumSignatures(AMinimum));
    }

    void StartProductServer()
    {
        QString error;
        ASSERT_TRUE(FProduct.Start({{"Operator A", KeyA().ExportOpenSshPublicLine(QStringLiteral("a@test"))},
                                    {"Operator B", KeyB().ExportOpenSshPublicLine(QStringLiteral("b@test"))}},
                                   2, error))
            << error.toStdString();
        FQXServer = FProduct.Address();
    }

    TFTPServerSettings FtpSettings() const { return TesterFtpSettings(FFtp.Port()); }

    // The update folder of a time stamp ("2026.01.02/03:04:05:006" -> "20260102030405006").
    static QString FolderOf(const QString &AStamp)
    {
        QDateTime time;
        EXPECT_TRUE(TryParseTimestamp(AStamp, time));
        return time.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    }

    // A small descriptor as the generator writes one.
    static QByteArray MakeDescriptor(const QString &AStamp, const QString &AID, const QString &AName)
    {
        scriptformat::TDescriptorInfo info;
        info.UpdateID = AID;
        info.Name = AName;
        info.TemplateID = QStringLiteral("T1");
        info.TemplateFile = QStringLiteral("C:\\templates\\client.stf");
        info.SourceFolder = QStringLiteral("C:\\build\\client");
        info.TimeStamp = AStamp;
        const QString text = scriptformat::WriteDescriptorHead(info, {QStringLiteral("Fixes")}) +
                             scriptformat::WriteCreateDirBlock(QString(), QStringLiteral(".\\bin"));
        return codepage::ToAnsi(text);
    }

    // The descriptor signed by the keys in turn; a key named twice gets a second block of its own ID, which
    // the tool itself refuses to write.
    static QByteArray Signed(const QByteArray &AScript, const QList<TScKey *> &AKeys)
    {
        TUpdateDescriptor descriptor;
        QString error;
        EXPECT_TRUE(descriptor.RefreshInfo(AScript, nullptr, nullptr, error)) << error.toStdString();
        QList<TScKey *> used;
        for (TScKey *key : AKeys) {
            if (used.contains(key)) {
                QByteArray signature;
                EXPECT_TRUE(key->SignHash(descriptor.ScriptHash, signature, error)) << error.toStdString();
                QByteArray text = descriptor.Script +
                                  BuildSignatureBlock(key->KeyID(), signature, QDateTime::currentDateTime());
                EXPECT_TRUE(descriptor.RefreshInfo(text, nullptr, nullptr, error)) << error.toStdString();
            } else {
                EXPECT_TRUE(
                    descriptor.AddSignature(*key, QDateTime::currentDateTime(), nullptr, nullptr, error))
                    << error.toStdString();
                used.append(key);
            }
        }
        return descriptor.Script;
    }

    struct TPublished
    {
        QString Stamp;
        QByteArray Script;
        bool Active;
        QString Description;
    };

    QString Disk(const QString &ARelative) const { return FRoot + QLatin1Char('/') + ARelative; }

    // The updates folder as an earlier run leaves it: each update's folder with its "script", and the list.
    void Publish(const QList<TPublished> &AUpdates)
    {
        QByteArray lines;
        for (const TPublished &update : AUpdates) {
            const QString folder = FolderOf(update.Stamp);
            WriteFile(Disk(QStringLiteral("updates/") + folder + QStringLiteral("/script")), update.Script);
            lines +=
                TUpdateDescriptorListItem::FormatForWrite(folder, update.Description, update.Active) + "\r\n";
        }
        WriteFile(Disk(QStringLiteral("updates/updateslist")),
                  TUpdateDescriptorList::FormatUpdateslistForWrite(lines));
    }

    TWizardState &State() { return Form().State(); }
    TFTPFolderPage &FolderPage() { return *Form().PageFTPFolder; }
    TUploadPage &UploadPage() { return *Form().PageUpload; }

    // Page 10 as the FTP settings page leaves it: connected, the tree read from the server's root, the given
    // folder selected.
    void OpenFolderPage(const QString &AFolder = QString::fromLatin1(Updates), int AWayIn = wpQXServer)
    {
        TWizardState &state = State();
        state.Settings.FTPServer = FtpSettings();
        state.Settings.QXServer.Server = FQXServer;
        // The earlier pages show what was confirmed on them.
        Form().PageQXServer->ShowServerSettings(state.Settings.QXServer);
        Form().PageFTPSettings->ShowFTPSettings(state.Settings.FTPServer);
        state.FTPClient = std::make_unique<TFTPClient>(state.Settings.FTPServer);
        UseShortTimeouts(*state.FTPClient);
        QString error;
        ASSERT_TRUE(InitRoot(*state.FTPClient, FolderPage().FTPTreeView, QStringLiteral("127.0.0.1"),
                             QString(), state.FTPRoot.get(), error))
            << error.toStdString();
        OpenPage(wpFTPFolder, AWayIn);
        if (!AFolder.isEmpty())
            ASSERT_TRUE(FolderPage().SelectFolderPath(AFolder));
        else
            FolderPage().FTPTreeView->setCurrentItem(FolderPage().FTPTreeView->topLevelItem(0));
        Settle();
    }

    // "Next" on page 10 under the latency probe.
    void LeaveFolderPage()
    {
        Probed("leaving the folder page", [this] {
            Form().btNextClick();
            Settle();
            return 0;
        });
    }

    // The FTP folder page's list rows as "name | update name | size" (the update name only with four
    // columns).
    QStringList ListRows()
    {
        QTreeWidget *list = FolderPage().FTPListView;
        QStringList rows;
        const int columns = list->columnCount();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            QString row = item->text(0);
            if (columns == 4)
                row += QStringLiteral(" | ") + item->text(1);
            row += QStringLiteral(" | ") + item->text(columns - 2);
            rows << row;
        }
        return rows;
    }

    // The row of that name, or an empty text.
    QString ListRow(const QString &AName)
    {
        for (const QString &row : ListRows())
            if (row.startsWith(AName + QStringLiteral(" | ")))
                return row;
        return QString();
    }

    // From here on the wizard talks to a server of the same folder that hangs on every download of a file
    // named AName, with the time-outs of the program itself, so that only "Abort" ends the wait early.
    void UseHangingServer(const QString &AName)
    {
        QString error;
        ASSERT_TRUE(ftpservers::StartFaultyFtpd(FHanging, FRoot, QStringLiteral("stall-retr"),
                                                {QStringLiteral("--name"), AName}, error))
            << error.toStdString();
        TFTPServerSettings settings = FtpSettings();
        settings.FTPPort = QString::number(FHanging.Port());
        State().Settings.FTPServer = settings;
        State().FTPClient = std::make_unique<TFTPClient>(settings);
        ASSERT_GE(State().FTPClient->Timeouts.ReplyMs, HangMs);
    }
    // The server's time-out that a hanging read would wait for without "Abort".
    static constexpr int HangMs = 60000;

    // Presses "Abort" of the wait dialog with the title given once its job has waited for the server a
    // little, and records what the dialog showed right after the press.
    struct TAbortWatch
    {
        QTimer Timer;
        const QObject *Dialog = nullptr;
        QElapsedTimer SinceShown;
        QElapsedTimer SincePressed;
        bool Pressed = false;
        bool ButtonEnabledAfter = true;
        QString MessageAfter;
    };
    void AbortWaitDialog(const QString &ATitle, TAbortWatch &AWatch)
    {
        QObject::connect(&AWatch.Timer, &QTimer::timeout, [&AWatch, ATitle] {
            auto *dlg = qobject_cast<TProgressFormEx *>(QApplication::activeModalWidget());
            if (AWatch.Pressed || !dlg || dlg->windowTitle() != ATitle || !dlg->JobRunning())
                return;
            // Another dialog of the same title (a quick read before the one that hangs) starts the wait anew.
            if (AWatch.Dialog != dlg) {
                AWatch.Dialog = dlg;
                AWatch.SinceShown.start();
            }
            if (AWatch.SinceShown.elapsed() < 300)
                return;
            EXPECT_EQ(dlg->btCancel->text(), QStringLiteral("Abort"));
            AWatch.Pressed = true;
            AWatch.SincePressed.start();
            dlg->btCancel->click();
            AWatch.ButtonEnabledAfter = dlg->btCancel->isEnabled();
            AWatch.MessageAfter = dlg->LabelMessage->text();
            AWatch.Timer.stop();
        });
        AWatch.Timer.start(20);
    }
    // The press was seen at once, and the wait ended well before the server's time-out would have.
    static void ExpectAbortedEarly(const TAbortWatch &AWatch)
    {
        ASSERT_TRUE(AWatch.Pressed);
        EXPECT_FALSE(AWatch.ButtonEnabledAfter);
        EXPECT_EQ(AWatch.MessageAfter, QString::fromLatin1(TProgressFormEx::AbortingText));
        EXPECT_LT(AWatch.SincePressed.elapsed(), HangMs / 3);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // What Python's ftplib lists in a folder of the server: "name type" per entry, sorted.
    QStringList FtplibListing(const QString &APath) const
    {
        static const char *const script = "import ftplib, sys\n"
                                          "f = ftplib.FTP(encoding='utf-8')\n"
                                          "f.connect('127.0.0.1', int(sys.argv[1]), timeout=20)\n"
                                          "f.login('tester', 'secret')\n"
                                          "for name, facts in sorted(f.mlsd(sys.argv[2], ['type'])):\n"
                                          "    if facts['type'] in ('dir', 'file'):\n"
                                          "        print(name, facts['type'])\n"
                                          "f.quit()\n";
        QProcess python;
        python.start(Python(), {QStringLiteral("-c"), QString::fromLatin1(script),
                                QString::number(FFtp.Port()), QLatin1Char('/') + APath});
        if (!python.waitForFinished(30000) || python.exitCode() != 0)
            return {
                QStringLiteral("<ftplib failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()))};
        return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QByteArray Ftplib(const QString &APath) const
    {
        return FtplibRetrieve(FFtp.Port(), QStringLiteral("tester"), QStringLiteral("secret"), APath);
    }

    // Saves a window as PNG for people to look at: into $ZAD_SCREENSHOT_DIR when it is set (run under
    // xvfb-run for real fonts), else into the test's temporary folder.
    void Screenshot(QWidget &AWidget, const QString &AName)
    {
        Settle();
        const QByteArray dir = qgetenv("ZAD_SCREENSHOT_DIR");
        const QString folder =
            dir.isEmpty() ? FWork.filePath(QStringLiteral("shots")) : QString::fromLocal8Bit(dir);
        QDir().mkpath(folder);
        EXPECT_TRUE(AWidget.grab().save(QDir(folder).filePath(AName), "PNG")) << AName.toStdString();
    }
    void Screenshot(const QString &AName) { Screenshot(Form(), AName); }

    QTemporaryDir FWork;
    QString FRoot;
    QString FQXServer;
    ServerProcess FFtp;
    ServerProcess FHanging;
    TTestProductServer FProduct;
};

} // namespace testsupport
