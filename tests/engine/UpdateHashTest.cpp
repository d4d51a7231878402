/*
 * Checks the update hash, SHA-512 over the data followed by its MD5 digest, and what is built on
 * it for streams, files, transfers and lists of payloads. Expected values come from a fixed Base64
 * text for "abc" and from Python's hashlib, so the hash isn't measured only against itself. The
 * tests climb from bytes and Base64 syntax to VerifyStreamHash and VerifyFileHash, then to a
 * reader that checks while it hands data on, and last to TSrcFileInfo and TSrcFilesList, which
 * turn stored names into paths. Failures are compared with exact error texts, so a reworded
 * message has to be changed here too.
 */
#include "update/UpdateHash.h"
#include "QtPrinters.h"
#include "RunAsNobody.h"
#include "ServerProcess.h"
#include "update/SrcFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

// 64 hash bytes are 21 groups of three and one byte over, so the Base64 text has 22 groups of four
// characters, 88 in all, and ends in two fill signs.
const QString kAbcUpdateHash = QStringLiteral(
    "EFyO598KN+xbUy3Wg0m1zaNOSDbG9oe4Qhalko9hvuF8fSO/hNdHYgAjvsKIATejR9LhOO5qX5SzZDgEP8fYsg==");

// The same size and seed give the same bytes on each run, so a failure can be repeated.
QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (auto &b : data)
        b = static_cast<char>(rng.bounded(256));
    return data;
}

