/*
 * Runs the file adapter and its mask matcher against real entries on disk. The mask tests call
 * MatchesMask directly, while the others share a fixture that builds a small tree in a temporary
 * folder and points a TFileAdapter at it. Paths go in with Windows separators and arbitrary case;
 * the native path, the entries and the error text come back through output parameters, which the
 * tests compare with the spelling on disk. Failures are told apart from absence: a path can be
 * found, not found or in error.
 */
#include "FileAdapter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One expected answer of the matcher. The row gives the mask first, whereas MatchesMask takes the
// name first.
struct MaskCase
{
    const char16_t *mask;
    const char16_t *name;
    bool match;
};

// The Windows file search's rules, as cmd's "dir" shows them (short 8.3 names left aside).
const MaskCase kMaskCases[] = {
    {u"*.*", u"noext", true},
    {u"*.*", u".hidden", true},
    {u"*", u"a.b.c", true},
    {u"*.dll", u"App.DLL", true},
    {u"*.dll", u"app.dll.bak", false},
    {u"*.htm", u"page.html", false},
    {u"*.txt", u"a.b.txt", true},
    {u"*.", u"noext", true},
    {u"*.", u"a.txt", false},
    {u"a*.*", u"abc", true},
    {u"abc.*", u"abc", true},
    {u"abc.*", u"abcd", false},
    {u"abc.*", u"abc.txt", true},
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"a?c", u"a.c", false},
    {u"ab?", u"ab", true},
    {u"ab??", u"ab", true},
    {u"*.tx?", u"a.tx", true},
    {u"*.tx?", u"a.txt", true},
    {u"*.tx?", u"a.txtx", false},
    {u"?.txt", u"x.txt", true},
    {u"[ab].txt", u"[ab].txt", true},
    {u"[ab].txt", u"a.txt", false},
    {u"README", u"readme", true},
    {u"*\u010D*", u"\u010C", false},
    {u"", u"a", false},
    {u"a*b*c", u"aXbYc", true},
    {u"a*b*c", u"aXbY", false},
};

TEST(FileAdapter, WindowsMaskRules)
{
    for (const MaskCase &c : kMaskCases) {
        const QString mask = QString::fromUtf16(c.mask);
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(MatchesMask(name, mask), c.match) << mask.toStdString() << " ~ " << name.toStdString();
    }
}

TEST(FileAdapter, LongMaskAgainstLongNameIsCheap)
{
    const QString name(250, u'a');
    // 200 pairs of "*a" and a final b make 401 characters. The name holds no b, so no way of
    // sharing out its letters among the stars can match.
    const QString mask = QStringLiteral("*a").repeated(200) + u"b"_qs;
    EXPECT_FALSE(MatchesMask(name, mask));
    // Mask length has a limit: 254 stars and one letter, 255 characters together, still match, but
    // 256 stars are refused although stars alone would fit the name.
    EXPECT_TRUE(MatchesMask(name, QString(254, u'*') + u'a'));
    EXPECT_FALSE(MatchesMask(name, QString(256, u'*')));
    EXPECT_FALSE(MatchesMask(name, QString(1 << 20, u'?')));
}

// Googletest makes a new fixture object for each test, so what one test creates or changes in the
// tree can't reach another.
class FileAdapterTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty root.
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        Mk(u"Bin/App.exe"_qs, "MZ");
        Mk(u"Bin/lang/en.txt"_qs, "en");
        Mk(u"Bin/b.dll"_qs, "b");
        // Files are made out of order and in mixed case, so a sorted listing can't come from
        // creation order or from plain byte order, which would put "B2.dll" before "a.DLL".
        Mk(u"Bin/B2.dll"_qs, "b2");
        Mk(u"Bin/a.DLL"_qs, "a");
        // These two names are distinct on a case-sensitive file system but the same name under
        // Windows rules.
        Mk(u"twins/Same.txt"_qs, "1");
        Mk(u"twins/same.TXT"_qs, "2");
        Mk(u"odd/a\\b.txt"_qs, "x");
        Mk(u"data/.hidden"_qs, "h");
    }
    // Takes a path with forward slashes; a backslash in it stays part of the file's name. A failed
    // assertion here ends only this helper, not its caller.
    void Mk(const QString &rel, const QByteArray &data)
    {
        const QString path = root + u'/' + rel;
        // Opening a file doesn't create its folders, so everything before the last slash is made
        // first.
        QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QStringList Names(const QList<TAdapterEntry> &entries)
    {
        QStringList names;
        for (const TAdapterEntry &e : entries)
            names << e.Name;
        return names;
    }
    QTemporaryDir tmp;
    QString root;
};

