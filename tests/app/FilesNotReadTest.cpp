// What the program did not read, it never writes: every file it reads and later writes (or names at start),
// each made unusable in every way, with an operator who answers every question with its default button.
#include "AppPaths.h"
#include "MainFormFixture.h"
#include "PrepareUpdateDlg.h"
#include "RecentFilesLogic.h"
#include "SettingsFileLogic.h"
#include "SettingsPasswords.h"
#include "TemplateScriptDlg.h"
#include "Watchdog.h"
#include "pages/SignScriptPageLogic.h"
#include "script/TemplateFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// FileUtils.h, whose names clash with the controls' headers.
void ForgetAllFilesNotRead();

namespace {

enum class TWhich
{
    LastSettings,
    NamedSettings,
    RecentFiles,
    Key,
    Template,
    Descriptor,
    ExtraCa,
};

enum class TRefusal
{
    Link,
    DanglingLink,
    Fifo,
    Folder,
    TooLarge,
    Damaged,
    Missing,
};

struct TCase
{
    TWhich Which;
    TRefusal Refusal;
};

const char *WhichName(TWhich AWhich)
{
    switch (AWhich) {
    case TWhich::LastSettings:
        return "LastSettings";
    case TWhich::NamedSettings:
        return "NamedSettings";
    case TWhich::RecentFiles:
        return "RecentFiles";
    case TWhich::Key:
        return "Key";
    case TWhich::Template:
        return "Template";
    case TWhich::Descriptor:
        return "Descriptor";
    case TWhich::ExtraCa:
        return "ExtraCa";
    }
    return "?";
}

const char *RefusalName(TRefusal ARefusal)
{
    switch (ARefusal) {
    case TRefusal::Link:
        return "Link";
    case TRefusal::DanglingLink:
        return "DanglingLink";
    case TRefusal::Fifo:
        return "Fifo";
    case TRefusal::Folder:
        return "Folder";
    case TRefusal::TooLarge:
        return "TooLarge";
    case TRefusal::Damaged:
        return "Damaged";
    case TRefusal::Missing:
        return "Missing";
    }
    return "?";
}

void PrintTo(const TCase &c, std::ostream *os)
{
    *os << WhichName(c.Which) << "/" << RefusalName(c.Refusal);
}

// What stands at a name: its kind and, for a file or a link, its bytes or target.
QByteArray Describe(const QString &AName)
{
    const QByteArray native = QFile::encodeName(AName);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(AName));
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (st.st_size > 64 * 1024)
        return "large file of " + QByteArray::number(qint64(st.st_size)) + " bytes";
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? "file: " + file.readAll() : QByteArray("unreadable");
}

