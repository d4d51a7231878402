/*
 * Checks how passwords are sealed into text and opened again, and how both depend on a key file in
 * the user's configuration folder and on the machine's id. The fixture points XDG_CONFIG_HOME and
 * the machine id file into a temporary folder, so a test can change user or machine halfway.
 * ClearPasswordPool stands for a program restart: without it an answer could come from remembered
 * texts instead of the key. The later tests put other entries in the key file's place, hold the
 * folder's lock from another process, and run several helper programs at once, to settle when a
 * key is made, kept, replaced or refused.
 */
#include "SettingsPasswords.h"
#include "SettingsFileLogic.h"

#include "EscapeUtils.h"
#include "QtPrinters.h"
#include "Watchdog.h"
#include "registry/MachineId.h"
#include "registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Each test runs as a user of its own (its own configuration folder) on a machine of its own.
class SettingsPasswords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // Read before UseUser overwrites the variable, because TearDown puts this value back.
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        UseUser(QStringLiteral("alice"));
        UseMachine("0123456789abcdef0123456789abcdef");
        ClearPasswordPool();
    }

    // The pool, the list of machine id files, the store and the environment belong to the whole
    // process, so whatever a test changed has to be undone for the tests that follow.
    void TearDown() override
    {
        ClearPasswordPool();
        SetMachineIdFiles({});
        regstore::ResetStore();
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    }

    // Changes the user by moving the configuration folder only: "alice" stands for alice/config
    // below the temporary folder. The folder is not created here, so the first sealing has to make
    // it, and the pool is kept, so callers who want a new run call Restart too.
    void UseUser(const QString &Name)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(Name + QStringLiteral("/config"))));
    }

    // The file is named after the id, so going back to an earlier id writes the same file again
    // and a text sealed on that machine can be opened once more. The store is reset after the list
    // has changed. A failed ASSERT in here ends only this helper, not the calling test.
    void UseMachine(const QByteArray &MachineId)
    {
        const QString file = FDir.filePath(QStringLiteral("machine-id-") + QString::fromLatin1(MachineId));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(MachineId + '\n');
        out.close();
        SetMachineIdFiles({file});
        regstore::ResetStore();
    }

    // Names a file that is not created, so the lookup has a path but finds nothing to read.
    void UseMachineWithoutId()
    {
        SetMachineIdFiles({FDir.filePath(QStringLiteral("no-such-file"))});
        regstore::ResetStore();
    }

    // The program ends and starts again: what it remembered is gone.
    static void Restart() { ClearPasswordPool(); }

    // An empty text passes as well, so callers check for emptiness themselves.
    static bool InAlphabet(const QString &Text)
    {
        for (const QChar ch : Text) {
            bool found = false;
            for (const QString &entry : ProtectionAlphabet())
                found = found || entry.contains(ch);
            if (!found)
                return false;
        }
        return true;
    }

    // Removed with its content when the fixture is destroyed, which happens after TearDown.
    QTemporaryDir FDir;
    QByteArray FOldConfigHome;
};

// The characters of one entry all stand for the same hexadecimal digit, so a character found twice
// could make decoding ambiguous. The set drops repeats and the counter does not: equal totals mean
// that no character repeats, neither within an entry nor across entries.
TEST_F(SettingsPasswords, TheAlphabetHasSixteenEntriesOfDistinctPlainCharacters)
{
    QSet<QChar> seen;
    int count = 0;
    for (const QString &entry : ProtectionAlphabet()) {
        EXPECT_FALSE(entry.isEmpty());
        for (const QChar ch : entry) {
            // isLetterOrNumber alone would also accept letters such as "ü"; the limit of 128
            // leaves the ASCII letters and digits.
            EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128) << ch.toLatin1();
            // The field escape must leave every character as it is.
            EXPECT_EQ(EscapeSpecialChars(QString(ch)), QString(ch));
            seen.insert(ch);
            ++count;
        }
    }
    EXPECT_EQ(seen.size(), count);
}

// Runs the round trip once for each password of the list below, with the user and the machine set
// up afresh each time.
class SettingsPasswordsRoundTrip : public SettingsPasswords,
                                   public ::testing::WithParamInterface<const char *>
{
};

