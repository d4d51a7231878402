/*
 * Shows the folders of an FTP server in a tree with a list beside it, runs folder commands on them
 * and lets the operator pick the folder that holds the updates. Selecting a node fills the list
 * from what the tree already holds and posts a refresh that reads the folder from the server.
 * FTreeWork counts the page's own work on the tree and FBusy marks a running command; the tree
 * handlers that would read the server or refill the list return early while either is set. A
 * folder command checks the folder, changes the server, rereads the affected node and selects the
 * result by path. LeavePage makes sure that an updates list exists, has the upload page download
 * it, and writes the folder into the settings last.
 */
#include "FTPFolderPage.h"

#include "DialogUtils.h"
#include "FTPSettingsPage.h"
#include "InputDlg.h"
#include "PageCommandGuard.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "RichEditMsgDlg.h"
#include "ScaledForms.h"
#include "StrUtils.h"
#include "UpdateReportView.h"
#include "UploadPage.h"
#include "WizardState.h"
#include "ZRKImageList.h"
#include "pages/SignScriptPageLogic.h"
#include "ui/FtpTreeView.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// 0x0100 is Qt::UserRole, so this is the role after it. The number is kept beside the icon because
// an icon cannot be asked which picture it came from; ListRowFolder needs it to tell folder rows
// from file rows.
constexpr int FtpListImageRole = 0x0100 + 1; // the row's picture: folder, file or zip file

// Draws the tree's nodes with the page's own pictures, chosen by the node's image index.
class TFtpNodeIconDelegate : public QStyledItemDelegate
{
public:
    TFtpNodeIconDelegate(TZRKImageListResource *AImages, QObject *AParent)
        : QStyledItemDelegate(AParent), FImages(AImages)
    {
    }

protected:
    // The base class goes first, since it fills the option from the index and would overwrite an
    // icon set earlier. A node without a usable image index keeps what the base class gave it.
    void initStyleOption(QStyleOptionViewItem *AOption, const QModelIndex &AIndex) const override
    {
        QStyledItemDelegate::initStyleOption(AOption, AIndex);
        bool ok = false;
        const int image = AIndex.data(FtpNodeImageRole).toInt(&ok);
        // A node without a number gives ok = false and the value 0, which would otherwise pass for
        // the first picture.
        if (ok && image >= 0 && image < FImages->Count()) {
            AOption->icon = FImages->GetIcon(image);
            // Without this flag the style leaves the icon out, even though it is set.
            AOption->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

private:
    // Borrowed: the page is the parent of the image list.
    TZRKImageListResource *FImages;
};

// Draws the list's cells as the style draws them, the selected row in the palette's highlight colours as
// every list of the program, with grid lines between the cells as a report list has them. (A style sheet
// for the cells would take their drawing from the style and leave the selected row's text light on light.)
class TFtpListGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        // The cell is painted first so that the grid lines lie on top of its background and
        // highlight.
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        const QRect cell = AOption.rect;
        // The view paints its cells with one painter, so the pen must not leak into the next cell.
        APainter->save();
        APainter->setPen(AOption.palette.color(QPalette::Midlight));
        // Right and bottom edges are enough: the left and top lines of a cell are drawn by its
        // neighbours.
        APainter->drawLine(cell.topRight(), cell.bottomRight());
        APainter->drawLine(cell.bottomLeft(), cell.bottomRight());
        APainter->restore();
    }
};

} // namespace