TEST_F(FileAdapterTree, ResolvesComponentsIgnoringCase)
{
    // The same answers whether each lookup lists its folders or the adapter keeps the listings.
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cached listings" : "a listing per lookup");
        // A new adapter for each pass, so the cached pass starts without listings from the other.
        TFileAdapter fa(root, cache);
        QString native, err;
        EXPECT_EQ(fa.Resolve(u"bin\\app.EXE"_qs, native, err), TLookupResult::Found) << err.toStdString();
        // The native path carries the spelling on disk, not the one asked for.
        EXPECT_EQ(native, root + u"/Bin/App.exe"_qs);
        EXPECT_EQ(fa.Resolve(u".\\BIN\\LANG\\"_qs, native, err), TLookupResult::Found);
        EXPECT_EQ(native, root + u"/Bin/lang"_qs);
        // A lone backslash stands for the adapter's root.
        EXPECT_EQ(fa.Resolve(u"\\"_qs, native, err), TLookupResult::Found);
        EXPECT_EQ(native, root);
        EXPECT_EQ(fa.ResolveFile(u"bin/lang/en.txt"_qs, native, err), TLookupResult::Found);
        // An entry of the wrong kind counts as not found, not as an error.
        EXPECT_EQ(fa.ResolveFile(u"bin\\lang"_qs, native, err), TLookupResult::NotFound);
        EXPECT_EQ(fa.ResolveFolder(u"bin\\app.exe"_qs, native, err), TLookupResult::NotFound);
        // A trailing backslash asks for a folder, so an existing file doesn't satisfy it.
        EXPECT_EQ(fa.Resolve(u"bin\\app.exe\\"_qs, native, err), TLookupResult::NotFound);
        EXPECT_EQ(fa.Resolve(u"bin\\app.exe\\x"_qs, native, err), TLookupResult::NotFound);
        EXPECT_EQ(fa.Resolve(u"bin\\missing.exe"_qs, native, err), TLookupResult::NotFound);
        // A failed lookup leaves no path from an earlier success.
        EXPECT_TRUE(native.isEmpty());
    }
}

TEST_F(FileAdapterTree, TwoMatchesAreAnError)
{
    TFileAdapter fa(root);
    QString native, err;
    // The name asked for equals neither spelling on disk and matches both, so the adapter reports
    // an error instead of picking one.
    EXPECT_EQ(fa.Resolve(u"twins\\same.txt"_qs, native, err), TLookupResult::Error);
    EXPECT_TRUE(err.contains(u"same.txt"_qs)) << err.toStdString();
    QString cachedErr;
    EXPECT_EQ(TFileAdapter(root, true).Resolve(u"twins\\same.txt"_qs, native, cachedErr),
              TLookupResult::Error);
    EXPECT_EQ(cachedErr, err);
    QList<TAdapterEntry> entries;
    EXPECT_FALSE(fa.List(u"twins\\*.txt"_qs, entries, err));
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(fa.List(u"twins\\x*"_qs, entries, err)); // the twins are not listed, so no clash
}

TEST_F(FileAdapterTree, OutsidePathsAreRefused)
{
    TFileAdapter fa(root + u"/Bin"_qs);
    QString native, err;
    // The root is Bin, so "twins" and "data" exist but lie outside it. The second path goes down
    // one level and up two, ending beside Bin.
    for (const char16_t *bad :
         {u"..\\twins", u"lang\\..\\..\\data", u"C:\\Windows", u"\\\\srv\\x", u"a\nb"}) {
        EXPECT_EQ(fa.Resolve(QString::fromUtf16(bad), native, err), TLookupResult::Error);
        EXPECT_FALSE(fa.MapForCreate(QString::fromUtf16(bad), native, err));
        EXPECT_FALSE(fa.ForceFolders(QString::fromUtf16(bad), native, err));
        QList<TAdapterEntry> entries;
        EXPECT_FALSE(fa.List(QString::fromUtf16(bad), entries, err));
    }
}

