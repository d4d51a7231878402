/*
 * Checks the text ids that stand for places in the folder tree, and the order in which names are
 * listed. An id is a normalised absolute path, with the desktop as one more level above the root
 * "/". The id tests take paths apart, join them again and compare them. The order tests hold a
 * direct comparison, a precomputed sort key and a sort built on keys against each other, since the
 * three must agree.
 */
#include "ShellCtrls/ItemIdLists.h"
#include "ShellCtrls/NaturalOrder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ShellItemIds, PathsBecomeNormalisedIds)
{
    struct TCase
    {
        const char *Path;
        bool Ok;
        const char *ID;
    };
    // Doubled and trailing slashes and "." drop out, and ".." removes the name before it. Climbing
    // above the root fails and does not stop at "/". Relative paths fail too, and "~" is not
    // expanded. Case is kept.
    const TCase cases[] = {
        {"/", true, "/"},        {"/a/b/", true, "/a/b"}, {"//a//./b", true, "/a/b"},
        {"/a/../b", true, "/b"}, {"/..", false, ""},      {"/../x", false, ""},
        {"", false, ""},         {"a/b", false, ""},      {"~/x", false, ""},
        {"/A/b", true, "/A/b"},
    };
    for (const TCase &c : cases) {
        // The starting text shows that a failed call leaves the caller's id as it was.
        TItemID id = QStringLiteral("unchanged");
        EXPECT_EQ(TryPathToID(QString::fromUtf8(c.Path), id), c.Ok) << c.Path;
        EXPECT_EQ(id, c.Ok ? QString::fromUtf8(c.ID) : QStringLiteral("unchanged")) << c.Path;
    }
}

TEST(ShellItemIds, ItemsCountFromTheDesktop)
{
    struct TCase
    {
        const char *ID;
        int Count;
        const char *Parent;
        const char *Last;
    };
    // The root is itself an item, so "/a/b c/d.txt" counts 4: the root and three names. A space is
    // part of a name and does not split it.
    const TCase cases[] = {
        {"", 0, "", ""},
        {"/", 1, "", "/"},
        {"/a", 2, "/", "a"},
        {"/a/b", 3, "/a", "b"},
        {"/a/b c/d.txt", 4, "/a/b c", "d.txt"},
    };
    for (const TCase &c : cases) {
        const TItemID id = QString::fromUtf8(c.ID);
        EXPECT_EQ(PidlItemCount(id), c.Count) << c.ID;
        EXPECT_EQ(StripLastPidlItem(id), QString::fromUtf8(c.Parent)) << c.ID;
        EXPECT_EQ(CloneLastPidlItem(id), QString::fromUtf8(c.Last)) << c.ID;
        // The parent joined with the last item gives the item again.
        if (!id.isEmpty()) {
            // For "/a" this joins "/" and "a", where a second slash would be the easy mistake. The
            // desktop is left out because it has no last item to split off.
            EXPECT_EQ(JoinPidls(StripLastPidlItem(id), CloneLastPidlItem(id)), id) << c.ID;
        }
    }
}

TEST(ShellItemIds, AncestorsRunFromTheDesktopToTheParent)
{
    // An item three levels below the desktop has three ancestors: the desktop, then one more item each time.
    EXPECT_EQ(PidlAncestorList(QStringLiteral("/a/b")),
              (QStringList{QString(), QStringLiteral("/"), QStringLiteral("/a")}));
    // The root has the desktop as its one ancestor, and the desktop has none, so a walk up the
    // list ends there.
    EXPECT_EQ(PidlAncestorList(QStringLiteral("/")), QStringList{QString()});
    EXPECT_TRUE(PidlAncestorList(QString()).isEmpty());
    for (const QString &ancestor : PidlAncestorList(QStringLiteral("/x/y/z")))
        EXPECT_TRUE(IsPidlBelow(QStringLiteral("/x/y/z"), ancestor)) << ancestor.toStdString();
}

