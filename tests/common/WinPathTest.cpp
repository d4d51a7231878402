/*
 * Pins down the winpath functions by example: splitting a path into folder, name and extension,
 * rewriting target paths, comparing text, and refusing relative paths that could lead elsewhere.
 * Two tables drive loops that convert a UTF-16 literal to QString and put the path in the failure
 * trace; the other checks are mostly single calls. Paths are handled as plain text, so no test
 * creates a file or folder.
 */
#include "WinPath.h"

#include <gtest/gtest.h>

using winpath::TPathProblem;

namespace {

struct PartsCase
{
    const char16_t *path;
    const char16_t *filePath;
    const char16_t *fileName;
    const char16_t *ext;
};

// The folder part keeps its closing delimiter, and folder plus name gives back the whole input:
// "C:app.tar.gz" splits into "C:" and "app.tar.gz". The extension runs from the last dot of the
// name, so it is ".gz" there, empty for "dir.d\file" whose dot is in the folder, and all of
// ".bashrc".
const PartsCase kPartsCases[] = {
    {u"bin\\app.exe", u"bin\\", u"app.exe", u".exe"},
    {u"app", u"", u"app", u""},
    {u"C:app.tar.gz", u"C:", u"app.tar.gz", u".gz"},
    {u"dir.d\\file", u"dir.d\\", u"file", u""},
    {u"dir\\", u"dir\\", u"", u""},
    {u".bashrc", u"", u".bashrc", u".bashrc"},
    {u"a/b.txt", u"", u"a/b.txt", u".txt"}, // "/" is not a delimiter of the name functions
    {u"", u"", u"", u""},
};

TEST(WinPath, ExtractsFolderNameAndExtension)
{
    for (const PartsCase &c : kPartsCases) {
        const QString path = QString::fromUtf16(c.path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(winpath::ExtractFilePath(path), QString::fromUtf16(c.filePath));
        EXPECT_EQ(winpath::ExtractFileName(path), QString::fromUtf16(c.fileName));
        EXPECT_EQ(winpath::ExtractFileExt(path), QString::fromUtf16(c.ext));
    }
    EXPECT_EQ(winpath::ChangeFileExt(u"a\\b.txt"_qs, u".zip"_qs), u"a\\b.zip"_qs);
    // The name b has no dot, so an empty new extension leaves the path whole; cutting at the
    // folder's dot would give "a".
    EXPECT_EQ(winpath::ChangeFileExt(u"a.d\\b"_qs, u""_qs), u"a.d\\b"_qs);
}

TEST(WinPath, DottedFormOfTargetPaths)
{
    EXPECT_EQ(winpath::DottedPath(u""_qs), u".\\"_qs);
    EXPECT_EQ(winpath::DottedPath(u"bin"_qs), u".\\bin\\"_qs);
    EXPECT_EQ(winpath::DottedPath(u"\\bin"_qs), u".\\bin\\"_qs);
    EXPECT_EQ(winpath::DottedPath(u".\\bin\\"_qs), u".\\bin\\"_qs);
    // A lone separator stands for the root, so it gives the same ".\" as an empty path.
    EXPECT_EQ(winpath::DottedPath(u"\\"_qs), u".\\"_qs);
    EXPECT_EQ(winpath::DottedPathNoDelim(u""_qs), u"."_qs);
    EXPECT_EQ(winpath::DottedPathNoDelim(u"logs"_qs), u".\\logs"_qs);
    EXPECT_EQ(winpath::StripRootPrefix(u".\\a\\b"_qs), u"a\\b"_qs);
    EXPECT_EQ(winpath::StripRootPrefix(u"\\a"_qs), u"a"_qs);
    EXPECT_EQ(winpath::StripRootPrefix(u"..\\a"_qs), u"..\\a"_qs);
    EXPECT_EQ(winpath::JoinPath(u"C:\\src"_qs, u"a.txt"_qs), u"C:\\src\\a.txt"_qs);
    EXPECT_EQ(winpath::JoinPath(u"C:\\src\\"_qs, u"a.txt"_qs), u"C:\\src\\a.txt"_qs);
}

TEST(WinPath, CaseIsFoldedForAsciiLettersOnly)
{
    EXPECT_TRUE(winpath::SameText(u"Bin\\App.EXE"_qs, u"bin\\app.exe"_qs));
    EXPECT_FALSE(winpath::SameText(u"\u010C"_qs, u"\u010D"_qs)); // Č / č
    EXPECT_TRUE(winpath::StartsWithText(u"Program\\Bin\\x"_qs, u"program\\bin\\"_qs));
    // Folding decides the order: by raw code "a" (97) comes after "B" (66), yet it must sort
    // before it. In the next check the shorter text comes first, because its letters all match.
    EXPECT_LT(winpath::CompareText(u"a"_qs, u"B"_qs), 0);
    EXPECT_LT(winpath::CompareText(u"ab"_qs, u"ABC"_qs), 0);
}

struct PathCase
{
    const char16_t *path;
    TPathProblem problem;
};

// One leading "\" or ".\" and one closing separator are accepted, but not a second: "bin\\" has an
// empty component and ".\.\b" a dot component. A colon counts as Drive right after a first letter,
// as in "c:x", and as Colon further on. Components such as "..." and ".. " are refused like "..".
const PathCase kPathCases[] = {
    {u"", TPathProblem::None},
    {u".", TPathProblem::None},
    {u".\\", TPathProblem::None},
    {u"bin\\app.exe", TPathProblem::None},
    {u".\\bin\\app.exe", TPathProblem::None},
    {u"\\bin\\", TPathProblem::None},
    {u"bin/*.dll", TPathProblem::None},
    {u"a b\\c d.txt", TPathProblem::None},
    {u"[x]\\y", TPathProblem::None},
    {u"C:\\x", TPathProblem::Drive},
    {u"c:x", TPathProblem::Drive},
    {u"a\\C:\\x", TPathProblem::Colon},
    {u"file.txt:stream", TPathProblem::Colon},
    {u"\\\\server\\share\\a", TPathProblem::Unc},
    {u"//server/share", TPathProblem::Unc},
    {u"\\\\?\\C:\\a", TPathProblem::Unc},
    {u"..\\up", TPathProblem::DotComponent},
    {u"a\\..\\b", TPathProblem::DotComponent},
    {u"a/../b", TPathProblem::DotComponent},
    {u"a\\..", TPathProblem::DotComponent},
    {u"a\\.\\b", TPathProblem::DotComponent},
    {u".\\.\\b", TPathProblem::DotComponent},
    {u"a\\...\\b", TPathProblem::DotComponent},
    {u"a\\.. \\b", TPathProblem::DotComponent},
    {u"a\\\\b", TPathProblem::EmptyComponent},
    {u"a/\\b", TPathProblem::EmptyComponent},
    {u"a\\ \\b", TPathProblem::EmptyComponent},
    {u"bin\\\\", TPathProblem::EmptyComponent},
    {u".\\\\x", TPathProblem::EmptyComponent},
    {u"a\tb", TPathProblem::ControlChar},
    {u"a\r\nb", TPathProblem::ControlChar},
};

TEST(WinPath, OutsidePathsAreRefused)
{
    for (const PathCase &c : kPathCases) {
        const QString path = QString::fromUtf16(c.path);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(winpath::CheckRelativePath(path), c.problem);
    }
    // The null character needs a literal that carries its length; fromUtf16 on a bare pointer, as
    // in the loop, would stop at it and check just "a".
    EXPECT_EQ(winpath::CheckRelativePath(QString(u"a\0b"_qs)), TPathProblem::ControlChar);
}

TEST(WinPath, FileNameChecks)
{
    EXPECT_EQ(winpath::CheckFileName(u""_qs), TPathProblem::None);
    EXPECT_EQ(winpath::CheckFileName(u"app.exe"_qs), TPathProblem::None);
    EXPECT_EQ(winpath::CheckFileName(u".."_qs), TPathProblem::DotComponent);
    EXPECT_EQ(winpath::CheckFileName(u"."_qs), TPathProblem::DotComponent);
    // A separator inside a file name is reported as EmptyComponent, although "bin\app.exe" passes
    // as a relative path.
    EXPECT_EQ(winpath::CheckFileName(u"a\\b"_qs), TPathProblem::EmptyComponent);
    EXPECT_EQ(winpath::CheckFileName(u"a:b"_qs), TPathProblem::Colon);
    EXPECT_EQ(winpath::CheckFileName(u"a\nb"_qs), TPathProblem::ControlChar);
    EXPECT_TRUE(winpath::IsValidWindowsName(u"readme.txt"_qs));
    for (const char16_t *bad :
         {u"a\\b", u"a/b", u"a:b", u"a*", u"a?", u"a\"", u"a<", u"a>", u"a|", u"a\x01", u".", u".."})
        EXPECT_FALSE(winpath::IsValidWindowsName(QString::fromUtf16(bad)))
            << QString::fromUtf16(bad).toStdString();
}

TEST(WinPath, SplitsComponentsAtBothSeparators)
{
    EXPECT_EQ(winpath::SplitComponents(u".\\a/b\\c\\"_qs), (QStringList{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(winpath::SplitComponents(u"\\"_qs), QStringList());
    EXPECT_EQ(winpath::SplitComponents(u"x"_qs), QStringList{u"x"_qs});
    EXPECT_EQ(winpath::SplitComponents(u"."_qs), QStringList());
}

} // namespace