TEST_F(FileAdapterTree, ListsInOneFixedOrder)
{
    TFileAdapter fa(root);
    QList<TAdapterEntry> entries;
    QString err;
    ASSERT_TRUE(fa.List(u"BIN\\*.dll"_qs, entries, err)) << err.toStdString();
    // Case is ignored in sorting: "b.dll" precedes "B2.dll" because the dot sorts before the digit
    // 2.
    EXPECT_EQ(Names(entries), (QStringList{u"a.DLL"_qs, u"b.dll"_qs, u"B2.dll"_qs}));
    ASSERT_TRUE(fa.List(u"bin\\*.*"_qs, entries, err));
    EXPECT_EQ(Names(entries),
              (QStringList{u"a.DLL"_qs, u"App.exe"_qs, u"b.dll"_qs, u"B2.dll"_qs, u"lang"_qs}));
    EXPECT_TRUE(entries[4].IsDir);
    EXPECT_EQ(entries[4].Attr & faDirectory, faDirectory);
    EXPECT_TRUE(entries[1].IsRegular);
    EXPECT_EQ(entries[1].Size, 2);
    ASSERT_TRUE(fa.List(u"data\\*"_qs, entries, err));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].Attr & faHidden, faHidden);
    // A missing folder gives a successful, empty listing.
    ASSERT_TRUE(fa.List(u"nothere\\*.*"_qs, entries, err));
    EXPECT_TRUE(entries.isEmpty());
    // Nothing follows the backslash, so the mask is empty and matches no entry.
    ASSERT_TRUE(fa.List(u"bin\\"_qs, entries, err));
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(FileAdapterTree, NamesThatCannotExistOnWindowsFailTheListing)
{
    TFileAdapter fa(root);
    QList<TAdapterEntry> entries;
    QString err;
    // The backslash is legal in a Linux file name but would read as a separator in a Windows path,
    // so one such match fails the whole listing.
    EXPECT_FALSE(fa.List(u"odd\\*.txt"_qs, entries, err));
    EXPECT_TRUE(err.contains(u"a\\b.txt"_qs)) << err.toStdString();
    // A name whose bytes are no UTF-8 text.
    QDir().mkpath(root + u"/raw"_qs);
    // The byte 0xff is appended after encoding, since a QString can't be relied on to carry it to
    // the disk unchanged.
    const QByteArray raw = QFile::encodeName(root + u"/raw/"_qs) + "bad\xff.txt";
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(fa.List(u"raw\\*.txt"_qs, entries, err));
    EXPECT_TRUE(entries.isEmpty());
}

TEST_F(FileAdapterTree, CreatesFoldersUnderExistingOnesWhateverTheirCase)
{
    TFileAdapter fa(root);
    QString native, err;
    ASSERT_TRUE(fa.ForceFolders(u"BIN\\New\\Deep\\"_qs, native, err)) << err.toStdString();
    EXPECT_EQ(native, root + u"/Bin/New/Deep"_qs);
    EXPECT_TRUE(QFileInfo(native).isDir());
    // The second call finds the folders made by the first and returns their spelling.
    ASSERT_TRUE(fa.ForceFolders(u"bin\\new\\deep"_qs, native, err));
    EXPECT_EQ(native, root + u"/Bin/New/Deep"_qs);
    EXPECT_FALSE(fa.ForceFolders(u"bin\\app.exe\\x"_qs, native, err));
    // The file need not exist: its folders take the spelling on disk, its own name the one given.
    ASSERT_TRUE(fa.MapForCreate(u"bin\\LANG\\de.txt"_qs, native, err));
    EXPECT_EQ(native, root + u"/Bin/lang/de.txt"_qs);
    EXPECT_FALSE(fa.MapForCreate(u"bin\\app.exe\\x.txt"_qs, native, err));
}

TEST_F(FileAdapterTree, LinksAreReportedAndFollowedForReading)
{
    // The target is relative to the folder that holds the link, here the root.
    ASSERT_EQ(symlink("Bin", QFile::encodeName(root + u"/ln"_qs).constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(root + u"/dangling"_qs).constData()), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(root + u"/data/pipe"_qs).constData(), 0600), 0);
    TFileAdapter fa(root);
    QString native, err;
    EXPECT_EQ(fa.ResolveFile(u"LN\\app.exe"_qs, native, err), TLookupResult::Found);
    QList<TAdapterEntry> entries;
    ASSERT_TRUE(fa.List(u"*"_qs, entries, err));
    for (const TAdapterEntry &e : entries) {
        if (e.Name == u"ln") {
            EXPECT_TRUE(e.IsLink && e.IsDir);
            EXPECT_TRUE(e.Attr & faReparsePoint);
        }
        if (e.Name == u"dangling") {
            // With no target to describe, a dangling link is neither folder nor regular file, yet
            // it is still listed.
            EXPECT_TRUE(e.IsLink && !e.IsDir && !e.IsRegular);
        }
    }
    ASSERT_TRUE(fa.List(u"data\\p*"_qs, entries, err));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].IsRegular); // a FIFO is never opened as a source file
    EXPECT_EQ(fa.ResolveFile(u"data\\pipe"_qs, native, err), TLookupResult::NotFound);
}

TEST_F(FileAdapterTree, ReadOnlyFilesCarryTheReadOnlyAttribute)
{
    const QString path = root + u"/Bin/b.dll"_qs;
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    TAdapterEntry entry;
    ASSERT_TRUE(ReadNativeEntry(path, entry));
    // Both bits must be set; masking leaves other attributes out of the comparison.
    EXPECT_EQ(entry.Attr & (faReadOnly | faArchive), faReadOnly | faArchive);
}

} // namespace