// The pool is emptied between sealing and opening, so the password has to come from the text, the
// key file and the machine id.
TEST_P(SettingsPasswordsRoundTrip, AProtectedPasswordComesBackInTheNextRun)
{
    const QString password = QString::fromUtf8(GetParam());
    const QString text = ProtectPassword(password);
    ASSERT_FALSE(text.isEmpty());
    // Two characters make one byte.
    EXPECT_EQ(text.size() % 2, 0);
    EXPECT_TRUE(InAlphabet(text));
    // A password of up to three characters may turn up in the text by chance: "p" alone could be
    // one of the alphabet's characters.
    if (password.size() > 3) {
        EXPECT_FALSE(text.contains(password));
    }
    Restart();
    EXPECT_TRUE(UnprotectPassword(text) == password);
}

// The values cover a single character, semicolons, a line break with "#", blanks at both ends,
// characters of several UTF-8 bytes and a long phrase. The last two literals join into one, so
// seven passwords are tried.
INSTANTIATE_TEST_SUITE_P(
    Passwords, SettingsPasswordsRoundTrip,
    ::testing::Values("p", "s3cret-pass", "with;semicolons;", "line\r\nbreak and #23",
                      " blanks at both ends ", "ünïcødé ✓",
                      "a rather long pass phrase that goes on and on and on and on and on "
                      "and on and on and on and on and on and on and on and on and on"));

// Since a text that cannot be opened gives an empty password too, an empty result does not tell a
// caller whether there was no password or an unreadable one.
TEST_F(SettingsPasswords, EmptyStaysEmptyBothWays)
{
    EXPECT_TRUE(ProtectPassword(QString()).isEmpty());
    EXPECT_TRUE(UnprotectPassword(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PasswordKeyFileName())) << "no key is made for nothing";
}

// Within a run the pool gives one text for each password, and it goes by the exact characters:
// "pw" and "PW" differ. After a restart the same password gets a new text, while the older one
// stays readable.
TEST_F(SettingsPasswords, ThePoolRepeatsTextsWithinARunAndANewRunSealsAfresh)
{
    const QString first = ProtectPassword(QStringLiteral("pw"));
    EXPECT_EQ(ProtectPassword(QStringLiteral("pw")), first);
    EXPECT_NE(ProtectPassword(QStringLiteral("PW")), first);
    Restart();
    const QString second = ProtectPassword(QStringLiteral("pw"));
    EXPECT_NE(second, first);
    // A text read back is written back unchanged, so unchanged settings still compare equal.
    Restart();
    EXPECT_EQ(UnprotectPassword(first), QStringLiteral("pw"));
    EXPECT_EQ(ProtectPassword(QStringLiteral("pw")), first);
    // The pool already holds a text for "pw" when the second one is opened. It opens all the same
    // but does not displace the first, so the order of reading decides which text is written.
    EXPECT_EQ(UnprotectPassword(second), QStringLiteral("pw"));
    EXPECT_EQ(ProtectPassword(QStringLiteral("pw")), first) << "the first text read stays the one written";
}

// A changed digit, a missing byte or a foreign character has to give an empty password, not a
// wrong one.
TEST_F(SettingsPasswords, ADamagedTextGivesAnEmptyPassword)
{
    const QString text = ProtectPassword(QStringLiteral("s3cret-pass"));
    Restart();
    const THexAlphabet &alphabet = ProtectionAlphabet();
    // Finds the digit of a character by searching the sixteen entries; -1 means that the character
    // is in none of them.
    const auto digitOf = [&](QChar ch) {
        for (int d = 0; d < 16; ++d) {
            if (alphabet[d].contains(ch))
                return d;
        }
        return -1;
    };
    // Every position changed to a character of another digit; the format byte is the first two.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString damaged = text;
        // Going on to the next digit makes sure the byte really changes, as another character
        // picked at random could stand for the same digit. The remainder wraps digit 15 round to
        // 0.
        damaged[i] = alphabet[(digitOf(text.at(i)) + 1) % 16].at(0);
        EXPECT_TRUE(UnprotectPassword(damaged).isEmpty()) << "position " << i;
    }
    // One character less leaves half a byte, two less lose exactly the last byte, and 40
    // characters keep only the first 20 bytes.
    EXPECT_TRUE(UnprotectPassword(text.left(text.size() - 1)).isEmpty()) << "odd length";
    EXPECT_TRUE(UnprotectPassword(text.left(text.size() - 2)).isEmpty()) << "cut short";
    EXPECT_TRUE(UnprotectPassword(text.left(40)).isEmpty());
    QString foreign = text;
    // The alphabet holds only letters and digits, so "#" cannot belong to it.
    foreign[3] = QLatin1Char('#');
    EXPECT_TRUE(UnprotectPassword(foreign).isEmpty()) << "a character outside the alphabet";
    EXPECT_TRUE(UnprotectPassword(QStringLiteral("plain text")).isEmpty());
    // Another character for the same digit is the same byte.
    QString same = text;
    const int digit = digitOf(text.at(10));
    // If the text uses the entry's first character, the second is taken, otherwise the first. With
    // an entry "aQ", an "a" becomes "Q" and a "Q" becomes "a". The entry must have at least two
    // characters for this.
    same[10] = alphabet[digit].at(alphabet[digit].indexOf(text.at(10)) == 0 ? 1 : 0);
    EXPECT_EQ(UnprotectPassword(same), QStringLiteral("s3cret-pass"));
}