// Python's hashlib computes SHA-512(data + MD5(data)) of each file, one Base64 line per file.
QStringList PythonUpdateHashes(const QStringList &files)
{
    const QString script = QStringLiteral("import base64, hashlib, sys\n"
                                          "for name in sys.argv[1:]:\n"
                                          "    d = open(name, 'rb').read()\n"
                                          "    h = hashlib.sha512(d + hashlib.md5(d).digest()).digest()\n"
                                          "    print(base64.b64encode(h).decode())\n");
    QProcess python;
    python.start(testsupport::Python(), QStringList{QStringLiteral("-c"), script} + files);
    // A Python that doesn't start, a run over 30 seconds and a script error all give an empty
    // list, so callers have to check the count before they index it.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    // print ends each line with a newline; without SkipEmptyParts a blank entry would follow the
    // last hash and the count would be one too high.
    return QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Creates the folders in the name as well, so "Bin/app.exe.zip" works in an empty directory. An
// empty result means the file couldn't be opened or fully written.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

TEST(UpdateHash, AbcEqualsPythonHashlibAndTheKnownValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = WriteFile(dir, QStringLiteral("abc"), QByteArray("abc"));
    const QStringList python = PythonUpdateHashes({file});
    ASSERT_EQ(python.size(), 1);
    QByteArray hash;
    CalcUpdateHash("abc", 3, hash);
    EXPECT_EQ(hash.size(), 64);
    EXPECT_EQ(QString::fromLatin1(hash.toBase64()), python.at(0));
    EXPECT_EQ(QString::fromLatin1(hash.toBase64()), kAbcUpdateHash);
    EXPECT_EQ(kAbcUpdateHash.size(), 88);
}

TEST(UpdateHash, BlocksOfEverySizeEqualPythonHashlib)
{
    // Sizes around the 64 KiB and 1 MiB block sizes and the size at which MD5 moves to its own thread.
    const QList<qsizetype> sizes{1, 65535, 65536, 65537, 256 * 1024, 1024 * 1024 + 3, 3 * 1024 * 1024 + 17};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    QList<QByteArray> contents;
    for (qsizetype size : sizes) {
        // The size doubles as the seed. contents, files and the Python lines keep one order, which
        // lets a single index join them below.
        contents.append(RandomBytes(size, static_cast<quint32>(size)));
        files.append(WriteFile(dir, QString::number(size), contents.last()));
    }
    const QStringList python = PythonUpdateHashes(files);
    ASSERT_EQ(python.size(), sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QByteArray &data = contents.at(i);
        EXPECT_EQ(QString::fromLatin1(CalcUpdateHash(data).toBase64()), python.at(i)) << sizes.at(i);

        // Fed in uneven blocks, some small and some large enough for the helper thread.
        UpdateHasher hasher;
        QRandomGenerator rng(static_cast<quint32>(i));
        qsizetype pos = 0;
        while (pos < data.size()) {
            // About half the blocks are under 1000 bytes and the rest under 600000, cut to what is
            // left. A block can have length 0; AddData must accept that and return true, and the
            // loop then draws again.
            const qsizetype n = std::min<qsizetype>(rng.bounded(2) ? rng.bounded(1000) : rng.bounded(600000),
                                                    data.size() - pos);
            ASSERT_TRUE(hasher.AddData(data.constData() + pos, n));
            pos += n;
        }
        EXPECT_EQ(hasher.Size(), data.size());
        EXPECT_EQ(QString::fromLatin1(hasher.Result().toBase64()), python.at(i)) << sizes.at(i);

        QString error;
        EXPECT_TRUE(VerifyFileHash(files.at(i), python.at(i), error, data.size())) << error.toStdString();
    }
}

TEST(UpdateHash, EmptyInputGivesAnEmptyHashAndTheHasherStartsOver)
{
    // The old content shows that the output is overwritten: without data the hash becomes empty,
    // not the SHA-512 of nothing. A null pointer counts as no data even with a length of 10.
    QByteArray hash("old");
    CalcUpdateHash(nullptr, 10, hash);
    EXPECT_TRUE(hash.isEmpty());
    hash = "old";
    CalcUpdateHash("abc", 0, hash);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_TRUE(CalcUpdateHash(QByteArrayView()).isEmpty());

    UpdateHasher hasher;
    EXPECT_TRUE(hasher.Result().isEmpty());
    // "ab", "" and "c" must add up to "abc", so an empty block changes nothing. Result also resets
    // the hasher; otherwise the next "abc" would be hashed as "abcabc" and miss the known value.
    hasher.AddData(QByteArrayView("ab"));
    hasher.AddData(QByteArrayView(""));
    hasher.AddData(QByteArrayView("c"));
    EXPECT_EQ(QString::fromLatin1(hasher.Result().toBase64()), kAbcUpdateHash);
    hasher.AddData(QByteArrayView("abc"));
    EXPECT_EQ(QString::fromLatin1(hasher.Result().toBase64()), kAbcUpdateHash);
}

struct Base64Case
{
    const char *text;
    bool valid;
};

// GoogleTest finds this overload through the namespace of the type and shows the parameter with
// it; without it the output would be the raw bytes of the struct.
void PrintTo(const Base64Case &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class Base64Syntax : public ::testing::TestWithParam<Base64Case>
{
};

TEST_P(Base64Syntax, SingleByteAndUtf16FormsAgree)
{
    EXPECT_EQ(IsBase64AnsiText(QByteArray(GetParam().text)), GetParam().valid);
    EXPECT_EQ(IsBase64Text(QString::fromLatin1(GetParam().text)), GetParam().valid);
}

// The length must be a multiple of four, with at most two fill signs and those at the end: "QUJ"
// is too short, "Q===" has one too many and "QQ=A" goes on after the first. Spaces and line ends
// aren't skipped, and the - and _ of the URL alphabet are refused.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Syntax,
                         ::testing::Values(Base64Case{"", true}, Base64Case{"QQ==", true},
                                           Base64Case{"QUI=", true}, Base64Case{"QUJD", true},
                                           Base64Case{"ab+/09AZ", true}, Base64Case{"QUJ", false},
                                           Base64Case{"Q===", false}, Base64Case{"QQ=A", false},
                                           Base64Case{"Q=QQ", false}, Base64Case{"====", false},
                                           Base64Case{"QU J", false}, Base64Case{"QUJ-", false},
                                           Base64Case{"QUJD\r\n", false}, Base64Case{"QUJ_", false}));

// The parameterised cases run as Cases/Base64Syntax, so this plain TEST can use the short suite
// name without a clash of fixture classes.
TEST(Base64Syntax, CharactersAboveLatin1AreRefused)
{
    // U+0141 has the low byte 0x41, the letter A: code that cut the character to one byte would
    // see "QUJA" and accept it. In the same way 0xC1 becomes 0x41 when its top bit is dropped.
    EXPECT_FALSE(IsBase64Text(QString::fromUtf16(u"QUJ\u0141")));
    EXPECT_FALSE(IsBase64Text(QString::fromUtf16(u"QUJ\uff21"))); // fullwidth A
    EXPECT_FALSE(IsBase64AnsiText(QByteArray("QUJ\xc1")));
}

// The error text is expected after a passed check too: it then reads "Unknown Error", so callers
// must go by the return value and not by an empty text.
struct StreamCase
{
    const char *name;
    QByteArray data;
    QString hash;
    qint64 size;
    bool ok;
    QString error;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class VerifyStream : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(VerifyStream, GivesTheDocumentedAnswer)
{
    const StreamCase &c = GetParam();
    // QBuffer takes a pointer to an array it could change, so the constant parameter is copied.
    // The copy is declared first and so outlives the buffer.
    QByteArray data = c.data;
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(data.size() / 2); // the check reads from the start whatever the position
    QString error = QStringLiteral("stale");
    EXPECT_EQ(VerifyStreamHash(&buffer, c.hash, error, c.size), c.ok);
    EXPECT_EQ(error, c.error);
}

QString Base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Flips the lowest bit of the last byte of a 64-byte hash, so a comparison that stops early would
// miss the difference. The array must have at least 64 bytes; it is taken by value, which leaves
// the caller's hash as it was.
QByteArray ChangedByte(QByteArray bytes)
{
    bytes[63] = static_cast<char>(bytes[63] ^ 1);
    return bytes;
}

// The 5 bytes over 2 MiB make sure that the data doesn't end on a 64 KiB or 1 MiB boundary.
const QByteArray kBig = RandomBytes(2 * 1024 * 1024 + 5, 99);

// An empty stream with expected size 0 passes whatever the hash text says, even "*not base64*".
// The 65-byte row matters because its Base64 text has 88 characters like a real hash, with one
// fill sign instead of two: the length of the text alone wouldn't tell them apart, the decoded
// size does.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyStream,
    ::testing::Values(StreamCase{"Match", "abc", kAbcUpdateHash, 3, true, QStringLiteral("Unknown Error")},
                      StreamCase{"LargeMatch", kBig, Base64Of(CalcUpdateHash(kBig)), kBig.size(), true,
                                 QStringLiteral("Unknown Error")},
                      StreamCase{"EmptyWithEmptyHash", "", "", 0, true, QStringLiteral("Unknown Error")},
                      StreamCase{"EmptyWithMalformedHash", "", "*not base64*", 0, true,
                                 QStringLiteral("Unknown Error")},
                      StreamCase{"EmptyExpectedFiveBytes", "", kAbcUpdateHash, 5, false,
                                 QStringLiteral("File size does not match")},
                      StreamCase{"SizeDiffers", "abc", kAbcUpdateHash, 4, false,
                                 QStringLiteral("File size does not match")},
                      StreamCase{"HashMissing", "abc", "", 3, false, QStringLiteral("Hash is not specified")},
                      StreamCase{"HashNotBase64", "abc", "EFyO*98K", 3, false,
                                 QStringLiteral("Hash is not Base64 encoded")},
                      StreamCase{"HashOf48Bytes", "abc", Base64Of(QByteArray(48, 'x')), 3, false,
                                 QStringLiteral("Hash size does not match")},
                      StreamCase{"HashOneFillShort", "abc", Base64Of(QByteArray(65, 'x')), 3, false,
                                 QStringLiteral("Hash size does not match")},
                      StreamCase{"HashDiffers", "abc", Base64Of(ChangedByte(CalcUpdateHash("abc"))), 3, false,
                                 QStringLiteral("Hash does not match")},
                      StreamCase{"LargeHashDiffers", kBig, kAbcUpdateHash, kBig.size(), false,
                                 QStringLiteral("Hash does not match")}));

// A device that claims more bytes than it can deliver, as a file cut short while it is read.
class ShortDevice : public QIODevice
{
public:
    ShortDevice(qint64 claimed, qint64 real) : FClaimed(claimed), FReal(real) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return FClaimed; }

protected:
    // Gives what is left up to FReal and then 0, not an error, though size() still promises
    // FClaimed. With 1000 real bytes a read at position 0 returns at most 1000, and a read at 1000
    // returns 0. The max keeps the count from going negative, which memset would take as a huge
    // size.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::max<qint64>(0, std::min(maxSize, FReal - pos()));
        memset(data, 'x', static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FClaimed;
    qint64 FReal;
};

TEST(VerifyStream, ShortReadsAndMissingStreamFail)
{
    // No data, an early cut and a single byte missing at the end. The claimed size equals the
    // expected one, so size() can't give any of them away; the reading has to notice the end and
    // report a bad stream, not a wrong hash.
    for (const qint64 real : {qint64(0), qint64(1000), qint64(3 * 1024 * 1024 - 1)}) {
        ShortDevice device(3 * 1024 * 1024, real);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        QString error;
        EXPECT_FALSE(VerifyStreamHash(&device, kAbcUpdateHash, error, 3 * 1024 * 1024));
        EXPECT_EQ(error, QStringLiteral("Invalid file stream"));
    }
    QString error;
    EXPECT_FALSE(VerifyStreamHash(nullptr, kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("Stream not assigned"));
}

// A device whose read fails with an exception part way, as a stream over a vanished network file might.
class ThrowingDevice : public QIODevice
{
public:
    bool isSequential() const override { return false; }
    qint64 size() const override { return 3 * 1024 * 1024; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The read at the start succeeds in full, so the failure comes when part of the data has
        // already been taken in.
        if (pos() > 0)
            throw std::runtime_error("disk gone");
        memset(data, 'x', static_cast<size_t>(maxSize));
        return maxSize;
    }
    qint64 writeData(const char *, qint64) override { return -1; }
};

TEST(VerifyStream, ExceptionOfTheStreamBecomesTheReason)
{
    ThrowingDevice device;
    // Unbuffered passes each read straight to readData, so the exception comes out of a read made
    // by VerifyStreamHash, which has to catch it and hand its text on in error.
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QString error;
    EXPECT_FALSE(VerifyStreamHash(&device, kAbcUpdateHash, error, device.size()));
    EXPECT_EQ(error, QStringLiteral("disk gone"));
}

TEST(VerifyFileHash, MissingFilesAndFoldersAreReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    EXPECT_FALSE(VerifyFileHash(dir.filePath(QStringLiteral("none")), kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("File not exists"));
    // A folder exists but isn't a file, and gets the same answer as a missing name or an empty
    // path.
    EXPECT_FALSE(VerifyFileHash(dir.path(), kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("File not exists"));
    EXPECT_FALSE(VerifyFileHash(QString(), kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("File not exists"));
    const QString file = WriteFile(dir, QStringLiteral("abc"), "abc");
    EXPECT_TRUE(VerifyFileHash(file, kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("Unknown Error")); // only the result counts
    EXPECT_FALSE(VerifyFileHash(file, kAbcUpdateHash, error, 2));
    EXPECT_EQ(error, QStringLiteral("File size does not match"));
}

// A file without read rights: root reads every file, so as root the check runs in a child process that
// gives up its privileges first (user and group "nobody").
TEST(VerifyFileHash, UnreadableFileCannotBeOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Search rights for group and others let nobody pass through the folder; without them the
    // child would fail there and the test would say nothing about the file's own rights. The owner
    // keeps write access because the file is created afterwards.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                      QFileDevice::ExeOther));
    const QString file = WriteFile(dir, QStringLiteral("locked"), "abc");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
    // A failed EXPECT inside the child wouldn't be counted in this process, so the lambda reports
    // by number: 0 for the right message, 12 or 13 for the two ways to go wrong.
    const int result = testsupport::RunAsNobody([&file] {
        QString error;
        if (VerifyFileHash(file, kAbcUpdateHash, error, 3))
            return 12;
        return error == QStringLiteral("Can't open file") ? 0 : 13;
    });
    EXPECT_EQ(result, 0) << "10: could not become nobody, 11: still root, 12: the file was read, "
                            "13: another message";
}

// A path that no user, root included, can open for reading: a Unix socket.
TEST(VerifyFileHash, PathThatCannotBeOpenedGivesTheSameMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("socket")));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves at least one zero byte after the copied path, as the structure was
    // zeroed. A temporary path that is too long stops the test here instead of overrunning
    // sun_path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // bind creates the entry on disk, so the path exists and the check gets as far as opening it,
    // which the system refuses for a socket. Nothing has to listen on it.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    QString error;
    EXPECT_FALSE(VerifyFileHash(QFile::decodeName(path), kAbcUpdateHash, error, 3));
    EXPECT_EQ(error, QStringLiteral("Can't open file"));
    close(fd);
}

// A payload is handed on only as far as it is the checked one: a source that changed after the check makes
// the read that would end the transfer fail.
TEST(VerifyingReader, HandsOnOnlyTheCheckedBytes)
{
    const struct
    {
        QByteArray Source;
        const char *Error; // empty when every byte goes through
    } cases[] = {
        {"abc", ""},
        {"abd", "File changed since it was checked: Hash does not match"},
        {"ab", "File changed since it was checked: File size does not match"},
        {"abcd", "File changed since it was checked: File size does not match"},
    };
    for (const auto &c : cases) {
        QBuffer source;
        source.setData(c.Source);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        // The reader is given the checked size and hash, so size() is 3 for the sources "ab" and
        // "abcd" as well. The test reads without a call to open, so the constructor has to leave
        // the reader open.
        TVerifyingReader reader(&source, 3, kAbcUpdateHash);
        EXPECT_EQ(3, reader.size());
        // The second pass shows that seek(0) starts the check over, after a failure too. If the
        // hash went on from the first pass, the second "abc" would be refused.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_TRUE(reader.seek(0)) << "a transfer starts over from the start";
            QByteArray sent;
            // Two bytes at a time split the payload: "abc" comes as 2 bytes, then 1, then 0 for
            // the end. A changed source has to end in -1, so a caller that takes only 0 as the end
            // can't mistake it for a complete transfer.
            char block[2];
            qint64 got = 0;
            while ((got = reader.read(block, sizeof block)) > 0)
                sent.append(block, got);
            if (QByteArray(c.Error).isEmpty()) {
                EXPECT_EQ(0, got);
                EXPECT_EQ(QByteArray("abc"), sent);
            } else {
                EXPECT_EQ(-1, got) << c.Source.constData();
                EXPECT_EQ(QString::fromLatin1(c.Error), reader.errorString()) << c.Source.constData();
            }
        }
    }
}

TEST(SrcFiles, VerifyFileFindsPayloadsInSubfoldersAndPrefixesTheFullName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir, QStringLiteral("Bin/app.exe.zip"), "abc");
    TSrcFilesList files;
    // The stored names use backslashes while the file lies under Bin/ on disk, so the check has to
    // translate the separator. Items 0 and 1 name the same file and differ only in size, 3 and 4,
    // so one passes and the other fails.
    files.Add(QStringLiteral("Bin\\app.exe.zip"), kAbcUpdateHash, 3);
    files.Add(QStringLiteral("Bin\\app.exe.zip"), kAbcUpdateHash, 4);
    files.Add(QStringLiteral("Bin\\missing.dll"), kAbcUpdateHash, 3);
    ASSERT_EQ(files.Count(), 3);
    EXPECT_FALSE(files.GetItem(0)->Selected);

    QString error = QStringLiteral("stale");
    EXPECT_TRUE(files.VerifyFile(dir.path(), 0, error)) << error.toStdString();
    // A closing slash on the folder must lead to the same file.
    EXPECT_TRUE(files.VerifyFile(dir.path() + QLatin1Char('/'), 0, error)) << error.toStdString();
    EXPECT_FALSE(files.VerifyFile(dir.path(), 1, error));
    EXPECT_EQ(error, dir.path() + QStringLiteral("/Bin/app.exe.zip : File size does not match"));
    EXPECT_FALSE(files.Items(2)->VerifyFile(dir.path(), error));
    EXPECT_EQ(error, dir.path() + QStringLiteral("/Bin/missing.dll : File not exists"));

    QFile stream(dir.filePath(QStringLiteral("Bin/app.exe.zip")));
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_TRUE(files.GetItem(0)->VerifyFileStream(&stream, error));
    EXPECT_FALSE(files.GetItem(1)->VerifyFileStream(&stream, error));
    EXPECT_EQ(error, QStringLiteral("File size does not match")); // no prefix on streams
}

TEST(SrcFiles, IndexErrorsAndEmptySlots)
{
    TSrcFilesList files;
    files.Add(QStringLiteral("a"), QString(), 0);
    QString error;
    // With one entry, 0 is the only valid index. VerifyFile answers a bad one with false and a
    // reason, while GetItem throws, so its callers need a checked index or a handler.
    EXPECT_FALSE(files.VerifyFile(QStringLiteral("/tmp"), 1, error));
    EXPECT_EQ(error, QStringLiteral("Invalid index of file"));
    EXPECT_FALSE(files.VerifyFile(QStringLiteral("/tmp"), -1, error));
    EXPECT_EQ(error, QStringLiteral("Invalid index of file"));
    EXPECT_THROW(files.GetItem(1), std::out_of_range);
    EXPECT_THROW(files.GetItem(-1), std::out_of_range);
    // Empties the slot but keeps it in the list: index 0 stays valid, so VerifyFile must look for
    // a null item before it uses one. GetItem hands the null pointer out, as the copy shows below.
    files.List[0].reset();
    EXPECT_FALSE(files.VerifyFile(QStringLiteral("/tmp"), 0, error));
    EXPECT_EQ(error, QStringLiteral("File info not assigned"));

    // Copies are deep; Clear empties the list.
    files.Add(QStringLiteral("b"), QString(), 1);
    // The copy gets its own item objects and keeps the empty slot, so neither the new name nor the
    // later Clear reaches across to the other list.
    TSrcFilesList copy = files;
    copy.GetItem(1)->FileName = QStringLiteral("c");
    EXPECT_EQ(files.GetItem(1)->FileName, QStringLiteral("b"));
    EXPECT_EQ(copy.GetItem(0), nullptr);
    files.Clear();
    EXPECT_EQ(files.Count(), 0);
    EXPECT_EQ(copy.Count(), 2);
}

struct UnsafeNameCase
{
    const char16_t *name;
    const char *reason;
};

void PrintTo(const UnsafeNameCase &c, std::ostream *os)
{
    PrintTo(QString::fromUtf16(c.name), os);
}

class UnsafePayloadName : public ::testing::TestWithParam<UnsafeNameCase>
{
};

// A descriptor from outside must not make the check open a file outside the update folder.
TEST_P(UnsafePayloadName, IsRefusedWithTheNameAndAReason)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString update = root.filePath(QStringLiteral("update"));
    ASSERT_TRUE(QDir().mkpath(update));
    WriteFile(root, QStringLiteral("outside"), "abc"); // what "..\outside" would reach
    const QString name = QString::fromUtf16(GetParam().name);
    // Size and hash are right for the file outside, so the check would pass if "..\outside" were
    // followed; the name alone has to make it fail.
    TSrcFileInfo info(name, kAbcUpdateHash, 3);
    QString error;
    EXPECT_FALSE(info.VerifyFile(update, error));
    // The message starts with the name as it was given, not with the full path that failures of
    // accepted names show.
    EXPECT_EQ(error, name + QStringLiteral(" : ") + QString::fromLatin1(GetParam().reason));
}

// Where more than one rule fits, the rows fix which reason is given: a name with two leading
// backslashes is called a network path although it also starts with a backslash, and "C:x" a drive
// although it also contains a colon. Both kinds of slash count as separators.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafePayloadName,
    ::testing::Values(UnsafeNameCase{u"..\\outside", "File name can't contain . or .. folder"},
                      UnsafeNameCase{u"../outside", "File name can't contain . or .. folder"},
                      UnsafeNameCase{u"a\\..\\..\\outside", "File name can't contain . or .. folder"},
                      UnsafeNameCase{u".\\a", "File name can't contain . or .. folder"},
                      UnsafeNameCase{u"a\\.\\b", "File name can't contain . or .. folder"},
                      UnsafeNameCase{u"\\outside", "File name can't start with \\ or /"},
                      UnsafeNameCase{u"/tmp/outside", "File name can't start with \\ or /"},
                      UnsafeNameCase{u"\\\\srv\\share\\x", "File name can't be a network (UNC) path"},
                      UnsafeNameCase{u"C:\\x", "File name can't start with drive"},
                      UnsafeNameCase{u"C:x", "File name can't start with drive"},
                      UnsafeNameCase{u"a\\b:c", "File name can't contain :"},
                      UnsafeNameCase{u"a\\\\b", "File name can't contain an empty folder name"},
                      UnsafeNameCase{u"a\nb", "File name can't contain control characters"},
                      UnsafeNameCase{u"a\tb", "File name can't contain control characters"},
                      UnsafeNameCase{u"", "File name is empty"}));