void Write(const QString &AName, const QByteArray &ABytes)
{
    QFile::remove(AName);
    QFile file(AName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << AName.toStdString();
    file.write(ABytes);
}

class FilesNotRead : public testsupport::TMainFormFixture, public ::testing::WithParamInterface<TCase>
{
protected:
    FilesNotRead()
    {
        ClearPasswordPool();
        ForgetAllFilesNotRead();
    }
    ~FilesNotRead() override
    {
        ClearPasswordPool();
        ForgetAllFilesNotRead();
        // The next test's start finds no extra CA file refused here.
        UseAppFolderExtraCaFile();
    }

    QString WorkFile(const char *AName) const
    {
        return QDir(Work.path()).filePath(QString::fromLatin1(AName));
    }

    QString FileOf(TWhich AWhich) const
    {
        switch (AWhich) {
        case TWhich::LastSettings:
            return LastSettingsFileName();
        case TWhich::NamedSettings:
            return WorkFile("named.ssf");
        case TWhich::RecentFiles:
            return RecentFilesFileName();
        case TWhich::Key:
            return PasswordKeyFileName();
        case TWhich::Template:
            return WorkFile("client.stf");
        case TWhich::Descriptor:
            return WorkFile("script");
        case TWhich::ExtraCa:
            return AppFolder() + QString::fromLatin1(ExtraCaFileName);
        }
        return QString();
    }

    int64_t LimitOf(TWhich AWhich) const
    {
        switch (AWhich) {
        case TWhich::Template:
            return kMaxTemplateFileSize;
        case TWhich::Descriptor:
            return TSignScriptPageLogic::MaxDescriptorFileSize;
        case TWhich::ExtraCa:
            return 16 * 1024 * 1024;
        case TWhich::Key:
            return 32; // any other size is not a key
        default:
            return 1024 * 1024;
        }
    }

    QByteArray DamagedBytes(TWhich AWhich) const
    {
        switch (AWhich) {
        case TWhich::Key:
            return QByteArray(31, 'k');
        case TWhich::Template:
            return "\xEF\xBB\xBFNot a template at all\r\n";
        default:
            return "Something else entirely\r\n";
        }
    }

    // A good set of files: settings with a sealed proxy password and the template, descriptor and key they
    // use, a recent-files list and an extra CA file.
    void MakeGoodFiles()
    {
        TSettings settings;
        ClearSettings(settings);
        settings.QXServer.Server = QStringLiteral("https://qx.example.com");
        settings.QXServer.ProxyServer = QStringLiteral("proxy.example.com");
        settings.QXServer.ProxyPort = QStringLiteral("3128");
        settings.QXServer.ProxyUser = QStringLiteral("ann");
        settings.QXServer.ProxyPass = QStringLiteral("Proxy-Secret");
        settings.FTPServer.FTPServer = QStringLiteral("ftp.example.com");
        settings.TemplateFile = FileOf(TWhich::Template);
        settings.UpdateDescriptorFile = FileOf(TWhich::Descriptor);
        // The product server is not asked at start: the descriptor is read at once.
        settings.QXServer.Server.clear();
        WriteSettingsFile(FileOf(TWhich::LastSettings), settings);
        WriteSettingsFile(FileOf(TWhich::NamedSettings), settings);
        // A line the writer does not keep: any write of the settings shows in the bytes.
        for (TWhich which : {TWhich::LastSettings, TWhich::NamedSettings}) {
            QFile out(FileOf(which));
            ASSERT_TRUE(out.open(QIODevice::Append));
            out.write("NotASetting=x\r\n");
        }
        ClearPasswordPool();
        Write(FileOf(TWhich::RecentFiles), RecentFilesToBytes({FileOf(TWhich::NamedSettings)}));
        Write(FileOf(TWhich::Template), "\xEF\xBB\xBF" + QByteArray(STemplateFileHeader) +
                                            "\r\nID;0123456789ABCDEF0123456789ABCDEF;\r\nName;Client;\r\n["
                                            "FILE]\r\nSourceFull;app.exe;\r\n"
                                            "TargetPath;bin;\r\n[END]\r\n");
        Write(FileOf(TWhich::Descriptor), "descriptor bytes\r\n");
        Write(FileOf(TWhich::ExtraCa), "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    }

    // Makes the file unusable in the case's way; for a link, BehindLink is the file behind it.
    void Refuse(TWhich AWhich, TRefusal ARefusal)
    {
        const QString file = FileOf(AWhich);
        const QByteArray native = QFile::encodeName(file);
        QByteArray bytes;
        {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                bytes = in.readAll();
        }
        QFile::remove(file);
        switch (ARefusal) {
        case TRefusal::Link:
            BehindLink = WorkFile("behind-the-link");
            Write(BehindLink, bytes);
            if (AWhich == TWhich::Key) {
                ASSERT_EQ(::chmod(QFile::encodeName(BehindLink).constData(), 0600), 0);
            }
            ASSERT_TRUE(QFile::link(BehindLink, file));
            break;
        case TRefusal::DanglingLink:
            BehindLink = WorkFile("nothing-here");
            ASSERT_TRUE(QFile::link(BehindLink, file));
            break;
        case TRefusal::Fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case TRefusal::Folder:
            ASSERT_TRUE(QDir().mkpath(file));
            break;
        case TRefusal::TooLarge:
            Write(file, bytes);
            ASSERT_EQ(::truncate(native.constData(), LimitOf(AWhich) + 1), 0);
            break;
        case TRefusal::Damaged:
            Write(file, DamagedBytes(AWhich));
            break;
        case TRefusal::Missing:
            break;
        }
        if (AWhich == TWhich::Key && QFileInfo(file).isFile() && !QFileInfo(file).isSymLink()) {
            ASSERT_EQ(::chmod(native.constData(), 0600), 0);
        }
    }

    // The start names the file, unless there is nothing to name: a missing file the program makes when it
    // needs one, or an extra CA file whose content is only read when a connection is made.
    bool StartNamesIt(TWhich AWhich, TRefusal ARefusal) const
    {
        if (ARefusal == TRefusal::Missing)
            return AWhich == TWhich::Template || AWhich == TWhich::Descriptor ||
                   AWhich == TWhich::NamedSettings;
        // A settings file the operator chose in the dialog is opened through a link; only saving refuses it.
        if (AWhich == TWhich::NamedSettings && ARefusal == TRefusal::Link)
            return false;
        if (AWhich == TWhich::ExtraCa && ARefusal == TRefusal::Damaged)
            return false;
        return true;
    }

    QTemporaryDir Work;
    QString BehindLink;
};

TEST_P(FilesNotRead, AreNamedAtStartAndNeverWrittenByTheExitOrASave)
{
    const TCase c = GetParam();
    ASSERT_TRUE(Work.isValid());
    ASSERT_TRUE(QDir().mkpath(Config.path()));
    // The key that seals the passwords exists before the settings are written.
    ASSERT_FALSE(ProtectPassword(QStringLiteral("warm-up")).isEmpty());
    MakeGoodFiles();
    const QString lastSettingsBefore = QString::fromUtf8(Describe(LastSettingsFileName()));
    const qsizetype passAt = lastSettingsBefore.indexOf(QStringLiteral("QXProxyPass="));
    ASSERT_GT(passAt, 0);
    const QString sealedLine =
        lastSettingsBefore.mid(passAt, lastSettingsBefore.indexOf(u'\r', passAt) - passAt);
    if (c.Which == TWhich::NamedSettings)
        QFile::remove(LastSettingsFileName());
    Refuse(c.Which, c.Refusal);
    const QString file = FileOf(c.Which);
    const QByteArray before = Describe(file);
    const QByteArray behindBefore = BehindLink.isEmpty() ? QByteArray() : Describe(BehindLink);

    testsupport::TWatchdog watchdog;
    Prompt.AnswerWithDefaults();
    // As the program's start does, before the window is made.
    UseAppFolderExtraCaFile();
    Form();
    if (c.Which == TWhich::NamedSettings) {
        Prompt.AnswerFile(file);
        Form().MnOpenSettings->trigger();
        if (c.Refusal != TRefusal::Link) {
            // Nothing changed: no file is open and the window's title is the first one.
            EXPECT_TRUE(Form().State().SettingsFileName.isEmpty());
        }
    }
    QApplication::processEvents();

    // What the start (or the "Open") shows.
    QStringList shown;
    for (const testsupport::TShownMessage &message : Prompt.Messages()) {
        if (message.Text.contains(file)) {
            shown << message.Text;
            EXPECT_TRUE(message.OverVisibleWindow) << message.Text.toStdString();
        }
    }
    if (c.Which == TWhich::Key) {
        // The key is named only where stored passwords need it; a missing one is another user's case.
        EXPECT_EQ(!shown.isEmpty(), c.Refusal != TRefusal::Missing) << shown.join(u'\n').toStdString();
    } else {
        EXPECT_EQ(!shown.isEmpty(), StartNamesIt(c.Which, c.Refusal)) << shown.join(u'\n').toStdString();
    }

    // A save: the settings menu's "Save" (its "Save as" dialog, when it opens, is cancelled) and the
    // template editor's "Save".
    Form().MnSaveSettings->trigger();
    Prompt.OnDialog<TTemplateScriptDlgForm>([](TTemplateScriptDlgForm &AEditor) {
        AEditor.mnSaveClick();
        return int(QDialog::Rejected);
    });
    Form().PageTemplate->btTemplateDlg->click();
    EXPECT_EQ(Describe(file), before) << "after a save";
    if (!BehindLink.isEmpty()) {
        EXPECT_EQ(Describe(BehindLink), behindBefore) << "after a save";
    }

    // A settings file opened through a link cannot be saved: the closing question's "Yes" fails, and the
    // window stays rather than lose the changes.
    const bool closed = Form().close();
    EXPECT_EQ(closed, !(c.Which == TWhich::NamedSettings && c.Refusal == TRefusal::Link));
    QApplication::processEvents();
    const bool madeAtExit =
        c.Refusal == TRefusal::Missing && (c.Which == TWhich::LastSettings || c.Which == TWhich::RecentFiles);
    if (!madeAtExit) {
        EXPECT_EQ(Describe(file), before) << "after the window was closed";
    }
    if (!BehindLink.isEmpty()) {
        EXPECT_EQ(Describe(BehindLink), behindBefore) << "after the window was closed";
    }
    // A sealed password the key could not open is written back as it was read.
    if (c.Which == TWhich::Key) {
        EXPECT_TRUE(QString::fromUtf8(Describe(LastSettingsFileName()))
                        .contains(sealedLine + QStringLiteral("\r\n")));
    }
    for (const QString &text : Prompt.Texts()) {
        EXPECT_FALSE(text.contains(QStringLiteral("Secret")));
    }
}

std::vector<TCase> AllCases()
{
    std::vector<TCase> cases;
    for (TWhich which : {TWhich::LastSettings, TWhich::NamedSettings, TWhich::RecentFiles, TWhich::Key,
                         TWhich::Template, TWhich::Descriptor, TWhich::ExtraCa})
        for (TRefusal refusal : {TRefusal::Link, TRefusal::DanglingLink, TRefusal::Fifo, TRefusal::Folder,
                                 TRefusal::TooLarge, TRefusal::Damaged, TRefusal::Missing})
            cases.push_back({which, refusal});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FilesNotRead, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TCase> &info) {
                             return std::string(WhichName(info.param.Which)) + "_" +
                                    RefusalName(info.param.Refusal);
                         });

} // namespace