// Widgets are made and laid out first, signals are connected after that, and the first refresh
// comes last, because it sets the state of nearly all the buttons and needs them to exist.
TFTPFolderPage::TFTPFolderPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpFTPFolder, AServices, AParent), FLogic(AServices.State())
{
    FTPImageList = new TZRKImageListResource(this);
    FTPImageList->setObjectName(QStringLiteral("FTPImageList"));
    FTPImageList->SetColorDepth(cd32Bit);
    const int imageSize = RoundImageListSize(Services.ScaleNumber(16));
    FTPImageList->SetSize(imageSize, imageSize);
    // Nodes and rows choose their picture by index, so the order of these names must agree with
    // the numbers under FtpNodeImageRole and in TFTPListRow.
    FTPImageList->SetResourceList({QStringLiteral("XSERVER"), QStringLiteral("XFOLDEROPEN"),
                                   QStringLiteral("XFILE"), QStringLiteral("XZIPFILE")});
    FTPImageList->DoReload();

    edFTPUpdatesFolder = MakeReadOnlyEdit(QStringLiteral("edFTPUpdatesFolder"));
    lbFTPUpdatesFolder = MakeLabel(QStringLiteral("FTP folder with updates"), edFTPUpdatesFolder, true);
    btFTPGetFolderUpdateInfo =
        MakeButton(QStringLiteral("btFTPGetFolderUpdateInfo"), QStringLiteral("Get Update Info"));

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    FTPTreeView = new QTreeWidget(splitter);
    FTPTreeView->setObjectName(QStringLiteral("FTPTreeView"));
    FTPTreeView->setHeaderHidden(true);
    // The root gets no expander, in keeping with FTPTreeViewCollapsed, which opens it again at
    // once.
    FTPTreeView->setRootIsDecorated(false);
    FTPTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTPTreeView->setIconSize(QSize(imageSize, imageSize));
    // A view does not take ownership of its delegate, so the tree is passed as the parent to have
    // it freed.
    FTPTreeView->setItemDelegate(new TFtpNodeIconDelegate(FTPImageList, FTPTreeView));
    FTPTreeView->setExpandsOnDoubleClick(true);
    FTPListView = new QTreeWidget(splitter);
    FTPListView->setObjectName(QStringLiteral("FTPListView"));
    FTPListView->setRootIsDecorated(false);
    FTPListView->setItemsExpandable(false);
    FTPListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTPListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTPListView->setUniformRowHeights(true);
    FTPListView->setAllColumnsShowFocus(true);
    FTPListView->setMouseTracking(true);
    FTPListView->setIconSize(QSize(imageSize, imageSize));
    FTPListView->header()->setSectionsClickable(false);
    FTPListView->header()->setStretchLastSection(false);
    FTPListView->setItemDelegate(new TFtpListGridDelegate(FTPListView));
    // A new QTreeWidget has one column, so this call neither returns early nor carries widths
    // over: the default widths apply.
    SetListColumns(false);
    splitter->addWidget(FTPTreeView);
    splitter->addWidget(FTPListView);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 5);
    splitter->setSizes({Services.ScaleNumber(220), Services.ScaleNumber(560)});
    splitter->setChildrenCollapsible(false);

    btFTPFolderCreate = MakeButton(QStringLiteral("btFTPFolderCreate"), QStringLiteral("Create Folder"));
    btFTPFolderRename = MakeButton(QStringLiteral("btFTPFolderRename"), QStringLiteral("Rename Folder"));
    btFTPFolderDelete = MakeButton(QStringLiteral("btFTPFolderDelete"), QStringLiteral("Delete Folder"));
    btFTPFolderClear = MakeButton(QStringLiteral("btFTPFolderClear"), QStringLiteral("Clear Folder Content"));
    btFTPCreateEmptyUpdateslist =
        MakeButton(QStringLiteral("btFTPCreateEmptyUpdateslist"), QStringLiteral("Create Empty updateslist"));

    auto *commands = new QHBoxLayout;
    commands->setSpacing(Services.ScaleNumber(8));
    for (QPushButton *button : {btFTPFolderCreate, btFTPFolderRename, btFTPFolderDelete, btFTPFolderClear})
        commands->addWidget(button);
    commands->addStretch(1);
    commands->addWidget(btFTPCreateEmptyUpdateslist);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(Services.ScaleNumber(8));
    layout->addWidget(lbFTPUpdatesFolder, 0, 0, 1, 2);
    layout->addWidget(edFTPUpdatesFolder, 1, 0);
    layout->addWidget(btFTPGetFolderUpdateInfo, 1, 1);
    layout->addWidget(splitter, 2, 0, 1, 2);
    layout->addLayout(commands, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(2, 1);

    // The edit is read-only and changes through code, such as RefreshFTPListView writing the
    // selected folder into it. textChanged fires for that as well, which textEdited would not.
    connect(edFTPUpdatesFolder, &QLineEdit::textChanged, this, &TFTPFolderPage::edFTPUpdatesFolderChange);
    // Handlers that can lead to a reading of the server go through RunGuarded; the collapse and
    // selection handlers work on what is already loaded and are connected directly.
    connect(FTPTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *ACurrent) { RunGuarded(this, [&] { FTPTreeViewChange(ACurrent); }); });
    connect(FTPTreeView, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *ANode) { RunGuarded(this, [&] { FTPTreeViewExpanded(ANode); }); });
    connect(FTPTreeView, &QTreeWidget::itemCollapsed, this, &TFTPFolderPage::FTPTreeViewCollapsed);
    connect(FTPListView, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *AItem) { RunGuarded(this, [&] { FTPListViewDblClick(AItem); }); });
    connect(FTPListView, &QTreeWidget::itemSelectionChanged, this, &TFTPFolderPage::RefreshUpdateInfoCommand);
    // The filter sees the views' key presses before the views do, which eventFilter needs for F5
    // and Enter.
    FTPTreeView->installEventFilter(this);
    FTPListView->installEventFilter(this);

    // The inner lambda copies this and AHandler: it outlives the constructor, so a reference to
    // the parameter would dangle.
    const auto click = [this](QPushButton *AButton, void (TFTPFolderPage::*AHandler)()) {
        ConnectCommand(AButton, [this, AHandler] { (this->*AHandler)(); });
    };
    click(btFTPFolderCreate, &TFTPFolderPage::btFTPFolderCreateClick);
    click(btFTPFolderRename, &TFTPFolderPage::btFTPFolderRenameClick);
    click(btFTPFolderDelete, &TFTPFolderPage::btFTPFolderDeleteClick);
    click(btFTPFolderClear, &TFTPFolderPage::btFTPFolderClearClick);
    click(btFTPGetFolderUpdateInfo, &TFTPFolderPage::btFTPGetFolderUpdateInfoClick);
    click(btFTPCreateEmptyUpdateslist, &TFTPFolderPage::btFTPCreateEmptyUpdateslistClick);

    // The reading runs as tree work: a refresh of the tree that comes due meanwhile waits for the next one.
    FLogic.RunWaitJob = [this](const QString &ATitle, const std::function<void()> &AJob) {
        QString error;
        bool done = false;
        TreeWork([&] {
            done = ExecFTPWaitJob(Services.Form(), State.FTPClient.get(), ATitle, AJob, error,
                                  &State.ServerDocumentsAbort);
        });
        // The job's signature has no room for a result, so a failure leaves as an exception
        // carrying the wait job's text. TreeWork has ended by now, and FTreeWork is back at its
        // earlier value before the throw.
        if (!done)
            throw std::runtime_error(error.toStdString());
    };

    // With no node selected this empties the list and puts the buttons into their state for "no
    // folder".
    RefreshFTPListView(nullptr);
}