// The key file stays the same throughout and only the machine id changes. Going back to the first
// id shows that the failed attempts spoiled neither the key nor the text.
TEST_F(SettingsPasswords, AnotherMachineReadsAnEmptyPassword)
{
    const QString text = ProtectPassword(QStringLiteral("s3cret-pass"));
    Restart();
    UseMachine("fedcba9876543210fedcba9876543210");
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
    UseMachineWithoutId();
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
    UseMachine("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("s3cret-pass"));
}

// Two situations are checked: bob without a key, and bob with a key of his own. The pool is
// emptied again after his first sealing, so the last check has to work from his key file.
TEST_F(SettingsPasswords, AnotherUserReadsAnEmptyPasswordAndGetsNoKeyFromReading)
{
    const QString text = ProtectPassword(QStringLiteral("s3cret-pass"));
    Restart();
    UseUser(QStringLiteral("bob"));
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PasswordKeyFileName())) << "reading makes no key";
    ASSERT_FALSE(ProtectPassword(QStringLiteral("bobs")).isEmpty());
    ASSERT_TRUE(QFileInfo::exists(PasswordKeyFileName()));
    Restart();
    EXPECT_TRUE(UnprotectPassword(text).isEmpty()) << "bob's own key does not open alice's text";
}

// Having no id counts as a machine of its own: a text sealed that way opens again as long as there
// is no id, and no longer once there is one.
TEST_F(SettingsPasswords, AMachineWithoutIdStillSealsForTheUser)
{
    UseMachineWithoutId();
    EXPECT_TRUE(GetMachineGuidBytes().isEmpty());
    const QString text = ProtectPassword(QStringLiteral("pw"));
    Restart();
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw"));
    // Emptied before the machine changes, so that the text just opened cannot be answered from
    // memory.
    Restart();
    UseMachine("0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
}

// The argument of GetPasswordKeyBytes says whether a missing key may be made. Once a key exists,
// both values return the same bytes.
TEST_F(SettingsPasswords, TheKeyFileIsMadeOnFirstUseForTheOwnerAlone)
{
    const QString keyFile = PasswordKeyFileName();
    EXPECT_TRUE(keyFile.startsWith(FDir.filePath(QStringLiteral("alice/config/"))));
    EXPECT_FALSE(QFileInfo::exists(keyFile));
    ASSERT_FALSE(ProtectPassword(QStringLiteral("pw")).isEmpty());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &st), 0);
    // The mask cuts off the file type but keeps the set-user-id, set-group-id and sticky bits, so
    // none of these may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(GetPasswordKeyBytes(false).size(), 32);
    EXPECT_EQ(GetPasswordKeyBytes(true), GetPasswordKeyBytes(false)) << "an existing key is kept";
    // Nothing but the key file is left behind.
    EXPECT_EQ(QDir(QFileInfo(keyFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(keyFile).fileName()});
}

