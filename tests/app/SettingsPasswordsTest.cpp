#include "SettingsPasswords.h"

#include "EscapeUtils.h"
#include "QtPrinters.h"
#include "registry/MachineId.h"
#include "registry/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test runs as a user of its own (its own configuration folder) on a machine of its own.
class SettingsPasswords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        UseUser(QStringLiteral("alice"));
        UseMachine("0123456789abcdef0123456789abcdef");
        ClearPasswordPool();
    }

    void TearDown() override
    {
        ClearPasswordPool();
        SetMachineIdFiles({});
        regstore::ResetStore();
        qputenv("XDG_CONFIG_HOME", FOldConfigHome);
    }

    void UseUser(const QString &Name)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(Name + QStringLiteral("/config"))));
    }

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

    void UseMachineWithoutId()
    {
        SetMachineIdFiles({FDir.filePath(QStringLiteral("no-such-file"))});
        regstore::ResetStore();
    }

    // The program ends and starts again: what it remembered is gone.
    static void Restart() { ClearPasswordPool(); }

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

    QTemporaryDir FDir;
    QByteArray FOldConfigHome;
};

TEST_F(SettingsPasswords, TheAlphabetHasSixteenEntriesOfDistinctPlainCharacters)
{
    QSet<QChar> seen;
    int count = 0;
    for (const QString &entry : ProtectionAlphabet()) {
        EXPECT_FALSE(entry.isEmpty());
        for (const QChar ch : entry) {
            EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128) << ch.toLatin1();
            // The field escape must leave every character as it is.
            EXPECT_EQ(EscapeSpecialChars(QString(ch)), QString(ch));
            seen.insert(ch);
            ++count;
        }
    }
    EXPECT_EQ(seen.size(), count);
}

class SettingsPasswordsRoundTrip : public SettingsPasswords,
                                   public ::testing::WithParamInterface<const char *>
{
};

TEST_P(SettingsPasswordsRoundTrip, AProtectedPasswordComesBackInTheNextRun)
{
    const QString password = QString::fromUtf8(GetParam());
    const QString text = ProtectPassword(password);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.size() % 2, 0);
    EXPECT_TRUE(InAlphabet(text));
    if (password.size() > 3) {
        EXPECT_FALSE(text.contains(password));
    }
    Restart();
    EXPECT_TRUE(UnprotectPassword(text) == password);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, SettingsPasswordsRoundTrip,
    ::testing::Values("p", "s3cret-pass", "with;semicolons;", "line\r\nbreak and #23",
                      " blanks at both ends ", "ünïcødé ✓",
                      "a rather long pass phrase that goes on and on and on and on and on "
                      "and on and on and on and on and on and on and on and on and on"));

TEST_F(SettingsPasswords, EmptyStaysEmptyBothWays)
{
    EXPECT_TRUE(ProtectPassword(QString()).isEmpty());
    EXPECT_TRUE(UnprotectPassword(QString()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PasswordKeyFileName())) << "no key is made for nothing";
}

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
    EXPECT_EQ(UnprotectPassword(second), QStringLiteral("pw"));
    EXPECT_EQ(ProtectPassword(QStringLiteral("pw")), first) << "the first text read stays the one written";
}

TEST_F(SettingsPasswords, ADamagedTextGivesAnEmptyPassword)
{
    const QString text = ProtectPassword(QStringLiteral("s3cret-pass"));
    Restart();
    const THexAlphabet &alphabet = ProtectionAlphabet();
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
        damaged[i] = alphabet[(digitOf(text.at(i)) + 1) % 16].at(0);
        EXPECT_TRUE(UnprotectPassword(damaged).isEmpty()) << "position " << i;
    }
    EXPECT_TRUE(UnprotectPassword(text.left(text.size() - 1)).isEmpty()) << "odd length";
    EXPECT_TRUE(UnprotectPassword(text.left(text.size() - 2)).isEmpty()) << "cut short";
    EXPECT_TRUE(UnprotectPassword(text.left(40)).isEmpty());
    QString foreign = text;
    foreign[3] = QLatin1Char('#');
    EXPECT_TRUE(UnprotectPassword(foreign).isEmpty()) << "a character outside the alphabet";
    EXPECT_TRUE(UnprotectPassword(QStringLiteral("plain text")).isEmpty());
    // Another character for the same digit is the same byte.
    QString same = text;
    const int digit = digitOf(text.at(10));
    same[10] = alphabet[digit].at(alphabet[digit].indexOf(text.at(10)) == 0 ? 1 : 0);
    EXPECT_EQ(UnprotectPassword(same), QStringLiteral("s3cret-pass"));
}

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

TEST_F(SettingsPasswords, AMachineWithoutIdStillSealsForTheUser)
{
    UseMachineWithoutId();
    EXPECT_TRUE(GetMachineGuidBytes().isEmpty());
    const QString text = ProtectPassword(QStringLiteral("pw"));
    Restart();
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw"));
    Restart();
    UseMachine("0123456789abcdef0123456789abcdef");
    EXPECT_TRUE(UnprotectPassword(text).isEmpty());
}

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
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("short");
    }
    Restart();
    EXPECT_TRUE(GetPasswordKeyBytes(false).isEmpty());
    const QString text = ProtectPassword(QStringLiteral("pw"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    EXPECT_EQ(QFile(keyFile).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    Restart();
    EXPECT_EQ(UnprotectPassword(text), QStringLiteral("pw"));
}

TEST_F(SettingsPasswords, WithoutAPlaceForTheKeyNothingIsSealed)
{
    // The configuration folder cannot be made: a file stands where it should be.
    const QString blocked = FDir.filePath(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocked));
    EXPECT_TRUE(ProtectPassword(QStringLiteral("pw")).isEmpty());
}

TEST_F(SettingsPasswords, TheMachineGuidBytesAreItsHexadecimalDigitsInPairs)
{
    const QString guid = MachineGuidFromMachineId("0123456789abcdef0123456789abcdef");
    const QByteArray bytes = GetMachineGuidBytes();
    EXPECT_EQ(bytes.size(), 16);
    EXPECT_EQ(QString::fromLatin1(bytes.toHex()), QString(guid).remove(QLatin1Char('-')));
}

} // namespace