// Marks the time in which the page itself changes the tree, so that the signals this raises are
// not taken for the operator's actions. It is a count and not a flag because calls nest: when an
// inner one ends, 2 becomes 1 and the outer work is still covered. The scope guard lowers it even
// when AWork throws.
template <class TWork>
void TFTPFolderPage::TreeWork(TWork AWork)
{
    ++FTreeWork;
    const auto done = qScopeGuard([this] { --FTreeWork; });
    AWork();
}

bool TFTPFolderPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(edFTPUpdatesFolder->text());
}

void TFTPFolderPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TFTPFolderPageLogic::UpdateSettings(ASettings, edFTPUpdatesFolder->text());
}

void TFTPFolderPage::ClearAllSettings()
{
    // Clearing the tree can change its current item; inside TreeWork FTPTreeViewChange ignores
    // that.
    TreeWork([this] {
        FTPTreeView->clear();
        FTPListView->clear();
    });
    State.ForgetFTPListViewUpdatesList();
    RefreshFTPListView(nullptr);
}

void TFTPFolderPage::edFTPUpdatesFolderChange()
{
    // Takes off the frame that LeavePage may have put on the edit: the complaint was about the
    // former text.
    Services.UnframeInvalidValue(edFTPUpdatesFolder, true);
    Services.RefreshStepPanel(true);
}

bool TFTPFolderPage::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Returning true swallows the key, so the view does not act on it as well. F5 works in both
    // views; Enter is taken over in the list alone, where it does what a double click does.
    if (AEvent->type() == QEvent::KeyPress && (AWatched == FTPTreeView || AWatched == FTPListView)) {
        const auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->key() == Qt::Key_F5) {
            ScheduleTreeRefresh();
            return true;
        }
        if (AWatched == FTPListView && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            RunGuarded(this, [this] { FTPListViewDblClick(FTPListView->currentItem()); });
            return true;
        }
    }
    return TWizardPageWidget::eventFilter(AWatched, AEvent);
}

// ---- The tree and the list

void TFTPFolderPage::ScheduleTreeRefresh()
{
    // One posted refresh is enough: selecting several nodes quickly sets the mark once, and
    // RefreshTreeNode reads whatever node is current when it runs.
    if (State.FTPTreeViewRefreshing)
        return;
    State.FTPTreeViewRefreshing = true;
    Services.PostRefreshTreeNode(wpFTPFolder);
}

void TFTPFolderPage::FTPTreeViewChange(QTreeWidgetItem *ANode)
{
    // Nodes change under the tree's own reading, and a running command shows its result when it is done.
    if (FTreeWork > 0 || FBusy)
        return;
    // The list first shows what the tree holds, so the operator sees something at once; the posted
    // refresh then brings it up to date with the server.
    RefreshFTPListView(ANode);
    if (ANode)
        ScheduleTreeRefresh();
}

void TFTPFolderPage::RefreshTreeNode()
{
    // Stands before the checks, so the mark is dropped also when the refresh is skipped. If it
    // stayed set, ScheduleTreeRefresh would not post again.
    const auto done = qScopeGuard([this] { State.FTPTreeViewRefreshing = false; });
    // A running command reads the folders it changed itself.
    if (Services.CurrentPage() != wpFTPFolder || !State.FTPClient || FBusy || FTreeWork > 0)
        return;
    const TPageCommandGuard guard(FBusy);
    QTreeWidgetItem *node = FTPTreeView->currentItem();
    RereadNode(node);
    // The current node is taken from the tree anew instead of from the local variable, because the
    // reading may have replaced it.
    RefreshFTPListView(FTPTreeView->currentItem());
}

// Reads a node again from the server. Without a node or a client it does nothing, so callers may
// pass the current item unchecked.
void TFTPFolderPage::RereadNode(QTreeWidgetItem *ANode)
{
    if (!ANode || !State.FTPClient)
        return;
    TreeWork([&] {
        // The error text is dropped on purpose of the signature: no box appears, and callers go on
        // with what the tree holds.
        QString ignored;
        RefreshNode(*State.FTPClient, FTPTreeView, ANode, ignored);
    });
}

void TFTPFolderPage::FTPTreeViewExpanded(QTreeWidgetItem *ANode)
{
    // SelectAndShow and FTPCreateEmptyUpdateslist expand nodes inside TreeWork after reading the
    // children themselves, so the signal has nothing left to do then.
    if (!State.FTPClient || FTreeWork > 0 || FBusy)
        return;
    const TPageCommandGuard guard(FBusy);
    // The tree reads one level ahead, so that every node knows whether it can open.
    TreeWork([&] { InitChildNodes(*State.FTPClient, FTPTreeView, ANode); });
}