TEST_F(SettingsPasswords, ADamagedKeyFileIsReplacedWhenAPasswordIsSealed)
{
    ASSERT_FALSE(ProtectPassword(QStringLiteral("pw")).isEmpty());
    const QString keyFile = PasswordKeyFileName();
    {
        QFile file(keyFile);
        // Truncating the file in place keeps the private mode it was made with, so the only thing
        // wrong with it is its length: 5 bytes instead of 32.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("short");
    }
    Restart();
    EXPECT_TRUE(GetPasswordKeyBytes(false).isEmpty());
    const QString text = ProtectPassword(QStringLiteral("pw"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    // Qt reports the rights of the file's owner and those of the current user separately, so both
    // pairs are taken out before the rest is compared with no rights at all.
    EXPECT_EQ(QFile(keyFile).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    Restart();
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw"));
}

// Another program that keeps the configuration folder locked (util-linux flock(1) here) costs a bounded
// wait: the save then fails with the reason, and neither the old key file nor the settings file changes.
TEST_F(SettingsPasswords, ALockHeldByAnotherProgramFailsTheSaveWithTheReason)
{
    const QString keyFile = PasswordKeyFileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).path()));
    const QByteArray damaged("short");
    {
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        // With private rights the file counts as damaged and is due for replacement. Wider rights
        // would get it refused for its mode, with another message than the one expected here.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString settingsFile = FDir.filePath(QStringLiteral("kept.ssf"));
    const QByteArray settingsBefore("old settings\r\n");
    {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settingsBefore);
    }
    QProcess holder;
    // flock locks the folder itself and then runs the command, so "locked" is printed only once
    // the lock is held. The sleep has to outlast the wait of the save, or the save would get the
    // lock after all.
    holder.start(QStringLiteral("flock"),
                 {QFileInfo(keyFile).path(), QStringLiteral("-c"), QStringLiteral("echo locked; sleep 120")});
    ASSERT_TRUE(holder.waitForStarted()) << "flock(1) is needed";
    // Waiting for the output, not just for the start, closes the gap in which the save could run
    // before the lock is taken.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readAllStandardOutput(), QByteArray("locked\n"));

    testsupport::TWatchdog watchdog(60);
    TSettings settings;
    settings.QXServer.ProxyServer = QStringLiteral("proxy");
    // The password is what brings the key into the save: sealing it needs a valid key, and the one
    // in place is damaged.
    settings.QXServer.ProxyPass = QStringLiteral("pw");
    QStringList lines;
    QString error;
    EXPECT_FALSE(SaveSettingsToFile(settings, settingsFile, lines, error, nullptr));
    EXPECT_TRUE(error.contains(QStringLiteral("keeps the configuration folder")) &&
                error.contains(QStringLiteral("locked")))
        << error.toStdString();
    holder.kill();
    holder.waitForFinished();

    QFile key(keyFile);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), damaged);
    QFile saved(settingsFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), settingsBefore);
}

// A text sealed with a key that was not stored could not be opened in the next run, so sealing
// gives an empty text instead.
TEST_F(SettingsPasswords, WithoutAPlaceForTheKeyNothingIsSealed)
{
    // The configuration folder cannot be made: a file stands where it should be.
    const QString blocked = FDir.filePath(QStringLiteral("blocked"));
    // The unnamed QFile creates the file and closes it again at the end of the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocked));
    EXPECT_TRUE(ProtectPassword(QStringLiteral("pw")).isEmpty());
}

