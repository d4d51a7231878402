/*
 * Tests TRegistry64 and the registry store behind it, which is process-wide state that the
 * fixtures reset around each test. The machine key holds a MachineGuid derived from a machine-id
 * file, so the list of such files is set before ResetStore seeds the store again. Registry64
 * provides that clean store, and Registry64Values adds an open scratch key for the value tests.
 * Typed writers and PutRaw put data in; the Read methods raise on a wrong type, while the
 * CheckAndGet methods return false. Simulated WOW64 mode switches between the 64-bit and 32-bit
 * views.
 */
#include "registry/Registry64.h"
#include "QtPrinters.h"
#include "registry/MachineId.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace regstore;

namespace {

const QString CryptographyKey = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography");
// Ends with a newline, as such a file does on disk. The derivation has to ignore it.
const QByteArray SampleMachineId = "3f1c0a7e9b2d4c6e8a0b1c2d3e4f5a6b\n";

// Every test starts from a freshly seeded registry of a native 64-bit process whose machine id is ours.
class Registry64 : public ::testing::Test
{
protected:
    // The file is written and registered before ResetStore, so that the seeded MachineGuid comes
    // from this id and not from that of the host.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        WriteFile(QStringLiteral("machine-id"), SampleMachineId);
        SetMachineIdFiles({FDir.filePath(QStringLiteral("machine-id"))});
        SetSimulatedWow64(false);
        ResetStore();
    }

    // The WOW64 switch and the file list are global and would leak into the next test. The list is
    // also cleared because its file disappears together with FDir.
    void TearDown() override
    {
        SetSimulatedWow64(false);
        SetMachineIdFiles({});
        ResetStore();
    }

    // The file object closes at the end of the function, which flushes the data before a test lets
    // the registry read it.
    void WriteFile(const QString &Name, const QByteArray &Data)
    {
        QFile file(FDir.filePath(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Data);
    }

    // Returns a marker text for each way of failing, so a comparison shows whether the key or the
    // value was missing. "untouched" would reveal a reader that reports success without setting
    // the text.
    static QString ReadGuid(TRegistry64 &Reg)
    {
        QString guid = QStringLiteral("untouched");
        Reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!Reg.OpenKeyReadOnly(CryptographyKey))
            return QStringLiteral("<no key>");
        if (!Reg.CheckAndGetStr(QStringLiteral("MachineGuid"), guid))
            guid = QStringLiteral("<no value>");
        // Closed again so that the same object can be passed in a second time and opens the key
        // afresh, for example after a change of view.
        Reg.CloseKey();
        return guid;
    }

    // Removed with its contents when the fixture is destroyed, which happens after TearDown.
    QTemporaryDir FDir;
};

// A scratch key of the current user with a few values.
class Registry64Values : public Registry64
{
protected:
    // The base setup runs first because it resets the store; a key opened earlier would belong to
    // the old contents.
    void SetUp() override
    {
        Registry64::SetUp();
        // The second argument asks for the key to be created, since the fresh store does not have
        // it.
        ASSERT_TRUE(FReg.OpenKey(QStringLiteral("Software\\Test"), true));
    }

    // Stores bytes under a type of the test's choice. The typed writers could not produce a
    // REG_DWORD of two bytes or a text without its terminator.
    void PutRaw(const QString &Name, DWORD Type, const QByteArray &Data)
    {
        ASSERT_EQ(RegSetValueEx(FReg.CurrentKey(), Name, Type, Data), ERROR_SUCCESS);
    }

    // Gives the text as two bytes per UTF-16 unit in host byte order. Terminated adds a two-byte
    // zero; leaving it out imitates a value written without one.
    static QByteArray Utf16(const QString &Text, bool Terminated = true)
    {
        QByteArray data(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
        if (Terminated)
            data.append(2, '\0');
        return data;
    }

    TRegistry64 FReg;
};

// The GUID must be a keyed hash of the machine id, so that the id itself cannot be read from the
// registry.
TEST_F(Registry64, MachineGuidIsTheApplicationsHmacOfTheMachineIdNeverTheIdItself)
{
    TRegistry64 reg(true);
    const QString guid = ReadGuid(reg);
    // Python's hmac computes the same derivation independently.
    QProcess py;
    // The id is passed as an argument without its newline. The script takes the first 32 hex
    // digits of the HMAC-SHA256 and groups them 8-4-4-4-12 as a GUID.
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import hmac,hashlib,sys\n"
                             "h=hmac.new(b'ZADovuDaruzavArorare/machine-guid/1',sys.argv[1].encode(),"
                             "hashlib.sha256).hexdigest()[:32]\n"
                             "print('-'.join([h[:8],h[8:12],h[12:16],h[16:20],h[20:]]))"),
              QString::fromLatin1(SampleMachineId.trimmed())});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0);
    EXPECT_EQ(guid, QString::fromLatin1(py.readAllStandardOutput().trimmed()));
    // The hyphens are removed first, because they could split a run of eight digits copied from
    // the id and so hide it.
    EXPECT_FALSE(QString(guid)
                     .remove(QLatin1Char('-'))
                     .contains(QString::fromLatin1(SampleMachineId.trimmed().left(8))));
}

// Describes the contents of two candidate files and which of them must supply the GUID.
struct MachineIdCase
{
    const char *name;
    const char *first;  // nullptr: the file is missing
    const char *second; // nullptr: the file is missing
    bool fromSecond;    // else no GUID at all when fromFirst is false too
    // Checked before fromSecond, so it decides when both files are usable.
    bool fromFirst;
};

void PrintTo(const MachineIdCase &c, std::ostream *os)
{
    *os << c.name;
}

// Registry64 already derives from the GoogleTest base class. WithParamInterface adds just the
// parameter, where TestWithParam would bring in that base a second time.
class MachineIdFiles : public Registry64, public ::testing::WithParamInterface<MachineIdCase>
{
};