void TFTPFolderPage::FTPTreeViewCollapsed(QTreeWidgetItem *ANode)
{
    // The root stays open: it is the only way to the folders.
    if (ANode && !ANode->parent())
        ANode->setExpanded(true);
}

void TFTPFolderPage::FTPListViewDblClick(QTreeWidgetItem *AItem)
{
    if (!AItem || FBusy || FTreeWork > 0)
        return;
    // A file row has no folder, the search for null finds no node, and the double click does
    // nothing. The selection is made outside TreeWork, so that FTPTreeViewChange runs and the list
    // follows.
    if (QTreeWidgetItem *node = FTPTreeSearchNode(ListRowFolder(AItem)))
        FTPTreeView->setCurrentItem(node);
}

// Gives null for a file row, for no row, and when the tree's listing no longer has the name. The
// result belongs to that listing and must not be kept across a reading of the folder.
const TFTPFolderInfo *TFTPFolderPage::ListRowFolder(const QTreeWidgetItem *AItem) const
{
    if (!AItem || AItem->data(0, FtpListImageRole).toInt() != TFTPListRow::imFolder)
        return nullptr;
    // The row names its folder; the folder entry is taken from the tree's current listing, which is always
    // alive, while the list's rows may outlive a reading of the folder.
    const TFTPFolderInfo *parent = NodeFolder(FTPTreeView->currentItem());
    int index = -1;
    if (!parent || !parent->GetFolderIndex(AItem->text(0), index))
        return nullptr;
    return parent->Folders[size_t(index)].get();
}

// Without a selected row the tree's folder is meant; with a folder row, that folder below it. A
// selected file gives an empty path, which btFTPGetFolderUpdateInfoClick takes as nothing to do.
QString TFTPFolderPage::UpdateInfoFolder() const
{
    const QString treeFolder = TFTPFolderPageLogic::OperationFolder(edFTPUpdatesFolder->text());
    const QList<QTreeWidgetItem *> selected = FTPListView->selectedItems();
    if (selected.isEmpty())
        return treeFolder;
    const TFTPFolderInfo *folder = ListRowFolder(selected.first());
    return folder ? TFTPFolderPageLogic::JoinPath(treeFolder, folder->Name) : QString();
}

void TFTPFolderPage::RefreshUpdateInfoCommand()
{
    const QList<QTreeWidgetItem *> selected = FTPListView->selectedItems();
    if (selected.isEmpty()) {
        // This was worked out by RefreshFTPListView for the tree's folder and is remembered, since
        // the operator may select a row and clear the selection again without a refill.
        btFTPGetFolderUpdateInfo->setEnabled(FTreeFolderIsUpdate);
        return;
    }
    // The list shows the tree folder's updates list when it has the "Update name" column.
    const TFTPFolderInfo *folder = ListRowFolder(selected.first());
    // The 4 is the wider layout of SetListColumns; a change to the column counts there must be
    // made here too. In the narrow layout null is passed, as no updates list is shown for this
    // folder.
    const TUpdateDescriptorList *updates =
        FTPListView->columnCount() == 4 ? &State.FTPListViewUpdatesList : nullptr;
    btFTPGetFolderUpdateInfo->setEnabled(folder && TFTPFolderPageLogic::IsUpdateFolder(*folder, updates));
}

