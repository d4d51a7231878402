// The rules of the signature and key-saving dialogs without windows: the password rules and their hint, the
// checks before signing, and what importing key files gives.

#include "RunAsNobody.h"
#include "SaveKeyDlgLogic.h"
#include "SignatureDlgLogic.h"
#include "TestPaths.h"
#include "signature/ScKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <unistd.h>

namespace {

// One password with the message of the first rule it breaks. Name becomes part of the test's name,
// so it may hold only letters, digits and underscores and must be unique in the list.
struct TPasswordCase
{
    const char *Name;
    QString Password;
    const char *Error; // nullptr: accepted
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TPasswordCase. Without it a failing case would be printed as the bytes of the struct.
void PrintTo(const TPasswordCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class KeyPasswordRules : public ::testing::TestWithParam<TPasswordCase>
{
};

TEST_P(KeyPasswordRules, FirstBrokenRuleWins)
{
    const TPasswordCase &c = GetParam();
    // Starting from a leftover text shows that an accepted password clears the error and does not
    // just leave it alone.
    QString error = QStringLiteral("stale");
    const bool ok = CheckKeyPassword(c.Password, error);
    if (!c.Error) {
        EXPECT_TRUE(ok) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, QString::fromLatin1(c.Error));
    }
}

// Where a password breaks several rules, the expected message shows their order. "OnlyBlanks" is
// reported as missing and not as having blanks at its ends, and "NonAsciiBeforeClasses" has no
// uppercase letter but is refused for its accented one. The literal of "ControlInside" is split
// because \x takes all the hex digits that follow, and would swallow the d, e and f after 01.
INSTANTIATE_TEST_SUITE_P(
    SaveKeyDlg, KeyPasswordRules,
    ::testing::Values(
        TPasswordCase{"NineMixed", QStringLiteral("Abcdefg1!"), nullptr},
        TPasswordCase{"BlankIsTheSpecialCharacter", QStringLiteral("Abc def1g"), nullptr},
        TPasswordCase{"Empty", QString(), "Password is not specified"},
        TPasswordCase{"OnlyBlanks", QStringLiteral(" \t "), "Password is not specified"},
        TPasswordCase{"LeadingBlank", QStringLiteral(" Abcdefg1!"),
                      "The password cannot have white characters at the beginning or at the end"},
        TPasswordCase{"TrailingTab", QStringLiteral("Abcdefg1!\t"),
                      "The password cannot have white characters at the beginning or at the end"},
        TPasswordCase{"Seven", QStringLiteral("Abcde1!"), "Minimum password length is 8 characters"},
        TPasswordCase{"NonAsciiBeforeClasses", QStringLiteral("abcdefg\u00e91"),
                      "Only basic ASCII characters are allowed"},
        TPasswordCase{"ControlInside",
                      QStringLiteral("Abc\x01"
                                     "defg1!"),
                      "Only basic ASCII characters are allowed"},
        TPasswordCase{"LowerOnly", QStringLiteral("abcdefg1!"),
                      "The password must contain at least one uppercase letter"},
        TPasswordCase{"UpperOnly", QStringLiteral("ABCDEFG1!"),
                      "The password must contain at least one lowercase letter"},
        TPasswordCase{"NoDigit", QStringLiteral("Abcdefgh!"),
                      "The password must contain at least one number"},
        TPasswordCase{"LettersAndDigit", QStringLiteral("Abcdefgh1"),
                      "The password must contain at least one character other than a letter or number"}),
    [](const ::testing::TestParamInfo<TPasswordCase> &AInfo) { return std::string(AInfo.param.Name); });

// An empty text breaks neither the ASCII rule nor the rule about its ends, but it is not credited
// with them either. Only the opening colour codes of these two are left out; the closing \c0 after
// each stays in the text.
TEST(SaveKeyDlg, EmptyPasswordHintLeavesTheLastTwoRulesUncolouredAndTheRestRed)
{
    EXPECT_EQ(
        BuildKeyPasswordHint(QString()),
        QStringLiteral("\\c1\\b1Key password\\b0\\c0  (must be \\c1at least 8 characters long\\c0 and "
                       "contain \\c1uppercase\\c0 and \\c1lowercase\\c0 letters, \\c1numbers\\c0, "
                       "\\c1special\\c0 characters, only in the basic ASCII\\c0 range, no spaces at the "
                       "beginning and end\\c0)"));
}

TEST(SaveKeyDlg, HintColoursEachRuleAndTheHeadingByTheVerdict)
{
    EXPECT_EQ(
        BuildKeyPasswordHint(QStringLiteral("Abcdefg1!")),
        QStringLiteral("\\c2\\b1Key password\\b0\\c0  (must be \\c2at least 8 characters long\\c0 and "
                       "contain \\c2uppercase\\c0 and \\c2lowercase\\c0 letters, \\c2numbers\\c0, "
                       "\\c2special\\c0 characters, only in the \\c2basic ASCII\\c0 range, \\c2no spaces at "
                       "the beginning and end\\c0)"));
    // A leading blank is a special character, and still breaks the edge rule.
    const QString blank = BuildKeyPasswordHint(QStringLiteral(" Abcdefg1"));
    EXPECT_TRUE(blank.startsWith(QStringLiteral("\\c1\\b1Key password")));
    EXPECT_TRUE(blank.contains(QStringLiteral("\\c2special")));
    EXPECT_TRUE(blank.contains(QStringLiteral("\\c1no spaces")));
    // A letter outside ASCII counts as no class and breaks the ASCII rule.
    const QString accent = BuildKeyPasswordHint(QStringLiteral("Abcdefg1!\u00e9"));
    EXPECT_TRUE(accent.contains(QStringLiteral("\\c1basic ASCII")));
    // One broken rule is enough for the heading: "Abcdefg1!" alone gives \c2 above, and the added
    // letter turns it to \c1.
    EXPECT_TRUE(accent.startsWith(QStringLiteral("\\c1")));
    EXPECT_FALSE(KeyPasswordHintCaption().contains(QStringLiteral("\\c")));
}

TEST(SaveKeyDlg, ConfirmationLabelColour)
{
    // With no password yet the label keeps the neutral colour, although the two texts differ. The
    // comparison counts only once there is a password, and then one missing character is enough
    // for red.
    EXPECT_EQ(PassConfColor(QString(), QStringLiteral("x")), TPassConfColor::WindowText);
    EXPECT_EQ(PassConfColor(QStringLiteral("Ab1!Ab1!"), QStringLiteral("Ab1!Ab1")), TPassConfColor::Red);
    EXPECT_EQ(PassConfColor(QStringLiteral("Ab1!Ab1!"), QStringLiteral("Ab1!Ab1!")), TPassConfColor::Green);
}

TEST(SaveKeyDlg, SaveDialogsProposeTheOtherFileOfThePairThenTheKeysFolder)
{
    TSaveKeyDlgLogic logic;
    const QString app = QStringLiteral("/app/");
    // The argument is the last resort, used while neither a file of the pair nor KeysFolder is
    // known.
    EXPECT_EQ(logic.PublicKeyProposal(app).InitialDir, app);
    EXPECT_TRUE(logic.PublicKeyProposal(app).FileName.isEmpty());
    logic.KeysFolder = QStringLiteral("/keys");
    EXPECT_EQ(logic.PrivateKeyProposal(app).InitialDir, QStringLiteral("/keys"));
    // The proposal swaps the last extension only, so "op.v1.ppk" gives "op.v1.pub" and ".v1"
    // survives. The folder of the known file also goes before KeysFolder, which is still "/keys"
    // here.
    logic.PrivKeyFileName = QStringLiteral("/k/op.v1.ppk");
    EXPECT_EQ(logic.PublicKeyProposal(app).FileName, QStringLiteral("/k/op.v1.pub"));
    EXPECT_EQ(logic.PublicKeyProposal(app).InitialDir, QStringLiteral("/k"));
    EXPECT_EQ(logic.PrivateKeyProposal(app).FileName, QStringLiteral("/k/op.v1.ppk"));
    logic.PrivKeyFileName.clear();
    // Now only the public file is known, and its name has no extension. The dot in the folder
    // "/p.d" must not be taken for one: ".ppk" is added to "operator", and the path is not cut
    // after "/p".
    logic.PubKeyFileName = QStringLiteral("/p.d/operator");
    EXPECT_EQ(logic.PrivateKeyProposal(app).FileName, QStringLiteral("/p.d/operator.ppk"));
    EXPECT_EQ(logic.PrivateKeyProposal(app).InitialDir, QStringLiteral("/p.d"));
}

TEST(SaveKeyDlg, SavingRefusesWithoutAPrivateKeyOrWithAWeakPassword)
{
    TSaveKeyDlgLogic logic;
    QString error;
    QString info;
    // logic.Key is still unset here, so saving has to report the missing key as an error before it
    // uses the pointer.
    EXPECT_FALSE(logic.SavePublicKey(QStringLiteral("/tmp/x.pub"), QString(), info, error));
    EXPECT_EQ(error, QString::fromLatin1(SKeyNotLoaded));
    TScKey publicOnly;
    QString comment;
    QFile pub(testsupport::DataFile(QStringLiteral("signature/rsa_openssh.pub")));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    // A public line imports without error and gives a key with no private half. CheckKey has to
    // tell that apart from no key at all, with a message of its own.
    ASSERT_TRUE(publicOnly.ImportFrom(pub.readAll(), QString(), comment, error)) << error.toStdString();
    logic.Key = &publicOnly;
    EXPECT_FALSE(logic.CheckKey(error));
    EXPECT_EQ(error, QStringLiteral("Key not \"private key\""));

    TScKey key;
    ASSERT_TRUE(key.Generate(1024, error));
    logic.Key = &key;
    // Both texts meet the password rules and differ in the last character only, so nothing but the
    // comparison can refuse them.
    EXPECT_FALSE(logic.CheckPrivateKeyInput(QStringLiteral("Abcdefg1!"), QStringLiteral("Abcdefg1?"), error));
    EXPECT_EQ(error, QString::fromLatin1(TSaveKeyDlgLogic::SPasswordDiffers));
    // The rules hold also when the file dialog is skipped: no key is ever written without a password.
    QTemporaryDir dir;
    EXPECT_FALSE(
        logic.SavePrivateKey(dir.filePath(QStringLiteral("k.ppk")), QString(), QString(), info, error));
    EXPECT_EQ(error, QStringLiteral("Password is not specified"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("k.ppk"))));
}

// A key file that cannot be written says why, after the documented text, and nothing is left on disk. A
// read-only folder stops only an ordinary user: as root that case runs in a child that becomes "nobody".
TEST(SaveKeyDlg, AFailedSaveSaysWhy)
{
    TScKey key;
    QString error;
    ASSERT_TRUE(key.Generate(1024, error)) << error.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir creates its folder for the owner alone. The execute bits for group and others
    // let the child running as "nobody" pass through to the read-only folder; without them the
    // write would be denied here, and the case would pass without testing that folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));
    // An ordinary file that the second case uses as a folder, so the path of the key becomes
    // "a-file/k.pub" or "a-file/k.ppk".
    const QString aFile = dir.filePath(QStringLiteral("a-file"));
    QFile plain(aFile);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
    struct TCase
    {
        const char *Name;
        QString Folder;
        const char *Reason;
        bool AsNobody;
    };
    const TCase cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("missing")), "No such file or directory", false},
        {"a file in the folder's place", aFile, "Not a directory", false},
        {"read-only folder", readOnly, "Permission denied", true},
    };
    for (const TCase &c : cases) {
        for (const bool isPublic : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (isPublic ? ", public key" : ", private key"));
            const QString file = c.Folder + (isPublic ? QStringLiteral("/k.pub") : QStringLiteral("/k.ppk"));
            // The message names the file first and gives the system's text for the failure on the
            // next line, so each case can be told apart by its last line.
            const QString expected = QStringLiteral("Write file \"") + file + QStringLiteral("\" fail\r\n") +
                                     QString::fromLatin1(c.Reason);
            // Each call builds its own logic, so no file name or folder is carried over from an
            // earlier case. The same lambda serves the direct call and the child process.
            const auto save = [&](QString &AError) {
                TSaveKeyDlgLogic logic;
                logic.Key = &key;
                QString info;
                return isPublic
                           ? logic.SavePublicKey(file, QString(), info, AError)
                           : logic.SavePrivateKey(file, QStringLiteral("Abcdefg1!"), QString(), info, AError);
            };
            if (c.AsNobody && geteuid() == 0) {
                // A failed assertion in the child would not reach the test running in the parent,
                // so the child reports by number: 0 means refused with the expected text, 12 and
                // 13 are its own two failures, and 10 and 11 mean that the change of user did not
                // work.
                const int result = testsupport::RunAsNobody([&] {
                    QString childError;
                    if (save(childError))
                        return 12;
                    return childError == expected ? 0 : 13;
                });
                EXPECT_EQ(result, 0)
                    << "10: could not become nobody, 11: still root, 12: the key was written, "
                       "13: another message";
            } else {
                QString saveError;
                EXPECT_FALSE(save(saveError));
                EXPECT_EQ(saveError, expected);
            }
            // Checked after both branches, so it also covers a file that the child process would
            // have left.
            EXPECT_FALSE(QFile::exists(file));
        }
    }
    // Hidden and System are included so that a leftover temporary file under another name, such as
    // one starting with a dot, would be noticed as well as the key file itself.
    EXPECT_TRUE(
        QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// Starts each of its tests from a state in which CheckSign succeeds: a private key, its KeyID and
// a file name. The tests then take these conditions away.
class SignatureDlgChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        Logic.Key = std::make_unique<TScKey>();
        ASSERT_TRUE(Logic.Key->Generate(1024, error)) << error.toStdString();
        Logic.ComputeKeyID();
        // Only the name counts for these checks; the test creates no file there.
        Logic.PrivKeyFileName = QStringLiteral("/keys/op.ppk");
    }

    // Folds the result and the error text of CheckSign into one string, "OK" or the message, so
    // that one comparison covers both. The save flag is handed on only to callers that ask for it.
    QString CheckSign(bool *ANeedSave = nullptr)
    {
        QString error;
        bool needSave = false;
        const bool ok = Logic.CheckSign(error, needSave);
        if (ANeedSave)
            *ANeedSave = needSave;
        return ok ? QStringLiteral("OK") : error;
    }

    TSignatureDlgLogic Logic;
};