TEST_P(MachineIdFiles, TheFirstFileWithAMachineIdWins)
{
    const MachineIdCase &c = GetParam();
    const QString first = FDir.filePath(QStringLiteral("first"));
    const QString second = FDir.filePath(QStringLiteral("second"));
    // A null pointer means that no file is written, although its path still goes into the list. An
    // empty string creates an empty file, which is a different case.
    if (c.first)
        WriteFile(QStringLiteral("first"), c.first);
    if (c.second)
        WriteFile(QStringLiteral("second"), c.second);
    SetMachineIdFiles({first, second});
    // SetUp has already seeded the store from the sample id, so it must be seeded again from the
    // new list.
    ResetStore();
    TRegistry64 reg(true);
    const QString guid = ReadGuid(reg);
    if (c.fromFirst)
        EXPECT_EQ(guid, MachineGuidFromMachineId(c.first));
    else if (c.fromSecond)
        EXPECT_EQ(guid, MachineGuidFromMachineId(c.second));
    else
        EXPECT_EQ(guid, QStringLiteral("<no value>"));
}

// A file is passed over when it is missing, empty or does not hold a proper id. "uninitialized" is
// the marker systemd leaves in the file before an id has been assigned. In NoneUsable both texts
// fail the check, "0123" because it is too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineIdFiles,
    ::testing::Values(
        MachineIdCase{"BothPresent", "0123456789abcdef0123456789abcdef\n",
                      "ffffffffffffffffffffffffffffffff\n", false, true},
        MachineIdCase{"FirstMissing", nullptr, "ffffffffffffffffffffffffffffffff\n", true, false},
        MachineIdCase{"FirstUninitialized", "uninitialized\n", "ffffffffffffffffffffffffffffffff", true,
                      false},
        MachineIdCase{"FirstEmpty", "", "ffffffffffffffffffffffffffffffff", true, false},
        MachineIdCase{"UpperCaseIsTheSameId", "0123456789ABCDEF0123456789ABCDEF", nullptr, false, true},
        MachineIdCase{"NoneUsable", "not an id", "0123", false, false},
        MachineIdCase{"NoneThere", nullptr, nullptr, false, false}),
    [](const ::testing::TestParamInfo<MachineIdCase> &info) { return std::string(info.param.name); });

// The derivation checks its input itself and returns an empty text for anything but 32 hex digits.
TEST_F(Registry64, MachineIdTextsAreJudgedBeforeUse)
{
    // Surrounding blanks, line ends and letter case must not change the result, or the same
    // machine would get two GUIDs.
    EXPECT_EQ(MachineGuidFromMachineId("0123456789abcdef0123456789abcdef"),
              MachineGuidFromMachineId("  0123456789ABCDEF0123456789ABCDEF\r\n"));
    // 32 hex digits and four hyphens.
    EXPECT_EQ(MachineGuidFromMachineId("0123456789abcdef0123456789abcdef").size(), 36);
    EXPECT_NE(MachineGuidFromMachineId("0123456789abcdef0123456789abcdef"),
              MachineGuidFromMachineId("0123456789abcdef0123456789abcdee"));
    // The first text ends in "g", which is no hex digit, and the next has 33 digits.
    EXPECT_TRUE(MachineGuidFromMachineId("0123456789abcdef0123456789abcdeg").isEmpty());
    EXPECT_TRUE(MachineGuidFromMachineId("0123456789abcdef0123456789abcdef0").isEmpty());
}

// Ordinary users may read the machine key but not change it, and the object reports the access
// mask that succeeded.
TEST_F(Registry64, TheMachineKeyOpensOnlyReadOnlyAndKeepsTheMaskThatWorked)
{
    TRegistry64 reg(true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // OpenKey asks for write access as well, which is refused here even though the key exists. No
    // key is open afterwards.
    EXPECT_FALSE(reg.OpenKey(CryptographyKey, false));
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.LastErrorMsg(), QStringLiteral("Access is denied."));
    EXPECT_EQ(reg.CurrentKey(), HKEY(0));
    ASSERT_TRUE(reg.OpenKeyReadOnly(CryptographyKey));
    EXPECT_EQ(reg.Access(), KEY_READ);
    EXPECT_EQ(reg.CurrentPath(), CryptographyKey);
    // A successful call clears the error left by the refused one.
    EXPECT_EQ(reg.LastError(), ERROR_SUCCESS);
    EXPECT_TRUE(reg.LastErrorMsg().isEmpty());
    // The key was opened with KEY_READ, so a writer raises and does not fail silently.
    EXPECT_THROW(reg.WriteString(QStringLiteral("MachineGuid"), QStringLiteral("x")), ERegistryException);
}

TEST_F(Registry64, AKeyThatGrantsOnlyQueryOpensWithQueryAccess)
{
    // KEY_READ asks for more than this key now grants. OpenKeyReadOnly has to go on to a smaller
    // mask, and Access shows which one worked.
    ASSERT_TRUE(SetKeyGrantedAccess(HKEY_LOCAL_MACHINE, CryptographyKey, KEY_QUERY_VALUE));
    TRegistry64 reg(true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(CryptographyKey));
    EXPECT_EQ(reg.Access(), KEY_QUERY_VALUE);
    QString guid;
    EXPECT_TRUE(reg.CheckAndGetStr(QStringLiteral("MachineGuid"), guid));
    EXPECT_EQ(guid, MachineGuidFromMachineId(SampleMachineId));
    // The old entry proves that GetValueNames replaces the list and does not append to it.
    QStringList names{QStringLiteral("stale")};
    reg.GetValueNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("MachineGuid")});
}

// A failed open must not close or replace the current key. The name is relative, so it is looked
// up below SOFTWARE.
TEST_F(Registry64, AMissingKeyLeavesTheOpenKeyAsItWas)
{
    TRegistry64 reg(true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE")));
    const HKEY before = reg.CurrentKey();
    EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("NoSuchKey")));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.CurrentKey(), before);
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("SOFTWARE"));
}

