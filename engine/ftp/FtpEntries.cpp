/*
 * Builds and searches the in-memory tree of remote folders and files. A folder owns its children
 * through unique_ptr, while Parent is a plain back pointer that the path routines climb. New
 * children go at the end of their list, so SortChildren must run before the index lookups, which
 * rely on the same CompareNames order.
 */
#include "ftp/FtpEntries.h"

#include <algorithm>

TFTPFileInfo::TFTPFileInfo(const QString &AName, qint64 ASize, const QDateTime &AModified,
                           TFTPFolderInfo *AParent)
    : Parent(AParent), Name(AName), Size(ASize), Modified(AModified)
{
}

QString TFTPFileInfo::GetPath() const
{
    const QString folder = Parent ? Parent->GetPath() : QString();
    // A file directly in the nameless root gets its bare name, without a leading "/".
    return folder.isEmpty() ? Name : folder + QLatin1Char('/') + Name;
}

TFTPFolderInfo::TFTPFolderInfo(const QString &AName, const QDateTime &AModified, TFTPFolderInfo *AParent)
    : Parent(AParent), Name(AName), Modified(AModified)
{
}

TFTPFolderInfo::~TFTPFolderInfo()
{
    Clear();
}

void TFTPFolderInfo::Clear()
{
    Folders.clear();
    Files.clear();
}

QString TFTPFolderInfo::GetPath() const
{
    QString path;
    // Climbs towards the root, putting each name in front: "b" inside "a" gives "b", then "a/b".
    for (const TFTPFolderInfo *folder = this; folder && !folder->Name.isEmpty(); folder = folder->Parent)
        path = path.isEmpty() ? folder->Name : folder->Name + QLatin1Char('/') + path;
    return path;
}

int TFTPFolderInfo::CompareNames(const QString &A, const QString &B)
{
    const int locale = QString::localeAwareCompare(A, B);
    return locale != 0 ? locale : A.compare(B);
}

namespace {

template <typename List>
bool FindName(const List &AList, const QString &AName, int &Index)
{
    const auto it =
        std::lower_bound(AList.begin(), AList.end(), AName, [](const auto &item, const QString &name) {
            return TFTPFolderInfo::CompareNames(item->Name, name) < 0;
        });
    Index = static_cast<int>(it - AList.begin());
    // lower_bound may stop at the end or at a later name, so both are checked.
    return it != AList.end() && (*it)->Name == AName;
}

template <typename List>
void SortByName(List &AList)
{
    // Stable, so entries with equal names keep the order they were added in and a lookup finds the
    // first.
    std::stable_sort(AList.begin(), AList.end(), [](const auto &a, const auto &b) {
        return TFTPFolderInfo::CompareNames(a->Name, b->Name) < 0;
    });
}

} // namespace

bool TFTPFolderInfo::GetFolderIndex(const QString &AFolderName, int &Index) const
{
    return FindName(Folders, AFolderName, Index);
}

bool TFTPFolderInfo::GetFileIndex(const QString &AFileName, int &Index) const
{
    return FindName(Files, AFileName, Index);
}

TFTPFolderInfo *TFTPFolderInfo::AddFolder(const QString &AName, const QDateTime &AModified)
{
    Folders.push_back(std::make_unique<TFTPFolderInfo>(AName, AModified, this));
    // Growing or sorting the list moves only the unique_ptr, so this pointer holds until the child
    // is freed.
    return Folders.back().get();
}

TFTPFileInfo *TFTPFolderInfo::AddFile(const QString &AName, qint64 ASize, const QDateTime &AModified)
{
    Files.push_back(std::make_unique<TFTPFileInfo>(AName, ASize, AModified, this));
    return Files.back().get();
}

void TFTPFolderInfo::SortChildren()
{
    SortByName(Folders);
    SortByName(Files);
}