// Finds the node by walking down from the root along the folder's chain of parents. Entries are
// compared by address, not by name, so the folder must come from the listing the tree shows now.
QTreeWidgetItem *TFTPFolderPage::FTPTreeSearchNode(const TFTPFolderInfo *AFolder) const
{
    if (!AFolder || FTPTreeView->topLevelItemCount() == 0)
        return nullptr;
    QList<const TFTPFolderInfo *> chain;
    // Prepending turns the climb around: for folder b in a below the root the chain is root, a, b,
    // and the walk below matches levels 1 and 2.
    for (const TFTPFolderInfo *folder = AFolder; folder; folder = folder->Parent)
        chain.prepend(folder);
    QTreeWidgetItem *node = FTPTreeView->topLevelItem(0);
    // A different root entry means that the folder belongs to another listing, so no node can
    // match.
    if (NodeFolder(node) != chain.first())
        return nullptr;
    for (qsizetype level = 1; level < chain.size(); ++level) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (NodeFolder(node->child(i)) == chain[level])
                next = node->child(i);
        // The tree has no node for this level, so the search ends without a result.
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

void TFTPFolderPage::SetListColumns(bool AUpdateNameColumn)
{
    const int count = AUpdateNameColumn ? 4 : 3;
    // With the layout unchanged the columns are left alone, along with widths the operator has
    // set.
    if (FTPListView->columnCount() == count)
        return;
    // The widths of the columns both layouts share carry over.
    int nameWidth = Services.ScaleNumber(250);
    int sizeWidth = Services.ScaleNumber(100);
    int modifiedWidth = Services.ScaleNumber(140);
    const int oldCount = FTPListView->columnCount();
    if (oldCount == 3 || oldCount == 4) {
        nameWidth = FTPListView->columnWidth(0);
        // Size and Modified are counted from the end because "Update name" shifts them: they are
        // columns 1 and 2 of three, but 2 and 3 of four. The widths are read before setColumnCount
        // changes what these indices mean.
        sizeWidth = FTPListView->columnWidth(oldCount - 2);
        modifiedWidth = FTPListView->columnWidth(oldCount - 1);
    }
    QStringList labels{QStringLiteral("Name")};
    if (AUpdateNameColumn)
        labels << QStringLiteral("Update name");
    labels << QStringLiteral("Size") << QStringLiteral("Modified");
    FTPListView->setColumnCount(count);
    FTPListView->setHeaderLabels(labels);
    FTPListView->setColumnWidth(0, nameWidth);
    if (AUpdateNameColumn)
        FTPListView->setColumnWidth(1, Services.ScaleNumber(200));
    FTPListView->setColumnWidth(count - 2, sizeWidth);
    FTPListView->setColumnWidth(count - 1, modifiedWidth);
    // The alignment is set for all columns, as the right-aligned Size column moves between index 1
    // and 2 and its old place must go back to the left.
    for (int column = 0; column < count; ++column)
        FTPListView->headerItem()->setTextAlignment(
            column, (column == count - 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Refills the list for a node and sets the buttons that depend on the folder. Null is allowed and
// stands for no folder. It posts no refresh of the tree; callers that want one ask for it
// themselves.
void TFTPFolderPage::RefreshFTPListView(QTreeWidgetItem *ANode)
{
    FTPListView->setUpdatesEnabled(false);
    // A guard and not a plain last line, so that the list does not stay frozen if something on the
    // way throws.
    const auto resume = qScopeGuard([this] { FTPListView->setUpdatesEnabled(true); });
    FTPListView->clear();
    const TFTPFolderInfo *folder = NodeFolder(ANode);
    const TFTPListContent content = FLogic.ListContent(folder);
    // The columns must fit the content before the rows are filled, because the cells below are
    // addressed from the column count.
    SetListColumns(content.UpdateNameColumn);
    const int count = FTPListView->columnCount();
    QList<QTreeWidgetItem *> items;
    for (const TFTPListRow &row : content.Rows) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, row.Name);
        item->setIcon(0, FTPImageList->GetIcon(row.Image));
        item->setData(0, FtpListImageRole, row.Image);
        if (content.UpdateNameColumn)
            item->setText(1, row.UpdateName);
        item->setText(count - 2, row.Size);
        item->setTextAlignment(count - 2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(count - 1, row.Modified);
        items.append(item);
    }
    // The rows are made without a parent and added in one call, so the list takes them over with a
    // single insertion.
    FTPListView->addTopLevelItems(items);

    // Set before the next call, which reads it: the rows are new, so none is selected and the tree
    // folder's state decides.
    FTreeFolderIsUpdate = content.GetFolderUpdateInfoEnabled;
    RefreshUpdateInfoCommand();
    btFTPCreateEmptyUpdateslist->setEnabled(content.CreateEmptyUpdateslistEnabled);
    // Without a folder the edit keeps its text. Writing a different path runs
    // edFTPUpdatesFolderChange, which refreshes the step panel.
    if (folder)
        edFTPUpdatesFolder->setText(content.FolderPath);
    btFTPFolderRename->setEnabled(content.RenameEnabled);
    btFTPFolderDelete->setEnabled(content.DeleteEnabled);
    btFTPFolderClear->setEnabled(content.ClearEnabled);
}

// Returns false, without refilling the list, when there is no client or the path leads to no node.
bool TFTPFolderPage::SelectFolderPath(const QString &APath)
{
    if (!State.FTPClient)
        return false;
    QTreeWidgetItem *node = nullptr;
    TreeWork([&] { node = GetPathNode(*State.FTPClient, FTPTreeView, APath, true); });
    if (!node)
        return false;
    SelectAndShow(node, false);
    return true;
}

void TFTPFolderPage::SelectAndShow(QTreeWidgetItem *ANode, bool AExpand)
{
    // Selecting inside TreeWork keeps FTPTreeViewChange quiet, which is why the list refresh and
    // the posted refresh are called by hand below. State.FTPClient must be set and ANode must not
    // be null.
    TreeWork([&] {
        // The node's own content is shown at once, not only after the refresh that selecting asks for.
        QString ignored;
        if (NodeFolder(ANode) && !NodeFolder(ANode)->Initialized)
            InitNode(*State.FTPClient, FTPTreeView, ANode, ignored);
        FTPTreeView->setCurrentItem(ANode);
        if (AExpand) {
            // The children are read before the node opens, because FTPTreeViewExpanded stays out
            // of it during tree work.
            InitChildNodes(*State.FTPClient, FTPTreeView, ANode);
            ANode->setExpanded(true);
        }
    });
    FTPTreeView->scrollToItem(ANode);
    RefreshFTPListView(ANode);
    ScheduleTreeRefresh();
}

void TFTPFolderPage::SelectAndShow(const QString &APath, bool AExpand)
{
    QTreeWidgetItem *node = nullptr;
    TreeWork([&] { node = GetPathNode(*State.FTPClient, FTPTreeView, APath, true); });
    // If the path leads nowhere, for example because the folder has gone from the server
    // meanwhile, the node that is current stays selected; with no node at all the list is emptied.
    if (!node)
        node = FTPTreeView->currentItem();
    if (node)
        SelectAndShow(node, AExpand);
    else
        RefreshFTPListView(nullptr);
}

void TFTPFolderPage::PageEntered(bool ARefreshFilesTree)
{
    if (!State.FTPClient)
        return;
    const TPageCommandGuard guard(FBusy);
    // The guard is false when another command already holds FBusy; that command shows its own
    // result.
    if (!guard)
        return;
    QTreeWidgetItem *selected = FTPTreeView->currentItem();
    if (!NodeFolder(selected))
        return;
    if (!ARefreshFilesTree) {
        // The manage page changed the server (an upload, an activation, a delete): the folder and its
        // updates list are shown as the server holds them now.
        if (FLogic.UpdatesListToRead(NodeFolder(selected))) {
            RefreshFTPListView(selected);
            ScheduleTreeRefresh();
        }
        return;
    }
    // The updates list was read over the old connection, so it is dropped before the new one is
    // made.
    State.ForgetFTPListViewUpdatesList();
    // The connection and the whole tree are made again; the folder shown before is looked for again.
    const QString path = NodeFolder(selected)->GetPath();
    // The path has been copied out by now: the node and its folder entry may not survive the
    // rebuilding of the tree, so only text can lead back to the folder.
    QString error;
    bool connected = false;
    if (auto *settingsPage = Services.Page<TFTPSettingsPage>(wpFTPSettings))
        TreeWork([&] { connected = settingsPage->InitFtpFiles(error); });
    if (connected) {
        TreeWork([&] {
            // If the old folder is no longer there, the node that the rebuilding left current
            // stays selected.
            if (QTreeWidgetItem *node = GetPathNode(*State.FTPClient, FTPTreeView, path, true))
                FTPTreeView->setCurrentItem(node);
        });
    } else if (!error.isEmpty()) {
        ShowErrorMsg(Services.Form(), error);
    }
    if (QTreeWidgetItem *node = FTPTreeView->currentItem())
        FTPTreeView->scrollToItem(node);
    RefreshFTPListView(FTPTreeView->currentItem());
    ScheduleTreeRefresh();
}

// ---- Folder commands

bool TFTPFolderPage::FolderExistsForCommand(const QString &AFolder)
{
    if (!State.FTPClient)
        return false;
    // The server's root is always there.
    if (AFolder.isEmpty())
        return true;
    QString error;
    // The answer has three values: a failed question is shown to the operator, while a folder that
    // is simply not there ends the command without a message.
    switch (State.FTPClient->DirectoryExists(AFolder, error)) {
    case ftprTrue:
        return true;
    case ftprError:
        ShowErrorMsg(Services.Form(), error);
        return false;
    case ftprFalse:
        break;
    }
    return false;
}

// Asks for a name that passes ACheck. The check runs while the dialog is open, where its text
// explains a refusal, and once more after the dialog is accepted.
bool TFTPFolderPage::AskFolderName(TInputDlgRequest &ARequest, const QString &AFolder,
                                   TFolderNameCheck ACheck)
{
    TFTPClient *client = State.FTPClient.get();
    ARequest.OnCheckValue = [client, AFolder, ACheck](const QString &AValue, QString &ErrorDesc) {
        return ACheck(client, AValue, AFolder, ErrorDesc);
    };
    if (!ExecInputDlg(Services.Form(), ARequest))
        return false;
    // The server may have changed while the dialog was open.
    QString error;
    // A name that fails this second check ends the command silently: the text goes no further than
    // this method.
    return State.FTPClient && ACheck(State.FTPClient.get(), ARequest.Value, AFolder, error);
}

// Shows what a command did. Rename and delete change an entry in the parent's listing, so they
// pass AParentChanged = true and the parent is read; create and clear change the folder's own
// content, so the node itself is read.
void TFTPFolderPage::ShowFolderCommandResult(bool AParentChanged, const QString &APath, bool AExpand)
{
    FTPListView->clear();
    QTreeWidgetItem *node = FTPTreeView->currentItem();
    // The condition covers all three tests before the "?": a root node, which has no parent, is
    // read itself, and RereadNode ignores null.
    RereadNode(AParentChanged && node && node->parent() ? node->parent() : node);
    // The result is looked up by path, since the reading may have replaced the node that was
    // current.
    SelectAndShow(APath, AExpand);
}

void TFTPFolderPage::btFTPFolderCreateClick()
{
    // FBusy is held until the method returns, through its dialogs too. Their event loops would
    // otherwise let a second command or a posted refresh work on the tree in between.
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const QString folder = TFTPFolderPageLogic::OperationFolder(edFTPUpdatesFolder->text());
    if (!FolderExistsForCommand(folder))
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("New folder");
    request.Note = TFTPFolderPageLogic::NewFolderNote(folder);
    request.Title = QStringLiteral("New folder name");
    if (!AskFolderName(request, folder, &TFTPFolderPageLogic::CheckNewFTPFolderName))
        return;
    const QString path =
        TFTPFolderPageLogic::JoinPath(folder, TFTPFolderPageLogic::CleanNewFolderName(request.Value));
    QString error;
    if (!State.FTPClient->ForceDir(path, error)) {
        ShowErrorMsg(Services.Form(), error);
        return;
    }
    // The new folder appears in the current node's own listing, so that node is read, and the new
    // folder is selected without being opened.
    ShowFolderCommandResult(false, path, false);
}

void TFTPFolderPage::btFTPFolderRenameClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const QString folder = TFTPFolderPageLogic::OperationFolder(edFTPUpdatesFolder->text());
    // An empty path is the server's root, which cannot be renamed.
    if (folder.isEmpty() || !FolderExistsForCommand(folder))
        return;
    TInputDlgRequest request;
    request.Caption = QStringLiteral("Rename folder");
    request.Note = TFTPFolderPageLogic::RenameFolderNote(folder);
    request.Title = QStringLiteral("Folder new name");
    // The dialog opens with the present name, so a small correction needs no retyping.
    request.Value = TFTPFolderPageLogic::LastName(folder);
    if (!AskFolderName(request, folder, &TFTPFolderPageLogic::CheckFTPFolderRename))
        return;
    const QString path = TFTPFolderPageLogic::RenamedFolderPath(folder, request.Value);
    QString error;
    if (!State.FTPClient->RenameFile(folder, path, error)) {
        ShowErrorMsg(Services.Form(), error);
        return;
    }
    ShowFolderCommandResult(true, path, false);
}

void TFTPFolderPage::btFTPFolderDeleteClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const QString folder = TFTPFolderPageLogic::OperationFolder(edFTPUpdatesFolder->text());
    if (folder.isEmpty() || !FolderExistsForCommand(folder))
        return;
    QString error;
    // Emptiness is checked before the question, so the operator is not asked to confirm a deletion
    // that would then be refused.
    switch (State.FTPClient->IsDirectoryEmpty(folder, error)) {
    case ftprFalse:
        ShowErrorMsg(Services.Form(), TFTPFolderPageLogic::FolderNotEmptyText(folder));
        return;
    case ftprError:
        ShowErrorMsg(Services.Form(), error);
        return;
    case ftprTrue:
        break;
    }
    if (AskConfirmation(Services.Form(), TFTPFolderPageLogic::DeleteFolderQuestion(folder), mbYes | mbNo,
                        mbNo) != mrYes)
        return;
    // The client is tested again because events ran while the question was open.
    if (!State.FTPClient || !State.FTPClient->RemoveDir(folder, error)) {
        ShowErrorMsg(Services.Form(), error);
        return;
    }
    // The deleted folder can no longer be selected, so its parent is shown, opened.
    ShowFolderCommandResult(true, TFTPFolderPageLogic::ParentPath(folder), true);
}

void TFTPFolderPage::btFTPFolderClearClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const QString folder = TFTPFolderPageLogic::OperationFolder(edFTPUpdatesFolder->text());
    // Unlike rename and delete, this command accepts the empty path: the root can be cleared,
    // though not removed.
    if (!FolderExistsForCommand(folder))
        return;
    QString error;
    switch (State.FTPClient->IsDirectoryEmpty(folder, error)) {
    case ftprTrue:
        // There is nothing to clear, so neither a question nor a message follows.
        return;
    case ftprError:
        ShowErrorMsg(Services.Form(), error);
        return;
    case ftprFalse:
        break;
    }
    if (AskConfirmation(Services.Form(), TFTPFolderPageLogic::ClearFolderQuestion(folder), mbYes | mbNo,
                        mbNo) != mrYes)
        return;
    bool ok = false;
    TProgressForm progress(Services.Form());
    progress.SetMessage(TFTPFolderPageLogic::ClearFolderTitle(folder), QStringLiteral("Wait please..."));
    progress.CallbackProc = [&] {
        if (State.FTPClient)
            ok = State.FTPClient->ClearDir(folder, error);
    };
    progress.exec();
    // An exception inside the job does not come out of exec(); the form keeps it, and here it
    // becomes an ordinary failure with its text.
    if (progress.JobRaised()) {
        ok = false;
        error = progress.JobErrorText();
    }
    if (!ok && !error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
    // The folder is read again after a failure too, since part of its content may already be gone.
    ShowFolderCommandResult(false, folder, true);
}

void TFTPFolderPage::btFTPCreateEmptyUpdateslistClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    QString error;
    if (!FTPCreateEmptyUpdateslist(error) && !error.isEmpty())
        ShowErrorMsg(Services.Form(), error);
}