// The broken conditions pile up and none is repaired, so each new message shows that its check
// runs before the one seen last. Read backwards this gives the order: key loaded, KeyID set, not
// yet signed by this key, private key saved.
TEST_F(SignatureDlgChecks, SignChecksRunInTheirOrder)
{
    EXPECT_EQ(CheckSign(), QStringLiteral("OK"));
    bool needSave = false;
    Logic.PrivKeyFileName.clear();
    EXPECT_EQ(CheckSign(&needSave), QString::fromLatin1(TSignatureDlgLogic::SPrivateKeyNotSaved));
    EXPECT_TRUE(needSave);

    TDescriptorSignature signature;
    signature.ID = Logic.KeyID.toUpper().toLatin1();
    Logic.ExistingSignatures.push_back(signature);
    EXPECT_EQ(CheckSign(&needSave), QString::fromLatin1(TSignatureDlgLogic::SAlreadySigned));
    // The file name is still missing at this point, yet saving is not asked for: a key that has
    // already signed is refused before the question of saving comes up.
    EXPECT_FALSE(needSave);

    Logic.KeyID.clear();
    EXPECT_EQ(CheckSign(), QString::fromLatin1(TSignatureDlgLogic::SKeyIDNotInitialized));
    Logic.DropKey();
    EXPECT_EQ(CheckSign(), QString::fromLatin1(SKeyNotLoaded));
}