// Outside WOW64 there is a single view. The constructor argument then has no effect: both objects
// report no view flag and find the same GUID.
TEST_F(Registry64, ANativeProcessUsesNoViewFlagAndSeesTheRedirectionNode)
{
    for (const bool x64 : {true, false}) {
        TRegistry64 reg(x64);
        // Despite its name this is false in a native 64-bit process. It turns true once WOW64 is
        // simulated.
        EXPECT_FALSE(TRegistry64::IsWin64());
        EXPECT_EQ(reg.X64Access(), 0u);
        EXPECT_FALSE(reg.IsX64());
        EXPECT_FALSE(reg.IsX32());
        EXPECT_EQ(ReadGuid(reg), MachineGuidFromMachineId(SampleMachineId));
    }
    TRegistry64 reg(true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE")));
    QStringList names;
    reg.GetKeyNames(names);
    // Wow6432Node is an ordinary subkey here, whereas key lists under WOW64 omit it.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Microsoft"), QStringLiteral("Wow6432Node")}));
}

// In the simulated mode the view flag decides which branch of the machine key an open reaches.
TEST_F(Registry64, UnderWow64OnlyThe64BitViewHoldsTheMachineGuid)
{
    SetSimulatedWow64(true);
    TRegistry64 reg64(true);
    EXPECT_TRUE(TRegistry64::IsWin64());
    EXPECT_EQ(reg64.X64Access(), KEY_WOW64_64KEY);
    EXPECT_TRUE(reg64.IsX64());
    EXPECT_EQ(ReadGuid(reg64), MachineGuidFromMachineId(SampleMachineId));
    // Access leaves out the view flag, which is reported separately by X64Access.
    EXPECT_EQ(reg64.Access(), KEY_READ);

    TRegistry64 reg32(false);
    EXPECT_EQ(reg32.X64Access(), KEY_WOW64_32KEY);
    EXPECT_TRUE(reg32.IsX32());
    // The Cryptography key exists in the 32-bit view too, but without the value; a missing key
    // would give the other marker.
    EXPECT_EQ(ReadGuid(reg32), QStringLiteral("<no value>"));
    // Switching the view applies to the next open, so the same object now finds the GUID.
    reg32.UseX64Registry();
    EXPECT_EQ(ReadGuid(reg32), MachineGuidFromMachineId(SampleMachineId));
}

TEST_F(Registry64, UnderWow64KeyListsLeaveOutTheRedirectionNode)
{
    SetSimulatedWow64(true);
    TRegistry64 reg(true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE")));
    QStringList names;
    TRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfoAndNames(info, names));
    // The count still includes the redirection node while the name list leaves it out. NumSubKeys
    // is therefore 2 for a list with one name and cannot serve as its length.
    EXPECT_EQ(info.NumSubKeys, 2);
    EXPECT_EQ(names, QStringList{QStringLiteral("Microsoft")});
    // The redirection node itself can still be opened by name.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Wow6432Node\\Microsoft")));
}

TEST_F(Registry64, KeyPathsAreRelativeToTheOpenKeyOrAbsoluteWithABackslash)
{
    TRegistry64 reg;
    // A default-constructed object starts at the current user's root with full access and lazy
    // writing.
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.RootKeyName(), QStringLiteral("HKEY_CURRENT_USER"));
    EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
    EXPECT_TRUE(reg.LazyWrite());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Vendor"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Vendor"));
    // Opened relative to Software\Vendor, so the path grows instead of starting again at the root.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Tool\\Options"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Vendor\\Tool\\Options"));
    reg.WriteInteger(QStringLiteral("Level"), 3);
    // The leading backslash starts at the root again. The stored path drops it but keeps the
    // caller's spelling, while the lookup ignores letter case.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\VENDOR"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("software\\VENDOR"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("tool\\options")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Vendor\\Tool")));
    // Options lies below Tool, and a relative name is not searched for in deeper levels.
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Options")));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Missing"), false));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), HKEY(0));
    EXPECT_TRUE(reg.CurrentPath().isEmpty());
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.RootKeyName(), QStringLiteral("HKEY_LOCAL_MACHINE"));
    // A root handle that is not one of the known ones has no name, but setting it is accepted.
    reg.SetRootKey(HKEY(12345));
    EXPECT_TRUE(reg.RootKeyName().isEmpty());
}

TEST_F(Registry64, CreateKeyRaisesWhereTheUserMayNotCreate)
{
    TRegistry64 reg;
    // Creates the missing parent keys along the path and, unlike OpenKey, leaves no key open.
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("Software\\New\\Deep")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\New\\Deep")));
    EXPECT_EQ(reg.CurrentKey(), HKEY(0));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    try {
        reg.CreateKey(QStringLiteral("SOFTWARE\\Vendor"));
        // Makes the test fail if CreateKey returns normally, since the check in the handler would
        // then be skipped.
        FAIL() << "no exception";
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Failed to create key SOFTWARE\\Vendor"));
    }
    // The error code remains available after the exception, which itself carries only the path.
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
}

// The tree has two levels so that a deletion limited to childless keys would fail. The Windows
// function RegDeleteKey has that limit.
TEST_F(Registry64, DeleteKeyRemovesTheWholeTree)
{
    TRegistry64 reg;
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Tree\\A\\A1")));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Tree\\A\\A2")));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Tree\\B")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), false));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Tree")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Tree")));
    // Deleting a subkey leaves the open parent key as it was.
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software"));
    QStringList names;
    reg.GetKeyNames(names);
    // Tree was the only subkey of Software in the fresh store, so nothing may be left in the list.
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Tree")));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry64, MoveKeyCopiesValuesAndSubkeysAndLeavesAnExistingTargetAlone)
{
    TRegistry64 reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Old"), true));
    // An empty name addresses the default value of the key, which has to be copied along with the
    // named ones.
    reg.WriteString(QString(), QStringLiteral("default"));
    reg.WriteInteger(QStringLiteral("One"), 1);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub\\Deeper"), true));
    reg.WriteString(QStringLiteral("Name"), QStringLiteral("deep"));
    // MoveKey takes paths relative to the open key. Closing it makes the paths below start at the
    // root.
    reg.CloseKey();

    // The last argument asks for the source to be deleted after copying.
    reg.MoveKey(QStringLiteral("Software\\Old"), QStringLiteral("Software\\New"), true);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Old")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\New"), false));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("One")), 1);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub\\Deeper"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("deep"));
    reg.CloseKey();

    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Other")));
    // The target exists, so nothing is moved and the source stays, although its deletion was
    // requested.
    reg.MoveKey(QStringLiteral("Software\\Other"), QStringLiteral("Software\\New"), true);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Other")));
    // With false the source is kept, which makes the call a copy of the whole tree.
    reg.MoveKey(QStringLiteral("Software\\New"), QStringLiteral("Software\\Copy"), false);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\New")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Copy\\Sub\\Deeper")));
}