TEST(SrcFiles, NamesMatchIgnoringLetterCaseButNotAmbiguously)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stored = WriteFile(dir, QStringLiteral("Bin/App.exe.zip"), "abc");
    // Folder and file both differ from the stored name in letter case alone, so each part of the
    // path has to be matched without regard to case.
    TSrcFileInfo info(QStringLiteral("BIN\\app.EXE.zip"), kAbcUpdateHash, 3);
    QString error;
    EXPECT_TRUE(info.VerifyFile(dir.path(), error)) << error.toStdString();
    info.Size = 4;
    EXPECT_FALSE(info.VerifyFile(dir.path(), error));
    EXPECT_EQ(error, stored + QStringLiteral(" : File size does not match")); // the name on disk

    // Now two files fit and neither matches exactly, so choosing one would be a guess and the
    // check has to refuse. Size goes back to 3 so that it can't be the cause. The message shows
    // the descriptor's own spelling, with the separator turned, instead of a name from disk. The
    // case needs a file system that keeps letter case apart.
    WriteFile(dir, QStringLiteral("Bin/APP.exe.zip"), "abc");
    info.Size = 3;
    EXPECT_FALSE(info.VerifyFile(dir.path(), error));
    EXPECT_TRUE(error.startsWith(dir.path() + QStringLiteral("/BIN/app.EXE.zip : "))) << error.toStdString();
}

} // namespace