// Shared by the button and LeavePage. Errors are returned and not shown, so each caller can report
// them in its own way; both hold FBusy when they call it.
bool TFTPFolderPage::FTPCreateEmptyUpdateslist(QString &ErrorDesc)
{
    if (!FLogic.CreateEmptyUpdateslist(edFTPUpdatesFolder->text(), ErrorDesc))
        return false;
    QTreeWidgetItem *node = FTPTreeView->currentItem();
    RereadNode(node);
    // Asked for again, as the reading may have replaced the node.
    node = FTPTreeView->currentItem();
    if (node) {
        TreeWork([&] {
            InitChildNodes(*State.FTPClient, FTPTreeView, node);
            node->setExpanded(true);
        });
    }
    RefreshFTPListView(node);
    return true;
}

void TFTPFolderPage::btFTPGetFolderUpdateInfoClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const QString folder = UpdateInfoFolder();
    if (folder.isEmpty() || !State.FTPClient)
        return;
    TFolderUpdateInfo info;
    QString jobError;
    if (!ExecFTPWaitJob(
            Services.Form(), State.FTPClient.get(),
            QString::fromLatin1(TFTPFolderPageLogic::RetrievingUpdateInfoTitle),
            [&] { FLogic.GetFolderUpdateInfo(folder, info); }, jobError, &State.ServerDocumentsAbort))
        AppendErrorText(info.Errors, jobError);
    TUpdateDescriptorListItem *item = info.List.GetItem(info.Index);
    if (!item || !item->Descriptor) {
        // The updates list of the parent could not be read: there is nothing to show but why.
        if (!info.Errors.isEmpty())
            ShowErrorMsg(Services.Form(), info.Errors);
        return;
    }
    // The descriptor lives inside info.List, so info has to outlast the dialog that reports on it.
    TUpdateDescriptor &descriptor = *item->Descriptor;
    // Errors met on the way are added to the descriptor's own, so both are handed to the report
    // together.
    if (!info.Errors.isEmpty()) {
        QString errors = descriptor.ErrorRefresh;
        AppendErrorText(errors, info.Errors);
        descriptor.ErrorRefresh = errors;
    }

    TRichEditMsgDlgForm dialog(Services.Form());
    dialog.setWindowTitle(QStringLiteral("Update in \"") + folder + QLatin1Char('"'));
    dialog.BkPanel->setEnabled(true);
    // Without a screen a size of 1280 by 800 is assumed, which makes the dialog 1280 * 3 / 4 = 960
    // wide.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    dialog.resize(work.width() * 3 / 4, dialog.height());
    dialog.RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = dialog.RichEdit->palette();
    // The text area takes the window's colour, so it looks like part of the dialog and not like an
    // input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    dialog.RichEdit->setPalette(palette);
    dialog.BeginUpdate();
    WriteUpdateReport(dialog.RichEdit, info.Status, info.StatusColor, &descriptor);
    dialog.EndUpdate();
    // The height is fitted last, once the width and the text are settled, since wrapped text takes
    // more lines in a narrower window.
    dialog.AdjustHeight();
    Prompt().ExecDialog(dialog);
}