TEST_F(SignatureDlgChecks, KeyInformationListsFileCommentFingerprintAlgorithmAndID)
{
    Logic.KeyComment = QStringLiteral("operator");
    QStringList texts;
    for (const TKeyInfoLine &line : Logic.KeyInfoLines())
        texts << line.Text;
    // An empty line separates the groups, each a heading followed by its value. The key is new on
    // each run, so the fingerprint and KeyID are taken from Logic and not written out here.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Private Key File:"), QStringLiteral("/keys/op.ppk"),
                                  QString(), QStringLiteral("Comment:"), QStringLiteral("operator"),
                                  QString(), QStringLiteral("Fingerprint MD5:"), Logic.Key->FingerprintMD5(),
                                  QString(), QStringLiteral("Algorithm:"), QStringLiteral("RSA 1024 bit"),
                                  QString(), QStringLiteral("KeyID:"), Logic.KeyID}));
    const QList<TKeyInfoLine> lines = Logic.KeyInfoLines();
    EXPECT_EQ(lines[0].Attr.Style, int(TRichEditFontAttr::fsBold));
    EXPECT_EQ(lines[0].Attr.Color, 0x003399u);
    EXPECT_EQ(lines[1].Attr.Color, 0x000000u);

    // Without a key a single line replaces all the groups, so nothing of the former file name or
    // comment is shown any more.
    Logic.DropKey();
    const QList<TKeyInfoLine> none = Logic.KeyInfoLines();
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].Text, QStringLiteral("Key not loaded / created"));
    EXPECT_EQ(none[0].Attr.Color, 0xFF0000u);
}

