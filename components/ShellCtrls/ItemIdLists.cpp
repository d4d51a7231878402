/*
 * Works on item IDs purely as text, without touching the file system. TryPathToID produces the
 * normalised form; the other functions rely on it and do not check it, so raw paths should go
 * through it first.
 */
#include "ItemIdLists.h"

#include <QDir>

bool IsDesktopID(const TItemID &ID)
{
    return ID.isEmpty();
}

// ID is written only on success.
bool TryPathToID(const QString &APath, TItemID &ID)
{
    if (!APath.startsWith(QLatin1Char('/')))
        return false;
    const QString cleaned = QDir::cleanPath(APath);
    // cleanPath keeps a ".." that would climb above the root; such a path names nothing.
    if (!cleaned.startsWith(QLatin1Char('/')) || cleaned == QLatin1String("/..") ||
        cleaned.startsWith(QLatin1String("/../")))
        return false;
    ID = cleaned;
    return true;
}

int PidlItemCount(const TItemID &ID)
{
    if (ID.isEmpty())
        return 0;
    if (ID == ComputerID)
        return 1;
    // Each "/" stands before one item and the computer adds one: "/a/b" has two, giving 3.
    return 1 + int(ID.count(QLatin1Char('/')));
}

TItemID StripLastPidlItem(const TItemID &ID)
{
    if (ID.isEmpty() || ID == ComputerID)
        return TItemID();
    const qsizetype slash = ID.lastIndexOf(QLatin1Char('/'));
    // A slash at position 0 means the parent is the computer, which keeps its "/" instead of
    // becoming empty.
    return slash <= 0 ? TItemID(ComputerID.toString()) : ID.left(slash);
}

TItemID CloneLastPidlItem(const TItemID &ID)
{
    if (ID.isEmpty() || ID == ComputerID)
        return ID;
    return ID.mid(ID.lastIndexOf(QLatin1Char('/')) + 1);
}

TItemID JoinPidls(const TItemID &ID1, const TItemID &ID2)
{
    if (ID1.isEmpty())
        return ID2;
    if (ID2.isEmpty())
        return ID1;
    // The computer's ID is itself the separator, so "/" and "a" give "/a" and not "//a".
    if (ID1 == ComputerID)
        return ID2.startsWith(QLatin1Char('/')) ? ID2 : QLatin1Char('/') + ID2;
    return ID1 + QLatin1Char('/') + ID2;
}

QStringList PidlAncestorList(const TItemID &ID)
{
    QStringList result;
    // The parent is added before the loop tests it, so the desktop's empty ID is included and then
    // ends the loop.
    for (TItemID parent = ID; !parent.isEmpty();) {
        parent = StripLastPidlItem(parent);
        result.prepend(parent);
    }
    return result;
}

bool SamePidls(const TItemID &ID1, const TItemID &ID2)
{
    return ID1 == ID2;
}

bool IsPidlBelow(const TItemID &ID, const TItemID &Ancestor)
{
    if (ID == Ancestor || ID.isEmpty())
        return false;
    if (Ancestor.isEmpty() || Ancestor == ComputerID)
        return true;
    // The separator test keeps "/ab" from counting as below "/a". The position exists, because ID
    // starts with Ancestor and differs from it, so it is longer.
    return ID.startsWith(Ancestor) && ID.at(Ancestor.size()) == QLatin1Char('/');
}