// What stands in place of the key file, and what becomes of it when a password is sealed.
struct KeyFileCase
{
    // Becomes the last part of the test's name, where GoogleTest allows only ASCII letters, digits
    // and underscores.
    const char *name;
    const char *entry;      // key, fifo, folder, link, other-owner, group, other, damaged, missing
    bool used;              // a password is sealed and opened with it
    // Null in the cases that use the key; the test reads it only in the refusal branch.
    const char *reasonPart; // a piece of the message when it is not used
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the structure's bytes.
void PrintTo(const KeyFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class SettingsPasswordsKeyFile : public SettingsPasswords, public ::testing::WithParamInterface<KeyFileCase>
{
protected:
    // Describes the entry at APath as lstat sees it, with the bytes of a regular file.
    static std::string Describe(const QString &APath)
    {
        struct stat st
        {
        };
        // lstat describes a link itself, where stat would describe its target.
        if (::lstat(QFile::encodeName(APath).constData(), &st) != 0)
            return "missing";
        // The mode is written in decimal and includes the file type, so a file exchanged for a
        // link or a folder changes the text. A regular file of mode 0600 that belongs to root and
        // holds only "k" gives "33152/0/6b".
        std::string text = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid);
        // Opening a fifo for reading would wait for a writer, so only regular files are opened.
        if (S_ISREG(st.st_mode)) {
            QFile file(APath);
            if (file.open(QIODevice::ReadOnly))
                text += "/" + file.readAll().toHex().toStdString();
        }
        return text;
    }
};

// Places an entry, describes it, asks for the key and seals a password, then compares. Missing and
// damaged entries count as usable because a new key takes their place; the remaining kinds must be
// refused and left as they were.
TEST_P(SettingsPasswordsKeyFile, OnlyAPrivateRegularFileOfTheUsersOwnIsUsed)
{
    const KeyFileCase &c = GetParam();
    const std::string entry = c.entry;
    const QString keyFile = PasswordKeyFileName();
    const QByteArray native = QFile::encodeName(keyFile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).absolutePath()));
    const QByteArray goodKey(32, 'k');
    // The mode of a new file depends on the umask, so chmod sets it exactly afterwards.
    const auto writeKey = [&](const QString &APath, const QByteArray &ABytes, mode_t AMode) {
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(APath).constData(), AMode), 0);
    };
    // A key elsewhere that a link could lead to: used, it would seal with a key the user does not control.
    const QString elsewhere = FDir.filePath(QStringLiteral("elsewhere.key"));
    // A proper key in itself, so in the link case only the link can be the reason for the refusal.
    writeKey(elsewhere, goodKey, 0600);
    // "missing" matches none of these branches, which leaves the path empty.
    if (entry == "key" || entry == "other-owner") {
        writeKey(keyFile, goodKey, 0600);
    } else if (entry == "group") {
        writeKey(keyFile, goodKey, 0640);
    } else if (entry == "other") {
        writeKey(keyFile, goodKey, 0604);
    } else if (entry == "damaged") {
        writeKey(keyFile, "short", 0600);
    } else if (entry == "fifo") {
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    } else if (entry == "folder") {
        ASSERT_TRUE(QDir().mkpath(keyFile));
    } else if (entry == "link") {
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
    }
    if (entry == "other-owner") {
        // Only root may give a file away. The number just has to differ from the user the tests
        // run as.
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0) << "the tests run as root";
    }
    const std::string before = Describe(keyFile);
    const std::string elsewhereBefore = Describe(elsewhere);

    testsupport::TWatchdog watchdog;
    QString error;
    // In the missing and damaged cases this call already makes the new key, and the sealing after
    // it finds a good one.
    const QByteArray key = GetPasswordKeyBytes(true, error);
    QString text;
    const bool sealed = TryProtectPassword(QStringLiteral("pw"), text, error);
    EXPECT_EQ(sealed, c.used) << error.toStdString();
    EXPECT_EQ(!key.isEmpty(), c.used);
    if (c.used) {
        Restart();
        EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw"));
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 32);
        if (entry == "key") {
            EXPECT_EQ(Describe(keyFile), before) << "a good key is kept";
        }
        EXPECT_TRUE(PasswordKeyFileRefusal().isEmpty());
    } else {
        EXPECT_TRUE(text.isEmpty());
        EXPECT_TRUE(error.contains(keyFile)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reasonPart))) << error.toStdString();
        EXPECT_EQ(PasswordKeyFileRefusal(), error);
        // A refused key file is never replaced: the operator decides what becomes of it.
        EXPECT_EQ(Describe(keyFile), before);
        // Sealing returns an empty text here, and opening an empty text returns an empty password.
        EXPECT_TRUE(UnprotectPassword(ProtectPassword(QStringLiteral("other"))).isEmpty());
    }
    // Catches a new key written through the link into its target.
    EXPECT_EQ(Describe(elsewhere), elsewhereBefore);
    // No temporary file is left beside it.
    for (const QString &name :
         QDir(QFileInfo(keyFile).absolutePath())
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        EXPECT_EQ(name, QFileInfo(keyFile).fileName());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SettingsPasswordsKeyFile,
    ::testing::Values(KeyFileCase{"PrivateKey", "key", true, nullptr},
                      KeyFileCase{"Missing", "missing", true, nullptr},
                      KeyFileCase{"Damaged", "damaged", true, nullptr},
                      KeyFileCase{"Fifo", "fifo", false, "is not a regular file"},
                      KeyFileCase{"Folder", "folder", false, "is not a regular file"},
                      KeyFileCase{"LinkToAKeyElsewhere", "link", false, "symbolic link"},
                      KeyFileCase{"AnotherUsersKey", "other-owner", false, "belongs to another user"},
                      KeyFileCase{"GroupMayRead", "group", false, "other users may access it (mode 0640)"},
                      KeyFileCase{"OthersMayRead", "other", false, "other users may access it (mode 0604)"}),
    [](const ::testing::TestParamInfo<KeyFileCase> &info) { return std::string(info.param.name); });