// A file that cannot be opened gives an empty array and no failure of its own, so a test has to
// check the bytes or assert that their import succeeds.
QByteArray Fixture(const char *AName)
{
    QFile file(testsupport::DataFile(QStringLiteral("signature/") + QLatin1String(AName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SignatureDlg, ImportSaysWrongPasswordAlikeForEveryProtectedFormatAndKeepsOtherReasons)
{
    TSignatureDlgLogic logic;
    QString error;
    const QByteArray ppk = Fixture("putty_v2_encrypted.ppk");
    ASSERT_FALSE(ppk.isEmpty());
    // No password and a wrong one have to give the same message, since both only mean that the
    // file could not be decrypted.
    EXPECT_FALSE(logic.ImportKeyFromBytes(ppk, QString(), error));
    EXPECT_EQ(error, QString::fromLatin1(TSignatureDlgLogic::SInvalidPassword));
    EXPECT_FALSE(logic.ImportKeyFromBytes(ppk, QStringLiteral("Wrong-Pass1"), error));
    EXPECT_EQ(error, QString::fromLatin1(TSignatureDlgLogic::SInvalidPassword));
    // A failed import leaves a key object in place, only not a ready one, which is why it can be
    // dereferenced here.
    EXPECT_FALSE(logic.Key->Ready());
    ASSERT_TRUE(logic.ImportKeyFromBytes(ppk, QStringLiteral("Fixture-Pass1"), error)) << error.toStdString();
    // Loading takes two steps: the import reads the bytes, and FinishLoad then takes the file name
    // and decides whether the key will do. The name need not exist on disk, because the bytes have
    // already been read.
    EXPECT_TRUE(logic.FinishLoad(QStringLiteral("/k/a.ppk"), error));
    EXPECT_TRUE(logic.KeyUsable());
    // KeyID is a SHA-256 value in hex: 32 bytes at two digits each make 64 characters.
    EXPECT_EQ(logic.KeyID.size(), 64);

    // The logic still holds the good key from the step before. A failed import has to drop it
    // together with its KeyID, or the old key could be used as if it came from the new file.
    EXPECT_FALSE(logic.ImportKeyFromBytes("not a key at all", QString(), error));
    EXPECT_EQ(error, QStringLiteral("Unknown key file format"));
    EXPECT_FALSE(logic.KeyUsable());
    EXPECT_TRUE(logic.KeyID.isEmpty());
}

TEST(SignatureDlg, APublicKeyFileImportsButLeavesNoUsableKey)
{
    TSignatureDlgLogic logic;
    QString error;
    // The import accepts a key with no private half, so its success alone does not mean that the
    // key can sign. That demand is made by FinishLoad.
    ASSERT_TRUE(logic.ImportKeyFromBytes(Fixture("rsa_openssh.pub"), QString(), error))
        << error.toStdString();
    EXPECT_FALSE(logic.FinishLoad(QStringLiteral("/k/a.pub"), error));
    EXPECT_EQ(error, QString::fromLatin1(TSignatureDlgLogic::SNotPrivateKey));
    EXPECT_FALSE(logic.KeyUsable());
    // The name given to FinishLoad is kept only for a private key. If it were stored here, the
    // checks before signing would take a key that cannot sign for a saved one.
    EXPECT_TRUE(logic.PrivKeyFileName.isEmpty());
}

} // namespace
