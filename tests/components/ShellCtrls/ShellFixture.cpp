/*
 * Builds the folder tree that the shell tests run on, and gives them independent means to judge
 * the results: the system's own tools and a way to lose root's file access for a while. The
 * constructor makes the entries in a chain that stops at the first failure, and Valid() reports
 * the outcome, so tests check it before they use the tree. FindListing runs find through RunTool
 * and turns its lines into records.
 */
#include "ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace shelltest {

namespace {

// A short write counts as failure too, since the tests rely on exact sizes.
bool WriteText(const QString &APath, const QByteArray &AText)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(AText) == AText.size();
}

// The target is stored as written, relative to the link's own folder, and need not exist; that is
// how "broken" comes to point nowhere.
bool Link(const char *ATarget, const QString &ALink)
{
    return ::symlink(ATarget, QFile::encodeName(ALink).constData()) == 0;
}

} // namespace

TShellFixture::TShellFixture()
{
    if (!FDir.isValid())
        return;
    const QDir root(FDir.path());
    // locked/sub has to be made here, while locked still has its normal mode.
    bool ok = root.mkpath(QStringLiteral("b/inner")) && root.mkdir(QStringLiteral("empty")) &&
              root.mkdir(QStringLiteral("onlyfiles")) && root.mkpath(QStringLiteral("locked/sub")) &&
              root.mkdir(QStringLiteral(".hidden"));
    ok = ok && WriteText(Sub(QStringLiteral("b/note.txt")), "note\n") &&
         WriteText(Sub(QStringLiteral("onlyfiles/x.txt")), "x\n") &&
         WriteText(Sub(QStringLiteral("c.txt")), QByteArray(1500, 'c')) &&
         WriteText(Sub(QStringLiteral("File1.txt")), "1\n") &&
         WriteText(Sub(QStringLiteral("file2.txt")), "2\n") &&
         WriteText(Sub(QStringLiteral("file10.txt")), QByteArray(3000, 'x'));
    ok = ok && Link("b", Sub(QStringLiteral("dirlink"))) && Link("c.txt", Sub(QStringLiteral("link.txt"))) &&
         Link("nowhere", Sub(QStringLiteral("broken"))) &&
         ::mkfifo(QFile::encodeName(Sub(QStringLiteral("fifo"))).constData(), 0600) == 0;
    // A real archive, written by Python's zipfile.
    ok = ok && QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, zipfile\n"
                                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                                 "    z.writestr('inside/readme.txt', 'hello')\n"),
                                  Sub(QStringLiteral("a.zip"))}) == 0;
    // Comes last: with mode 000 an ordinary user can no longer reach into the folder.
    ok = ok && ::chmod(QFile::encodeName(Sub(QStringLiteral("locked"))).constData(), 0) == 0;
    FValid = ok;
}

// Runs before FDir's destructor removes the tree; without access to locked, an ordinary user could
// not delete the sub folder in it.
TShellFixture::~TShellFixture()
{
    ::chmod(QFile::encodeName(Sub(QStringLiteral("locked"))).constData(), 0700);
}

QString RunTool(const QString &AProgram, const QStringList &AArguments)
{
    QProcess process;
    process.start(AProgram, AArguments);
    // A program that cannot be started also ends here, because waitForFinished then returns false.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::vector<TFindEntry> FindListing(const QString &AFolder)
{
    std::vector<TFindEntry> result;
    // With -L, dirlink is reported as d and link.txt with the size of c.txt. The doubled
    // backslashes leave \t and \n for find itself to interpret.
    const QString out =
        RunTool(QStringLiteral("find"),
                {QStringLiteral("-L"), AFolder, QStringLiteral("-mindepth"), QStringLiteral("1"),
                 QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-printf"),
                 QStringLiteral("%f\\t%y\\t%s\\t%TY-%Tm-%Td %TH:%TM\\n")});
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A name that holds a tab gives five fields, and its line is dropped.
        if (fields.size() != 4)
            continue;
        result.push_back(TFindEntry{fields[0], fields[1].at(0), fields[2].toLongLong(), fields[3]});
    }
    return result;
}

TNoFileAccessOverride::TNoFileAccessOverride()
{
    // Pid 0 means the calling thread. Version 3 of the interface spreads the capability bits over
    // two structures, hence the arrays of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, FSaved) != 0)
        return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    // Both capabilities have numbers below 32, so they sit in the first structure. Only the
    // effective set is reduced; the permitted set keeps them, which is what lets the destructor
    // raise them again.
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    reduced[0].effective &= ~mask;
    FChanged = ::syscall(SYS_capset, &header, reduced) == 0;
    EXPECT_TRUE(FChanged) << "could not drop the file access capabilities";
}

TNoFileAccessOverride::~TNoFileAccessOverride()
{
    // Without a successful change there is nothing to put back, and FSaved may not even have been
    // filled.
    if (!FChanged)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, FSaved);
}

} // namespace shelltest