// Writes one value with each typed writer, reads it back, and then checks the stored types, sizes
// and names.
TEST_F(Registry64Values, WrittenValuesReadBackWithTheirTypes)
{
    FReg.WriteString(QStringLiteral("S"), QStringLiteral("text ä"));
    FReg.WriteExpandString(QStringLiteral("E"), QStringLiteral("%HOME%\\x"));
    FReg.WriteInteger(QStringLiteral("I"), -5);
    // Lies outside the 32-bit range, so a value cut to a DWORD would read back differently.
    FReg.WriteInt64(QStringLiteral("L"), -5000000000LL);
    FReg.WriteBool(QStringLiteral("B"), true);
    FReg.WriteFloat(QStringLiteral("F"), 2.5);
    FReg.WriteCurrency(QStringLiteral("C"), 12345678);
    // The 250 milliseconds check that the stored day fraction is precise enough, because the
    // comparison below is exact.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    FReg.WriteDateTime(QStringLiteral("DT"), when);
    FReg.WriteDate(QStringLiteral("D"), when);
    FReg.WriteTime(QStringLiteral("T"), when);
    FReg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\x01\x02\x03", 3));

    // Written as "S" and read as "s": value names ignore letter case.
    EXPECT_EQ(FReg.ReadString(QStringLiteral("s")), QStringLiteral("text ä"));
    // ReadString returns the variable reference as stored and does not expand it.
    EXPECT_EQ(FReg.ReadString(QStringLiteral("E")), QStringLiteral("%HOME%\\x"));
    EXPECT_EQ(FReg.ReadInteger(QStringLiteral("I")), -5);
    EXPECT_EQ(FReg.ReadInt64(QStringLiteral("L")), -5000000000LL);
    EXPECT_TRUE(FReg.ReadBool(QStringLiteral("B")));
    EXPECT_EQ(FReg.ReadFloat(QStringLiteral("F")), 2.5);
    EXPECT_EQ(FReg.ReadCurrency(QStringLiteral("C")), 12345678);
    EXPECT_EQ(FReg.ReadDateTime(QStringLiteral("DT")), when);
    // WriteDate drops the time of day, so midnight comes back.
    EXPECT_EQ(FReg.ReadDate(QStringLiteral("D")), QDateTime(when.date(), QTime(0, 0)));
    // Only the time is compared, as WriteTime does not keep the date.
    EXPECT_EQ(FReg.ReadTime(QStringLiteral("T")).time(), when.time());
    std::array<char, 8> buffer{};
    // The buffer may be larger than the value; the result is the number of bytes stored.
    EXPECT_EQ(FReg.ReadBinaryData(QStringLiteral("Bin"), buffer), 3);
    EXPECT_EQ(QByteArray(buffer.data(), 3), QByteArray("\x01\x02\x03", 3));

    TRegDataInfo info;
    ASSERT_TRUE(FReg.GetDataInfo(QStringLiteral("S"), info));
    EXPECT_EQ(info.RegData, rdString);
    EXPECT_EQ(info.DataSize, 14); // six characters and the terminator, UTF-16
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("E")), rdExpandString);
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("I")), rdInteger);
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("L")), rdInt64);
    // Dates have no registry type of their own and are kept as binary data.
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("DT")), rdBinary);
    EXPECT_EQ(FReg.GetDataTypeRaw(QStringLiteral("L")), int(REG_QWORD));
    EXPECT_EQ(FReg.GetDataSize(QStringLiteral("Bin")), 3);
    // A missing value gives -1, which differs from the size 0 of an empty one.
    EXPECT_EQ(FReg.GetDataSize(QStringLiteral("Missing")), -1);
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("Missing")), rdUnknown);
    EXPECT_EQ(FReg.GetDataTypeRaw(QStringLiteral("Missing")), -1);
    EXPECT_FALSE(FReg.ValueExists(QStringLiteral("Missing")));

    QStringList names;
    FReg.GetValueNames(names);
    // The names come in the order of writing and keep the spelling they were written with.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("S,E,I,L,B,F,C,DT,D,T,Bin"));
    TRegKeyInfo keyInfo;
    ASSERT_TRUE(FReg.GetKeyInfo(keyInfo));
    EXPECT_EQ(keyInfo.NumValues, 11);
    EXPECT_EQ(keyInfo.MaxValueLen, 2 * 3); // "Bin" in bytes of UTF-16
    // The longest data is "%HOME%\x": eight characters and the terminator, two bytes each.
    EXPECT_EQ(keyInfo.MaxDataLen, 18);     // the expand string, nine units
    EXPECT_GT(keyInfo.FileTime, 0u);
}

