#pragma once

#include <QString>
#include <QStringList>

// Items of the shell namespace are named by their item ID: "" is the desktop (the top of the namespace),
// "/" the computer (which is also the root folder of the file system), and every other item its normalised
// absolute path ("/home/user/data", no trailing "/", no "." or ".." components). IDs are values: copying one
// is an assignment, and nothing needs freeing.
using TItemID = QString;

inline constexpr QStringView DesktopID = u"";
inline constexpr QStringView ComputerID = u"/";

bool IsDesktopID(const TItemID &ID);

// The normalised ID of an absolute path ("//a/./b/" gives "/a/b"); false for an empty or relative path and
// for one that climbs above "/". The path need not exist.
bool TryPathToID(const QString &APath, TItemID &ID);

// Items before the end: 0 for the desktop, 1 for the computer, 2 for "/a", 3 for "/a/b".
int PidlItemCount(const TItemID &ID);
// The ID without its last item (the parent): "/a" for "/a/b", "/" for "/a", "" for "/" and for "".
TItemID StripLastPidlItem(const TItemID &ID);
// The last item alone: "b" for "/a/b", "/" for "/", "" for "".
TItemID CloneLastPidlItem(const TItemID &ID);
// ID1 followed by the items of ID2: JoinPidls("/a", "b/c") is "/a/b/c", JoinPidls("", "/") is "/"; an empty
// side gives the other.
TItemID JoinPidls(const TItemID &ID1, const TItemID &ID2);
// Every ancestor of the item, outermost first: the desktop, then one more item each time, ending with the
// item's parent. "/a/b" gives "", "/", "/a"; the desktop has none.
QStringList PidlAncestorList(const TItemID &ID);
// The two IDs name the same item (names are case-sensitive here, as the file system is).
bool SamePidls(const TItemID &ID1, const TItemID &ID2);
// ID lies below Ancestor (not equal to it).
bool IsPidlBelow(const TItemID &ID, const TItemID &Ancestor);
