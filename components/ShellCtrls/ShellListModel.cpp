/*
 * Feeds a table view with one row per shell item, owning the items and borrowing the root folder
 * they were listed from. SetFolders swaps rows and root together inside one model reset. Names are
 * available at once, while the other columns are read by data() when a cell's text is first asked
 * for, which needs the root to be still alive. Keyboard search arrives through match() and ends in
 * FindItem.
 */
#include "ShellListModel.h"

#include "ShellIcons.h"

TShellListModel::TShellListModel(QObject *AParent) : QAbstractTableModel(AParent)
{
    FColumns.push_back(TShellListColumn{QStringLiteral("Name"), Qt::AlignLeft, 25});
}

TShellListModel::~TShellListModel() = default;

void TShellListModel::SetColumns(std::vector<TShellListColumn> AColumns)
{
    const auto same = [](const TShellListColumn &a, const TShellListColumn &b) {
        return a.Caption == b.Caption && a.Alignment == b.Alignment && a.WidthChars == b.WidthChars;
    };
    // Unchanged columns skip the reset, because a reset costs the views their selection and
    // current row. Passing both end iterators makes lists of different length compare as unequal.
    if (std::equal(AColumns.begin(), AColumns.end(), FColumns.begin(), FColumns.end(), same))
        return;
    beginResetModel();
    FColumns = std::move(AColumns);
    endResetModel();
}

void TShellListModel::SetFolders(const TShellFolder *ARootFolder,
                                 std::vector<std::unique_ptr<TShellFolder>> AFolders)
{
    beginResetModel();
    // This destroys the previous items, so pointers obtained from Folder() earlier are dangling
    // from here on.
    FFolders = std::move(AFolders);
    FRootFolder = ARootFolder;
    endResetModel();
}

void TShellListModel::Clear()
{
    if (FFolders.empty() && !FRootFolder)
        return;
    beginResetModel();
    FFolders.clear();
    FRootFolder = nullptr;
    endResetModel();
}

// The model keeps ownership; a row out of range gives null.
TShellFolder *TShellListModel::Folder(int ARow) const
{
    return ARow >= 0 && ARow < FolderCount() ? FFolders[size_t(ARow)].get() : nullptr;
}

int TShellListModel::FindItem(const QString &APrefix, int AStart, bool AWrap) const
{
    const int count = FolderCount();
    if (count == 0)
        return -1;
    // A start outside the rows, such as -1, searches from the top.
    const int start = AStart < 0 || AStart >= count ? 0 : AStart;
    // With 5 rows and start 3 this visits 3 and 4, then 0, 1 and 2 when wrapping, or stops after 4
    // otherwise. An empty prefix matches the start row itself.
    for (int n = 0; n < count; ++n) {
        const int row = start + n;
        if (row >= count && !AWrap)
            break;
        const TShellFolder *folder = FFolders[size_t(row % count)].get();
        if (folder->DisplayName().startsWith(APrefix, Qt::CaseInsensitive))
            return row % count;
    }
    return -1;
}

int TShellListModel::rowCount(const QModelIndex &AParent) const
{
    // Cells have no children, so a valid parent has no rows.
    return AParent.isValid() ? 0 : FolderCount();
}

int TShellListModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : int(FColumns.size());
}

QVariant TShellListModel::data(const QModelIndex &AIndex, int ARole) const
{
    TShellFolder *folder = AIndex.isValid() ? Folder(AIndex.row()) : nullptr;
    if (!folder || AIndex.column() >= columnCount())
        return QVariant();
    switch (ARole) {
    case Qt::DisplayRole:
        if (AIndex.column() == 0)
            return folder->DisplayName();
        // Loading here limits the file-system reads to rows whose texts are requested; repeated
        // calls keep what was loaded.
        if (FRootFolder)
            folder->LoadColumnDetails(*FRootFolder, columnCount());
        // Detail indexes start at 1 and column 0 is the name, so the column number fits unchanged.
        // Without a root nothing may have been loaded, and GetDetails would throw.
        return folder->DetailsLoaded() ? folder->GetDetails(AIndex.column()) : QString();
    case Qt::DecorationRole:
        if (AIndex.column() == 0 && FIcons)
            return FIcons->Icon(*folder);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment(FColumns[size_t(AIndex.column())].Alignment | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant TShellListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= columnCount())
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    if (ARole == Qt::DisplayRole)
        return FColumns[size_t(ASection)].Caption;
    if (ARole == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(FColumns[size_t(ASection)].Alignment | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags TShellListModel::flags(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QModelIndexList TShellListModel::match(const QModelIndex &AStart, int ARole, const QVariant &AValue,
                                       int AHits, Qt::MatchFlags AFlags) const
{
    // Type-ahead looks for a name that starts with the typed text, whether asked for a prefix or a whole
    // name, without regard to case.
    const Qt::MatchFlags kind = AFlags & Qt::MatchTypeMask;
    // FindItem yields a single row and knows names only, so requests for more hits, other columns
    // or other match kinds go to the base class.
    if (ARole != Qt::DisplayRole || AStart.column() != 0 || AHits != 1 ||
        (kind != Qt::MatchStartsWith && kind != Qt::MatchFixedString))
        return QAbstractTableModel::match(AStart, ARole, AValue, AHits, AFlags);
    QModelIndexList result;
    const int row = FindItem(AValue.toString(), AStart.row(), bool(AFlags & Qt::MatchWrap));
    if (row >= 0)
        result.append(index(row, 0));
    return result;
}