// ---- Leaving the page

TLeaveResult TFTPFolderPage::LeavePage(QString &ErrorDesc)
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return TLeaveResult::Done;
    // Pages after this one count as not valid until the folder has been checked again. A mark that
    // is already lower stays as it is.
    if (State.ValidToPage > wpFTPFolder)
        State.ValidToPage = wpFTPFolder;
    if (!State.FTPClient) {
        ErrorDesc = QStringLiteral("FTP client is not initialized");
        return TLeaveResult::Stay;
    }
    // Read once, so that the check, the download and the settings speak of the same folder
    // although dialogs run in between.
    const QString text = edFTPUpdatesFolder->text();
    const QString listPath = TFTPFolderPageLogic::UpdateslistPath(text);
    // Starts as an error, so a job that fails before it gets an answer keeps the operator on the
    // page.
    TFTPBoolResult listed = ftprError;
    QString jobError;
    if (!ExecFTPWaitJob(
            Services.Form(), State.FTPClient.get(),
            QString::fromLatin1(TUploadPageLogic::RetrievingUpdatesInfoTitle),
            [&] {
                listed = State.FTPClient->FileDirExists(TFTPFolderPageLogic::UpdateslistRemotePath(text),
                                                        ErrorDesc);
            },
            jobError))
        ErrorDesc = jobError;
    switch (listed) {
    case ftprError:
        return TLeaveResult::Stay;
    case ftprFalse:
        // A missing list is a question to the operator and not an error, so no text may be left
        // over for the caller.
        ErrorDesc.clear();
        if (Prompt().MessageDlg(Services.Form(), TFTPFolderPageLogic::CreateUpdateslistQuestion(listPath),
                                mtWarning, mbYes | mbCancel, mbYes) != mrYes)
            return TLeaveResult::Stay;
        if (!FTPCreateEmptyUpdateslist(ErrorDesc))
            return TLeaveResult::Stay;
        break;
    case ftprTrue:
        ErrorDesc.clear();
        break;
    }

    TUploadPage *upload = Services.Page<TUploadPage>(wpUpload);
    bool fatal = false;
    // A fatal failure keeps the operator here with the folder framed. After any other failure the
    // operator decides whether to go on with the list as it is.
    if (!upload->FTPDownloadUpdatesInfo(text, ErrorDesc, fatal)) {
        if (fatal) {
            Services.FrameInvalidValue(edFTPUpdatesFolder);
            return TLeaveResult::Stay;
        }
        const int answer =
            Prompt().MessageDlg(Services.Form(),
                                ErrorDesc + QStringLiteral("\r\n\r\n") +
                                    QString::fromLatin1(TUploadPageLogic::ContinueWithListText),
                                mtError, mbYes | mbAbort, mbYes);
        // The question has already shown this text, so it is not handed to the caller as well.
        ErrorDesc.clear();
        if (answer != mrYes) {
            Services.FrameInvalidValue(edFTPUpdatesFolder);
            return TLeaveResult::Stay;
        }
    }
    // Reached after all the checks have passed: a leave that ends in Stay has not changed the
    // folder in the settings.
    TFTPFolderPageLogic::UpdateSettings(State.Settings, text);
    upload->RefreshFTPUpdatesView();
    State.UpdateWasUploaded = false;
    return TLeaveResult::Next;
}
