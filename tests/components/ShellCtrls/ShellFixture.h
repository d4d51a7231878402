#pragma once

#include <QChar>
#include <QString>
#include <QTemporaryDir>

#include <linux/capability.h>

#include <vector>

namespace shelltest {

// A folder made by the test with every kind of entry the views meet:
//   b/ (with b/inner/ and b/note.txt), empty/, onlyfiles/ (x.txt), locked/ (mode 000, holds sub/),
//   .hidden/, dirlink -> b, a.zip (a real archive), c.txt, File1.txt, file2.txt, file10.txt,
//   link.txt -> c.txt, broken -> nowhere, fifo (a named pipe).
class TShellFixture
{
public:
    TShellFixture();
    ~TShellFixture();

    bool Valid() const { return FValid; }
    QString Path() const { return FDir.path(); }
    QString Sub(const QString &ARelative) const { return FDir.path() + QLatin1Char('/') + ARelative; }

private:
    QTemporaryDir FDir;
    bool FValid = false;
};

// One line of `find -L <folder> -mindepth 1 -maxdepth 1 -printf ...`: the entry's name, its type letter as
// find gives it (d, f, p, l for a broken link, ...), size and modification time as "YYYY-MM-DD HH:MM".
struct TFindEntry
{
    QString Name;
    QChar Type;
    qint64 Size = 0;
    QString Modified;
};

// The entries of a folder as find lists them, in find's order; empty when find fails.
std::vector<TFindEntry> FindListing(const QString &AFolder);

// Output of a command (stdout, trimmed); empty when it fails.
QString RunTool(const QString &AProgram, const QStringList &AArguments);

// While it lives, this thread meets the permission bits even as root: the capabilities that override them
// are left out of its effective set (and put back at the end), so a folder of mode 000 cannot be listed.
class TNoFileAccessOverride
{
public:
    TNoFileAccessOverride();
    ~TNoFileAccessOverride();
    TNoFileAccessOverride(const TNoFileAccessOverride &) = delete;
    TNoFileAccessOverride &operator=(const TNoFileAccessOverride &) = delete;

private:
    __user_cap_data_struct FSaved[2] = {};
    bool FChanged = false;
};

} // namespace shelltest