TEST(ShellItemIds, JoinAndCompare)
{
    // A separator goes in only where one is needed: none after the desktop or the root, one after
    // "/a". The second part may hold several items, and joining nothing gives the parent back.
    EXPECT_EQ(JoinPidls(QString(), QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(JoinPidls(QStringLiteral("/"), QStringLiteral("bin")), QStringLiteral("/bin"));
    EXPECT_EQ(JoinPidls(QStringLiteral("/a"), QStringLiteral("b/c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(JoinPidls(QStringLiteral("/a"), QString()), QStringLiteral("/a"));
    EXPECT_TRUE(SamePidls(QStringLiteral("/a/b"), QStringLiteral("/a/b")));
    // Folder names are case-sensitive on this file system.
    EXPECT_FALSE(SamePidls(QStringLiteral("/a/B"), QStringLiteral("/a/b")));
    // "/ab" starts with the text "/a" but is a sibling, so whole names have to be compared. An
    // item is not below itself either.
    EXPECT_FALSE(IsPidlBelow(QStringLiteral("/ab"), QStringLiteral("/a")));
    EXPECT_TRUE(IsPidlBelow(QStringLiteral("/a/b"), QStringLiteral("/a")));
    EXPECT_FALSE(IsPidlBelow(QStringLiteral("/a"), QStringLiteral("/a")));
}

TEST(ShellNaturalOrder, NamesSortAsPeopleReadThem)
{
    // Digits compare by value, so 2 comes before 10, and letters compare first without case. Ties
    // are then settled in a fixed way: "File1" before "file1", and "file1" before "file01", with
    // both still ahead of "file2". The longest number does not fit a 64-bit integer, so digit runs
    // cannot be converted to one for comparing.
    const QStringList expected = {
        QStringLiteral("1"),
        QStringLiteral("2"),
        QStringLiteral("10"),
        QStringLiteral("a"),
        QStringLiteral("B"),
        QStringLiteral("file"),
        QStringLiteral("File1"),
        QStringLiteral("file1"),
        QStringLiteral("file01"),
        QStringLiteral("file2"),
        QStringLiteral("file2a"),
        QStringLiteral("file2b"),
        QStringLiteral("file10"),
        QStringLiteral("file10.txt"),
        QStringLiteral("file99999999999999999999"),
        QStringLiteral("file100000000000000000000"),
        QStringLiteral("filex"),
        QStringLiteral("Zeta"),
        QStringLiteral("zeta2"),
    };
    QStringList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    // Reversing and rotating gives the same disorder on each run, so a failure can be repeated.
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(),
              [](const QString &a, const QString &b) { return NaturalCompareText(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
}

TEST(ShellNaturalOrder, SortKeysGiveTheSameOrder)
{
    QStringList names;
    const char *parts[] = {"",   "a",   "A",  "b", "file", "File", "0", "00", "1", "01", "9",
                           "10", "099", "x.", ".", "_",    "~",    "z", "é",  "É", "ß",  " "};
    // Joining each part with each other part, itself included, gives 22 * 22 = 484 names. Digit
    // runs, case pairs and accents so meet at the joins, and "0" with "00" gives the same name as
    // "00" with "0".
    for (const char *p : parts) {
        for (const char *q : parts)
            names.append(QString::fromUtf8(p) + QString::fromUtf8(q));
    }
    for (const QString &a : names) {
        for (const QString &b : names) {
            const int byKey = NaturalSortKey(a).compare(NaturalSortKey(b));
            // Equal keys prove nothing, because the key may leave out a difference that the full
            // comparison sees. Different keys must agree with it.
            if (byKey != 0) {
                EXPECT_EQ(byKey < 0, NaturalCompareText(a, b) < 0)
                    << a.toStdString() << " / " << b.toStdString();
            }
        }
    }
    std::vector<QString> byKeys(names.begin(), names.end());
    // The first function gives the same value for each name, so the text alone decides. The sort
    // has to settle equal keys by the full comparison, or the result would differ from the direct
    // sort below.
    NaturalSort(
        byKeys, [](const QString &) { return 0; }, [](const QString &s) { return QStringView(s); });
    QStringList direct = names;
    std::sort(direct.begin(), direct.end(),
              [](const QString &a, const QString &b) { return NaturalCompareText(a, b) < 0; });
    EXPECT_EQ(QStringList(byKeys.begin(), byKeys.end()), direct);
}

TEST(ShellNaturalOrder, OnlyEqualNamesCompareEqual)
{
    const char *pairs[][2] = {{"a", "A"}, {"x1", "x01"}, {"file", "file"}, {"", ""}, {"é", "É"}};
    for (const auto &pair : pairs) {
        const QString a = QString::fromUtf8(pair[0]);
        const QString b = QString::fromUtf8(pair[1]);
        const int ab = NaturalCompareText(a, b);
        // Swapping the names must give the exact negative, not just another sign. Zero is kept for
        // identical text: "x1" and "x01" have equal values and still differ, which keeps a sorted
        // list the same from run to run.
        EXPECT_EQ(ab, -NaturalCompareText(b, a)) << pair[0];
        EXPECT_EQ(ab == 0, a == b) << pair[0];
    }
}

} // namespace