TEST_F(Registry64Values, ReadersRaiseOnAnotherTypeOrAMissingValue)
{
    FReg.WriteInteger(QStringLiteral("I"), 1);
    FReg.WriteBinaryData(QStringLiteral("Short"), QByteArray("1234", 4));
    FReg.WriteString(QStringLiteral("S"), QStringLiteral("s"));
    // Runs a call and returns the text of its exception, or a fixed text if nothing was thrown, so
    // that both outcomes can be compared as strings.
    const auto message = [](const std::function<void()> &Call) {
        try {
            Call();
        } catch (const ERegistryException &e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(message([&] { FReg.ReadString(QStringLiteral("I")); }),
              QStringLiteral("Invalid data type for 'I'"));
    EXPECT_EQ(message([&] { FReg.ReadInteger(QStringLiteral("S")); }),
              QStringLiteral("Invalid data type for 'S'"));
    // Four bytes are too few for a double, and the size mismatch is reported as a wrong type.
    EXPECT_EQ(message([&] { FReg.ReadFloat(QStringLiteral("Short")); }),
              QStringLiteral("Invalid data type for 'Short'"));
    // A missing value has a different message from one of the wrong type.
    EXPECT_EQ(message([&] { FReg.ReadInteger(QStringLiteral("None")); }),
              QStringLiteral("Failed to get data for 'None'"));
    std::array<char, 2> small{};
    // The value has four bytes and the buffer two. The reader raises and does not return a
    // truncated value.
    EXPECT_EQ(message([&] { FReg.ReadBinaryData(QStringLiteral("Short"), small); }),
              QStringLiteral("Invalid data type for 'Short'"));
    // ReadString is the exception among these readers: a missing value is an empty text, not an
    // error.
    EXPECT_TRUE(FReg.ReadString(QStringLiteral("None")).isEmpty());
}

TEST_F(Registry64Values, CheckAndGetStrTakesOnlyTextsAndExpandsOnlyWhenAsked)
{
    PutRaw(QStringLiteral("Dword"), REG_DWORD, QByteArray("\x05\0\0\0", 4));
    FReg.WriteExpandString(QStringLiteral("Exp"), QStringLiteral("%ZAD_REG_TEST%\\bin;%NOT_SET_ANYWHERE%"));
    // The reader must take its length from the data size, because there is no zero to stop at.
    PutRaw(QStringLiteral("NoTerminator"), REG_SZ, Utf16(QStringLiteral("abc"), false));
    // A terminator and three more zero units, all of which must be cut off.
    PutRaw(QStringLiteral("TrailingZeros"), REG_SZ, Utf16(QStringLiteral("abc")) + QByteArray(6, '\0'));
    qputenv("ZAD_REG_TEST", "/opt/tool");

    // The old text shows that a failed call clears the result.
    QString value = QStringLiteral("stale");
    EXPECT_FALSE(FReg.CheckAndGetStr(QStringLiteral("Dword"), value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(FReg.CheckAndGetStr(QStringLiteral("Exp"), value));
    EXPECT_EQ(value, QStringLiteral("%ZAD_REG_TEST%\\bin;%NOT_SET_ANYWHERE%"));
    EXPECT_TRUE(FReg.CheckAndGetStrEx(QStringLiteral("Exp"), true, value));
    // A variable that is not set stays in the text with its percent signs.
    EXPECT_EQ(value, QStringLiteral("/opt/tool\\bin;%NOT_SET_ANYWHERE%"));
    EXPECT_TRUE(FReg.CheckAndGetStr(QStringLiteral("NoTerminator"), value));
    EXPECT_EQ(value, QStringLiteral("abc"));
    EXPECT_TRUE(FReg.CheckAndGetStr(QStringLiteral("TrailingZeros"), value));
    EXPECT_EQ(value, QStringLiteral("abc"));
    EXPECT_FALSE(FReg.CheckAndGetStr(QStringLiteral("Missing"), value));

    FReg.WriteString(QStringLiteral("Empty"), QString());
    EXPECT_TRUE(FReg.CheckAndGetStr(QStringLiteral("Empty"), value));
    // An empty string is a valid text for the plain reader but a failure for this one.
    EXPECT_FALSE(FReg.CheckAndGetStrNotEmpty(QStringLiteral("Empty"), value));
    // The environment belongs to the whole process and would otherwise reach later tests.
    qunsetenv("ZAD_REG_TEST");
}

// In the 64-bit view under WOW64 the two variables take their values from ProgramW6432 and
// CommonProgramW6432, because the plain ones name the 32-bit directories.
TEST_F(Registry64Values, The64BitViewUnderWow64MapsTheProgramFilesVariables)
{
    // The lower-case spelling checks that variable names are matched without regard to case.
    FReg.WriteExpandString(QStringLiteral("P"), QStringLiteral("%programfiles%\\A;%CommonProgramFiles%\\B"));
    qputenv("ProgramFiles", "C:\\Program Files (x86)");
    qputenv("ProgramW6432", "C:\\Program Files");
    qputenv("CommonProgramFiles", "C:\\Common (x86)");
    qputenv("CommonProgramW6432", "C:\\Common");
    QString value;
    ASSERT_TRUE(FReg.CheckAndGetStrEx(QStringLiteral("P"), true, value));
    // Without WOW64 nothing is mapped, even though the W6432 variables are set.
    EXPECT_EQ(value, QStringLiteral("C:\\Program Files (x86)\\A;C:\\Common (x86)\\B"));

    SetSimulatedWow64(true);
    // Changes only the view used for expansion; the key opened in SetUp stays open and still
    // supplies the value.
    FReg.UseX64Registry();
    ASSERT_TRUE(FReg.CheckAndGetStrEx(QStringLiteral("P"), true, value));
    EXPECT_EQ(value, QStringLiteral("C:\\Program Files\\A;C:\\Common\\B"));
    FReg.UseX32Registry();
    ASSERT_TRUE(FReg.CheckAndGetStrEx(QStringLiteral("P"), true, value));
    EXPECT_EQ(value, QStringLiteral("C:\\Program Files (x86)\\A;C:\\Common (x86)\\B"));
    for (const char *name : {"ProgramFiles", "ProgramW6432", "CommonProgramFiles", "CommonProgramW6432"})
        qunsetenv(name);
}

// One stored value and its two text forms, with and without the type prefix.
struct ExportCase
{
    const char *name;
    DWORD type;
    QByteArray data;
    const char *withPrefix;
    const char *withoutPrefix;
};

void PrintTo(const ExportCase &c, std::ostream *os)
{
    *os << c.name;
}

class Registry64Export : public Registry64Values, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P(Registry64Export, GetDataAsStringWritesTheExportForm)
{
    const ExportCase &c = GetParam();
    // Raw storage is needed for types and sizes that the typed writers do not offer, such as
    // REG_NONE or an empty binary value.
    PutRaw(QStringLiteral("V"), c.type, c.data);
    EXPECT_EQ(FReg.GetDataAsString(QStringLiteral("V"), true), QString::fromUtf8(c.withPrefix));
    EXPECT_EQ(FReg.GetDataAsString(QStringLiteral("V"), false), QString::fromUtf8(c.withoutPrefix));
}

// The prefix also changes the number format: the bytes FE FF FF FF give "dword:FFFFFFFE" with it
// and the signed decimal "-2" without it. Strings never get a prefix here, and a REG_QWORD has no
// text form, so both results are empty. Empty binary data does not even produce "hex:".
INSTANTIATE_TEST_SUITE_P(
    Cases, Registry64Export,
    ::testing::Values(
        ExportCase{"Binary", REG_BINARY, QByteArray("\x01\x0A\xFF", 3), "hex:01,0A,FF", "01,0A,FF"},
        ExportCase{"Dword255", REG_DWORD, QByteArray("\xFF\0\0\0", 4), "dword:000000FF", "255"},
        ExportCase{"DwordNegative", REG_DWORD, QByteArray("\xFE\xFF\xFF\xFF", 4), "dword:FFFFFFFE", "-2"},
        ExportCase{"String", REG_SZ, QByteArray("h\0i\0\0\0", 6), "hi", "hi"},
        ExportCase{"Qword", REG_QWORD, QByteArray(8, '\1'), "", ""},
        ExportCase{"Untyped", REG_NONE, QByteArray("\x7F", 1), "hex:7F", "7F"},
        ExportCase{"EmptyBinary", REG_BINARY, QByteArray(), "", ""}),
    [](const ::testing::TestParamInfo<ExportCase> &info) { return std::string(info.param.name); });

TEST_F(Registry64Values, GetDataAsStringOfAMissingValueIsEmpty)
{
    EXPECT_TRUE(FReg.GetDataAsString(QStringLiteral("Missing")).isEmpty());
}

// One stored value, whether binary data may be read as a list, and the expected strings.
struct MultiCase
{
    const char *name;
    DWORD type;
    QByteArray data;
    bool allowBinary;
    bool result;
    const char *joined; // the strings joined with "|"
};

void PrintTo(const MultiCase &c, std::ostream *os)
{
    *os << c.name;
}

class Registry64Multi : public Registry64Values, public ::testing::WithParamInterface<MultiCase>
{
};

TEST_P(Registry64Multi, MultiStringsAreReadByTheirForm)
{
    const MultiCase &c = GetParam();
    PutRaw(QStringLiteral("M"), c.type, c.data);
    // Refused cases expect an empty list, so this entry must disappear even when the call fails.
    QStringList list{QStringLiteral("stale")};
    EXPECT_EQ(FReg.CheckAndGetMultiString(QStringLiteral("M"), list, c.allowBinary), c.result);
    EXPECT_EQ(list.join(QLatin1Char('|')), QString::fromUtf8(c.joined));
    QString joined = QStringLiteral("stale");
    // The joining variant has to accept and refuse the same values. Its expected text is the
    // listed one with ", " in place of each bar.
    EXPECT_EQ(
        FReg.CheckAndGetMultiStringAsStr(QStringLiteral("M"), QStringLiteral(", "), joined, c.allowBinary),
        c.result);
    EXPECT_EQ(joined, QString::fromUtf8(c.joined).replace(QLatin1Char('|'), QStringLiteral(", ")));
}

// Binary data carries no hint of its character width, so the form decides. The bytes a 0 b 0 0 0
// are read as the single-byte strings "a" and "b", although they could also be UTF-16 "ab".
// Without the last two zeros they are one UTF-16 string, "ab". An odd size cannot be UTF-16 and is
// read as single bytes. A REG_SZ is refused even where binary is allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Registry64Multi,
    ::testing::Values(
        MultiCase{"MultiSz", REG_MULTI_SZ, QByteArray("a\0b\0\0\0c\0\0\0\0\0", 12), false, true, "ab|c"},
        MultiCase{"MultiSzWithoutDoubleTerminator", REG_MULTI_SZ, QByteArray("x\0y\0", 4), false, true, "xy"},
        MultiCase{"SingleByteStringsInBinary", REG_BINARY, QByteArray("a\0b\0\0\0", 6), true, true, "a|b"},
        MultiCase{"Utf16ListInBinary", REG_BINARY, QByteArray("a\0\0\0b\0\0\0\0\0", 10), true, true, "a|b"},
        MultiCase{"OneUtf16StringInBinary", REG_BINARY, QByteArray("a\0b\0", 4), true, true, "ab"},
        MultiCase{"OddSizedBinary", REG_BINARY, QByteArray("abc\0\0", 5), true, true, "abc"},
        MultiCase{"BinaryNotAllowed", REG_BINARY, QByteArray("a\0b\0\0\0", 6), false, false, ""},
        MultiCase{"EmptyValue", REG_MULTI_SZ, QByteArray(), false, false, ""},
        MultiCase{"PlainString", REG_SZ, QByteArray("a\0\0\0", 4), true, false, ""}),
    [](const ::testing::TestParamInfo<MultiCase> &info) { return std::string(info.param.name); });

TEST_F(Registry64Values, NumberReadersTakeOnlyTheirTypesAndSizes)
{
    PutRaw(QStringLiteral("D"), REG_DWORD, QByteArray("\xFE\xFF\xFF\xFF", 4));
    // Low half 1 and high half 2, together 0x200000001, so a reader that drops the upper part is
    // noticed.
    PutRaw(QStringLiteral("Q"), REG_QWORD, QByteArray("\x01\0\0\0\x02\0\0\0", 8));
    PutRaw(QStringLiteral("ShortD"), REG_DWORD, QByteArray("\x01\x02", 2));
    FReg.WriteString(QStringLiteral("S"), QStringLiteral("1"));

    // The non-zero start values make it visible that a failed reader sets its result to 0.
    int32_t i = 7;
    int64_t l = 7;
    uint32_t d = 7;
    uint64_t q = 7;
    EXPECT_TRUE(FReg.CheckAndGetInt(QStringLiteral("D"), i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(FReg.CheckAndGetInt(QStringLiteral("Q"), i));
    EXPECT_EQ(i, 1); // the low 32 bits
    EXPECT_TRUE(FReg.CheckAndGetInt64(QStringLiteral("D"), l));
    EXPECT_EQ(l, -2); // widened with its sign
    EXPECT_TRUE(FReg.CheckAndGetInt64(QStringLiteral("Q"), l));
    EXPECT_EQ(l, 0x200000001LL);
    EXPECT_TRUE(FReg.CheckAndGetDWORD(QStringLiteral("D"), d));
    EXPECT_EQ(d, 0xFFFFFFFEu);
    // An unsigned reader accepts its own type alone. CheckAndGetInt above takes the low half of a
    // QWORD, but this one refuses it.
    EXPECT_FALSE(FReg.CheckAndGetDWORD(QStringLiteral("Q"), d));
    EXPECT_EQ(d, 0u);
    // The type is right, but two bytes do not make a DWORD.
    EXPECT_FALSE(FReg.CheckAndGetDWORD(QStringLiteral("ShortD"), d));
    EXPECT_TRUE(FReg.CheckAndGetQWORD(QStringLiteral("Q"), q));
    EXPECT_EQ(q, 0x200000001ULL);
    // The reverse also holds: a DWORD is not widened here, unlike in CheckAndGetInt64.
    EXPECT_FALSE(FReg.CheckAndGetQWORD(QStringLiteral("D"), q));
    EXPECT_FALSE(FReg.CheckAndGetInt(QStringLiteral("S"), i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(FReg.CheckAndGetInt64(QStringLiteral("Missing"), l));
    EXPECT_EQ(l, 0);

    EXPECT_TRUE(FReg.CheckAndGetDWORD_def(QStringLiteral("D"), d, true, 9));
    EXPECT_EQ(d, 0xFFFFFFFEu);
    // With the flag set, a missing value counts as success and the default is returned; without
    // it, the call fails.
    EXPECT_TRUE(FReg.CheckAndGetDWORD_def(QStringLiteral("Missing"), d, true, 9));
    EXPECT_EQ(d, 9u);
    EXPECT_FALSE(FReg.CheckAndGetDWORD_def(QStringLiteral("Missing"), d, false, 9));
    QString s;
    EXPECT_TRUE(FReg.CheckAndGetStr_def(QStringLiteral("S"), s, false, QStringLiteral("def")));
    EXPECT_EQ(s, QStringLiteral("1"));
    // The default also replaces a value of the wrong type, not just a missing one.
    EXPECT_TRUE(FReg.CheckAndGetStr_def(QStringLiteral("D"), s, true, QStringLiteral("def")));
    EXPECT_EQ(s, QStringLiteral("def"));
    // With no key open the lookup fails, but the default still applies when it is allowed.
    FReg.CloseKey();
    EXPECT_FALSE(FReg.CheckAndGetStr_def(QStringLiteral("S"), s, false, QStringLiteral("def")));
    EXPECT_TRUE(FReg.CheckAndGetStr_def(QStringLiteral("S"), s, true, QStringLiteral("def")));
    EXPECT_EQ(s, QStringLiteral("def"));
}

TEST_F(Registry64Values, BinaryReadersCopyZeroFillAndCheckTheMinimumSize)
{
    PutRaw(QStringLiteral("B"), REG_BINARY, QByteArray("\x11\x22\x33", 3));
    PutRaw(QStringLiteral("Q"), REG_QWORD, QByteArray(8, '\x44'));
    PutRaw(QStringLiteral("N"), REG_NONE, QByteArray("\x55", 1));
    PutRaw(QStringLiteral("Empty"), REG_BINARY, QByteArray());
    PutRaw(QStringLiteral("D"), REG_DWORD, QByteArray(4, '\x01'));

    std::array<char, 5> buffer;
    // Filled with a non-zero byte so that the zeros written behind the data can be seen.
    buffer.fill('\x7F');
    int size = -1;
    // Three bytes meet the minimum of two. They are copied, the rest of the five-byte buffer is
    // zeroed, and size reports 3.
    ASSERT_TRUE(FReg.CheckAndGetBinaryEx(QStringLiteral("B"), buffer, size, 2));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(QByteArray(buffer.data(), 5), QByteArray("\x11\x22\x33\0\0", 5));
    std::array<char, 2> two{};
    // The minimum of 8 is compared with the stored size and not with the buffer. A smaller buffer
    // simply receives the first two bytes.
    ASSERT_TRUE(FReg.CheckAndGetBinary(QStringLiteral("Q"), two, 8));
    EXPECT_EQ(QByteArray(two.data(), 2), QByteArray(2, '\x44'));
    EXPECT_TRUE(FReg.CheckAndGetBinary(QStringLiteral("N"), two, 0));
    EXPECT_FALSE(FReg.CheckAndGetBinary(QStringLiteral("B"), two, 4));
    // Empty data is refused even with a minimum of zero.
    EXPECT_FALSE(FReg.CheckAndGetBinary(QStringLiteral("Empty"), two, 0));
    // Binary, QWORD and untyped data are accepted, but a DWORD is not.
    EXPECT_FALSE(FReg.CheckAndGetBinary(QStringLiteral("D"), two, 0));
    QByteArray bytes;
    ASSERT_TRUE(FReg.CheckAndGetBinaryToBytesEx(QStringLiteral("Q"), bytes, size, 1));
    EXPECT_EQ(bytes, QByteArray(8, '\x44'));
    EXPECT_EQ(size, 8);
}

TEST_F(Registry64Values, ValueAsStringShowsEveryKnownType)
{
    PutRaw(QStringLiteral("S"), REG_SZ, Utf16(QStringLiteral("text")));
    PutRaw(QStringLiteral("B"), REG_BINARY, QByteArray(600, '\xAB'));
    PutRaw(QStringLiteral("D"), REG_DWORD, QByteArray("\xFE\xFF\xFF\xFF", 4));
    PutRaw(QStringLiteral("M"), REG_MULTI_SZ, QByteArray("a\0\0\0b\0\0\0\0\0", 10));
    PutRaw(QStringLiteral("Q"), REG_QWORD, QByteArray("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    PutRaw(QStringLiteral("N"), REG_NONE, QByteArray("\x01", 1));
    QString value;
    EXPECT_TRUE(FReg.CheckAndGetValueAsString(QStringLiteral("S"), value));
    EXPECT_EQ(value, QStringLiteral("text"));
    EXPECT_TRUE(FReg.CheckAndGetValueAsString(QStringLiteral("B"), value));
    // Only the first 512 of the 600 bytes are shown: two digits each and 511 commas, 1535
    // characters.
    EXPECT_EQ(value.size(), 512 * 3 - 1);
    EXPECT_TRUE(value.startsWith(QStringLiteral("AB,AB,")));
    EXPECT_TRUE(FReg.CheckAndGetValueAsString(QStringLiteral("D"), value));
    // A DWORD is shown unsigned here, while GetDataAsString gives -2 for the same bytes. The QWORD
    // below is shown signed.
    EXPECT_EQ(value, QStringLiteral("4294967294"));
    EXPECT_TRUE(FReg.CheckAndGetValueAsString(QStringLiteral("M"), value));
    EXPECT_EQ(value, QStringLiteral("a|b"));
    EXPECT_TRUE(FReg.CheckAndGetValueAsString(QStringLiteral("Q"), value));
    EXPECT_EQ(value, QStringLiteral("-2"));
    // Untyped data has no display form in this method, and the text left by the previous call is
    // cleared.
    EXPECT_FALSE(FReg.CheckAndGetValueAsString(QStringLiteral("N"), value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(FReg.CheckAndGetValueAsString(QStringLiteral("Missing"), value));
}

TEST_F(Registry64Values, UnicodeOrSingleStrAlsoReadsBinaryText)
{
    PutRaw(QStringLiteral("B"), REG_BINARY, Utf16(QStringLiteral("  padded ")));
    PutRaw(QStringLiteral("Empty"), REG_BINARY, QByteArray());
    PutRaw(QStringLiteral("D"), REG_DWORD, QByteArray(4, '\0'));
    QString value;
    EXPECT_TRUE(FReg.CheckAndGetUnicodeOrSingleStr(QStringLiteral("B"), value));
    // Text taken from binary data is trimmed.
    EXPECT_EQ(value, QStringLiteral("padded"));
    // An empty binary value counts as an empty text, whereas the binary readers refuse it.
    EXPECT_TRUE(FReg.CheckAndGetUnicodeOrSingleStr(QStringLiteral("Empty"), value));
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(FReg.CheckAndGetUnicodeOrSingleStr(QStringLiteral("D"), value));
}

TEST_F(Registry64Values, RenameValueNeverOverwritesAndSkipsEmptyData)
{
    FReg.WriteString(QStringLiteral("Old"), QStringLiteral("v"));
    FReg.WriteString(QStringLiteral("Taken"), QStringLiteral("t"));
    PutRaw(QStringLiteral("Hollow"), REG_BINARY, QByteArray());
    // The target name is taken, so both values stay as they are and Old can still be renamed
    // further down.
    FReg.RenameValue(QStringLiteral("Old"), QStringLiteral("Taken"));
    EXPECT_EQ(FReg.ReadString(QStringLiteral("Taken")), QStringLiteral("t"));
    // A value without data is not carried over: it keeps its old name and no new one appears.
    FReg.RenameValue(QStringLiteral("Hollow"), QStringLiteral("Filled"));
    EXPECT_TRUE(FReg.ValueExists(QStringLiteral("Hollow")));
    EXPECT_FALSE(FReg.ValueExists(QStringLiteral("Filled")));
    FReg.RenameValue(QStringLiteral("Old"), QStringLiteral("New"));
    EXPECT_FALSE(FReg.ValueExists(QStringLiteral("Old")));
    // The new value must keep the registry type as well as the text.
    EXPECT_EQ(FReg.GetDataType(QStringLiteral("New")), rdString);
    EXPECT_EQ(FReg.ReadString(QStringLiteral("New")), QStringLiteral("v"));
    // The value is called "New"; deletion ignores letter case. The second attempt finds nothing
    // left to delete.
    EXPECT_TRUE(FReg.DeleteValue(QStringLiteral("new")));
    EXPECT_FALSE(FReg.DeleteValue(QStringLiteral("new")));
    EXPECT_EQ(FReg.LastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry64, OtherMachinesAndHiveFilesAreNotSupported)
{
    TRegistry64 reg;
    // The refusal must leave the root key on the local current user.
    EXPECT_FALSE(reg.RegistryConnect(QStringLiteral("\\\\server")));
    EXPECT_EQ(reg.LastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.LoadKey(QStringLiteral("Hive"), QStringLiteral("/tmp/hive")));
    EXPECT_FALSE(reg.UnLoadKey(QStringLiteral("Hive")));
    EXPECT_FALSE(reg.ReplaceKey(QStringLiteral("Software"), QStringLiteral("a"), QStringLiteral("b")));
    // The key is created first so that SaveKey cannot fail merely because its key is missing.
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software")));
    EXPECT_FALSE(reg.SaveKey(QStringLiteral("Software"), QStringLiteral("/tmp/hive")));
    EXPECT_EQ(reg.LastErrorMsg(), QStringLiteral("The request is not supported."));
}

// A stored date is a count of days from 30 December 1899, and the time of day is the fraction. 1
// January 1900 at 18:00 is two days and 18/24, hence 2.75.
TEST_F(Registry64, DateTimesUseDaysSince1899WithAForwardTimeFraction)
{
    EXPECT_EQ(DateTimeToRegValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(DateTimeToRegValue(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    // Before the start date the whole part is negative, but the fraction still counts forward from
    // midnight. One day back at 6:00 is therefore -1.25, not -0.75.
    EXPECT_EQ(DateTimeToRegValue(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(RegValueToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(RegValueToDateTime(2.75), QDateTime(QDate(1900, 1, 1), QTime(18, 0)));
}

} // namespace
