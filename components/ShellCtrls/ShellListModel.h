#pragma once

#include "ShellFolder.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class TShellIcons;

// A column of the folder list: caption, alignment and width in widths of "X".
struct TShellListColumn
{
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int WidthChars = 0;
};

// The rows of the folder list: one owned item per row, in row order. A row's detail texts are read the first
// time the row is shown, so listing a folder stats nothing but links and entries of unknown type.
class TShellListModel : public QAbstractTableModel
{
public:
    explicit TShellListModel(QObject *AParent = nullptr);
    ~TShellListModel() override;

    void SetIcons(const TShellIcons *AIcons) { FIcons = AIcons; }
    const std::vector<TShellListColumn> &Columns() const { return FColumns; }
    void SetColumns(std::vector<TShellListColumn> AColumns);
    // The rows become AFolders, items of ARootFolder (which must outlive them).
    void SetFolders(const TShellFolder *ARootFolder, std::vector<std::unique_ptr<TShellFolder>> AFolders);
    void Clear();
    int FolderCount() const { return int(FFolders.size()); }
    TShellFolder *Folder(int ARow) const;

    // The first row from AStart on whose name starts with APrefix, ignoring case; past the last row the
    // search goes on at row 0 only with AWrap. -1 when none matches.
    int FindItem(const QString &APrefix, int AStart, bool AWrap) const;

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    QModelIndexList match(const QModelIndex &AStart, int ARole, const QVariant &AValue, int AHits,
                          Qt::MatchFlags AFlags) const override;

private:
    const TShellFolder *FRootFolder = nullptr;
    std::vector<std::unique_ptr<TShellFolder>> FFolders;
    std::vector<TShellListColumn> FColumns;
    const TShellIcons *FIcons = nullptr;
};