// The key's bytes stay the same and only the mode changes. Opening works again right after the
// mode is put back, without a restart, so an earlier refusal does not stick.
TEST_F(SettingsPasswords, AKeyFileOpenToOthersOpensNoStoredPassword)
{
    const QString text = ProtectPassword(QStringLiteral("pw"));
    ASSERT_FALSE(text.isEmpty());
    Restart();
    ASSERT_EQ(::chmod(QFile::encodeName(PasswordKeyFileName()).constData(), 0644), 0);
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
    EXPECT_TRUE(PasswordKeyFileRefusal().contains(QStringLiteral("mode 0644")));
    ASSERT_EQ(::chmod(QFile::encodeName(PasswordKeyFileName()).constData(), 0600), 0);
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw")) << "the key itself was left alone";
}

// Programs started together that all find the key damaged agree on one new key: every password any of them
// sealed opens afterwards.
TEST_F(SettingsPasswords, ProgramsReplacingADamagedKeyAtOnceAllUseOneKey)
{
    const QString keyFile = PasswordKeyFileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).absolutePath()));
    {
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("damaged");
    }
    // Private rights make the file one that may be replaced; with wider ones the programs would
    // refuse it.
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), 0600), 0);
    // The file UseMachine wrote in SetUp. The name has to match the one built there, so that the
    // helpers and this process seal and open with the same machine id.
    const QString machineId = FDir.filePath(QStringLiteral("machine-id-0123456789abcdef0123456789abcdef"));
    // 16 programs with 40 passwords each give the 640 lines expected below.
    constexpr int programs = 16;
    constexpr int passwords = 40;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < programs; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(ZAD_KEY_RACE_HELPER),
                       {QFileInfo(keyFile).absolutePath(), machineId, QString::number(passwords),
                        QStringLiteral("p%1").arg(i)});
        ASSERT_TRUE(process->waitForStarted()) << process->errorString().toStdString();
        running.push_back(std::move(process));
    }
    // All of them are waiting now; they start sealing together.
    for (auto &process : running)
        process->write("go\n");
    QStringList sealed;
    for (auto &process : running) {
        process->closeWriteChannel();
        ASSERT_TRUE(process->waitForFinished(120000)) << "a program never ended";
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        // A line holds the password, a tab and its sealed text.
        sealed << QString::fromUtf8(process->readAllStandardOutput())
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ASSERT_EQ(sealed.size(), programs * passwords);
    Restart();
    int unreadable = 0;
    for (const QString &line : sealed) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        ASSERT_EQ(parts.size(), 2);
        // Counted instead of stopping at the first, so the total shows the extent: a program that
        // sealed with a key of its own would add up to 40.
        if (UnprotectPassword(parts.at(1)) != parts.at(0))
            ++unreadable;
    }
    EXPECT_EQ(unreadable, 0) << "of " << sealed.size() << " sealed passwords";
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
}

// The id is the one SetUp gave the machine. Its 32 digits make 16 bytes in the order in which they
// are written, unlike the GUID structure of Windows, which stores its first three fields with the
// lowest byte first.
TEST_F(SettingsPasswords, TheMachineGuidBytesAreItsHexadecimalDigitsInPairs)
{
    const QString guid = MachineGuidFromMachineId("0123456789abcdef0123456789abcdef");
    const QByteArray bytes = GetMachineGuidBytes();
    EXPECT_EQ(bytes.size(), 16);
    EXPECT_EQ(QString::fromLatin1(bytes.toHex()), QString(guid).remove(QLatin1Char('-')));
}

} // namespace
