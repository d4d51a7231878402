/*
 * Shows the updates on the FTP server in a grid with a report of the selected one below, and runs
 * the commands on them. A command handler calls FLogic and, except after a download, refills grid
 * and memo from the shared state; FLogic calls back into the page for questions, wait jobs and
 * transfers. The table and FLogic count rows from 0, but SelectRow, RefreshFTPUpdateMemo and
 * RowOfFolder count from 1. FFilling keeps the grid's signal handlers quiet while code changes the
 * grid, and FBusy keeps a command from starting inside another.
 */
#include "UploadPage.h"

#include "DialogUtils.h"
#include "FTPUploadDlg.h"
#include "PageCommandGuard.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "SignScriptPage.h"
#include "UpdateReportView.h"
#include "WizardState.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int GridColumns = 5;
// Carries the row's state from FillGrid to the delegate, stored as the int value of
// TUpdateRowLook.
constexpr int RowLookRole = Qt::UserRole + 1;
const QColor kInactiveColor = QColor::fromRgb(TUploadPageLogic::NotActiveColor);
const QColor kErrorColor = QColor::fromRgb(TUploadPageLogic::NotFoundColor);

// Draws a cell of the updates grid: the text inset by 2 pixels across and 1 down, top-aligned texts a little
// lower still, word-wrapped in the folder, description and note columns, coloured by the row's state unless
// the row is selected.
class TUpdatesGridDelegate : public QStyledItemDelegate
{
public:
    // ATopOffset is used as it comes, so the caller has to scale it.
    TUpdatesGridDelegate(int ATopOffset, QObject *AParent)
        : QStyledItemDelegate(AParent), FTopOffset(ATopOffset)
    {
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        // The style option arrives const; the copy is what initStyleOption fills with the cell's
        // text and font.
        QStyleOptionViewItem option = AOption;
        initStyleOption(&option, AIndex);
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses the same painter for other cells, so pen and font are put back at the end.
        APainter->save();
        APainter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        QColor color = selected ? option.palette.highlightedText().color() : option.palette.text().color();
        if (!selected) {
            switch (static_cast<TUpdateRowLook>(AIndex.data(RowLookRole).toInt())) {
            case TUpdateRowLook::Inactive:
                color = kInactiveColor;
                break;
            case TUpdateRowLook::Error:
                color = kErrorColor;
                break;
            case TUpdateRowLook::Normal:
                break;
            }
        }
        APainter->setPen(color);
        APainter->setFont(option.font);
        // With an offset of 2 the text starts 3 pixels below the cell's top and ends 1 above its
        // bottom: a cell 21 high leaves 17 for text. The 2 pixels on either side are the 4 that
        // the row height calculation takes off the column width.
        const QRect text = option.rect.adjusted(2, 1 + FTopOffset, -2, -1);
        APainter->drawText(text, TextFlags(AIndex.column()), option.text);
        APainter->restore();
    }

    // The number and column 2 stay on one line; the other columns wrap. Columns that wrap here
    // must also be named in IsWrappedColumn and in the loop of DrawGridUpdatesUpdateRowHeights, or
    // their rows get the wrong height.
    static int TextFlags(int AColumn)
    {
        switch (AColumn) {
        case 0:
            return Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
        case 2:
            return Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        default:
            return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        }
    }

private:
    int FTopOffset;
};

bool IsWrappedColumn(int AColumn)
{
    return AColumn == 1 || AColumn == 3 || AColumn == 4;
}

} // namespace

// FLogic receives the page while it is still being built and has no widgets yet, so its
// constructor must not call back into the page.
TUploadPage::TUploadPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpUpload, AServices, AParent), FLogic(AServices.State(), *this)
{
    // The grid above the report: side by side, at the form's own size, neither the grid's columns nor the
    // report's lines would fit.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    DrawGridUpdates = new QTableWidget(1, GridColumns, splitter);
    DrawGridUpdates->setObjectName(QStringLiteral("DrawGridUpdates"));
    for (int column = 0; column < GridColumns; ++column) {
        auto *header = new QTableWidgetItem(TUploadPageLogic::HeaderText(column));
        header->setTextAlignment((column == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        DrawGridUpdates->setHorizontalHeaderItem(column, header);
    }
    QFont headerFont = DrawGridUpdates->horizontalHeader()->font();
    headerFont.setBold(true);
    DrawGridUpdates->horizontalHeader()->setFont(headerFont);
    DrawGridUpdates->horizontalHeader()->setHighlightSections(false);
    DrawGridUpdates->horizontalHeader()->setSectionsClickable(false);
    DrawGridUpdates->horizontalHeader()->setStretchLastSection(false);
    DrawGridUpdates->verticalHeader()->hide();
    DrawGridUpdates->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DrawGridUpdates->setSelectionBehavior(QAbstractItemView::SelectRows);
    DrawGridUpdates->setSelectionMode(QAbstractItemView::SingleSelection);
    DrawGridUpdates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrawGridUpdates->setWordWrap(true);
    DrawGridUpdates->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    DrawGridUpdates->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    DrawGridUpdates->setItemDelegate(new TUpdatesGridDelegate(Services.ScaleNumber(2), DrawGridUpdates));
    // Unscaled widths, one for each of the GridColumns columns.
    const int widths[GridColumns] = {48, 150, 90, 200, 400};
    for (int column = 0; column < GridColumns; ++column)
        DrawGridUpdates->setColumnWidth(column, Services.ScaleNumber(widths[column]));

    MemoUpdateDetails = new QTextEdit(splitter);
    MemoUpdateDetails->setObjectName(QStringLiteral("MemoUpdateDetails"));
    MemoUpdateDetails->setReadOnly(true);
    MemoUpdateDetails->setLineWrapMode(QTextEdit::NoWrap);
    MemoUpdateDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoUpdateDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"), 9);
    mono.setStyleHint(QFont::TypeWriter);
    MemoUpdateDetails->setFont(mono);
    splitter->addWidget(DrawGridUpdates);
    splitter->addWidget(MemoUpdateDetails);
    // Extra height is shared 2 to 3 between grid and report when the window grows.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // The grid opens high enough for a few updates; the report takes the rest.
    splitter->setSizes({Services.ScaleNumber(150), Services.ScaleNumber(250)});
    splitter->setChildrenCollapsible(false);

    btFTPUploadUpdate =
        MakeButton(QStringLiteral("btFTPUploadUpdate"), QStringLiteral("Upload prepared update"));
    btFTPAddSignature = MakeButton(QStringLiteral("btFTPAddSignature"), QStringLiteral("Add Signature"));
    btFTPActivate = MakeButton(QStringLiteral("btFTPActivate"), QStringLiteral("Activate"));
    btFTPRefreshUpdate = MakeButton(QStringLiteral("btFTPRefreshUpdate"), QStringLiteral("Refresh"));
    btFTPRefreshAllUpdates =
        MakeButton(QStringLiteral("btFTPRefreshAllUpdates"), QStringLiteral("Refresh All"));
    btFTPDownloadUpdate = MakeButton(QStringLiteral("btFTPDownloadUpdate"), QStringLiteral("Download"));
    btFTPDeleteUpdate = MakeButton(QStringLiteral("btFTPDeleteUpdate"), QStringLiteral("Delete"));

    auto *commands = new QHBoxLayout;
    commands->setSpacing(Services.ScaleNumber(8));
    for (QPushButton *button : {btFTPUploadUpdate, btFTPAddSignature, btFTPActivate})
        commands->addWidget(button);
    commands->addSpacing(Services.ScaleNumber(16));
    for (QPushButton *button : {btFTPRefreshUpdate, btFTPRefreshAllUpdates, btFTPDownloadUpdate})
        commands->addWidget(button);
    commands->addStretch(1);
    commands->addWidget(btFTPDeleteUpdate);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Services.ScaleNumber(8));
    layout->addLayout(commands);
    layout->addWidget(splitter, 1);

    const auto click = [this](QPushButton *AButton, void (TUploadPage::*AHandler)()) {
        ConnectCommand(AButton, [this, AHandler] { (this->*AHandler)(); });
    };
    click(btFTPUploadUpdate, &TUploadPage::btFTPUploadUpdateClick);
    click(btFTPAddSignature, &TUploadPage::btFTPAddSignatureClick);
    click(btFTPActivate, &TUploadPage::btFTPActivateClick);
    click(btFTPRefreshUpdate, &TUploadPage::btFTPRefreshUpdateClick);
    click(btFTPRefreshAllUpdates, &TUploadPage::btFTPRefreshAllUpdatesClick);
    click(btFTPDownloadUpdate, &TUploadPage::btFTPDownloadUpdateClick);
    click(btFTPDeleteUpdate, &TUploadPage::btFTPDeleteUpdateClick);
    // The signal gives a row counted from 0, the memo wants it from 1: a click on the third row
    // arrives as 2 and is passed on as 3. No current row arrives as -1 and becomes 0, which
    // empties the memo.
    connect(DrawGridUpdates, &QTableWidget::currentCellChanged, this, [this](int ARow) {
        if (!FFilling)
            RunGuarded(this, [&] { RefreshFTPUpdateMemo(ARow + 1); });
    });
    // Only a wrapped column changes its number of lines with its width; resizing another one
    // cannot change a row height.
    connect(DrawGridUpdates->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int AColumn) {
        if (!FFilling && IsWrappedColumn(AColumn))
            DrawGridUpdatesUpdateRowHeights();
    });

    FillGrid();
    DrawGridUpdatesUpdateRowHeights();
    // Row 0 means no update: it empties the report and disables the commands that need a
    // selection.
    RefreshFTPUpdateMemo(0);
}

void TUploadPage::PageEntered(bool ARefreshFilesTree)
{
    Q_UNUSED(ARefreshFilesTree);
    // Asked again at each entry, as work on other pages can change the answer.
    btFTPUploadUpdate->setEnabled(FLogic.UploadEnabled());
}

void TUploadPage::ClearAllSettings()
{
    // The list is emptied first, because the grid and the memo below are rebuilt from it.
    State.FTPUpdatesList.Clear();
    FillGrid();
    DrawGridUpdatesUpdateRowHeights();
    RefreshFTPUpdateMemo(0);
}

// ---- Grid and memo

void TUploadPage::FillGrid()
{
    // The flag is a plain bool and not a counter, so a fill must not be nested in another section
    // that sets it: the inner end would lower it too early. The scope guard lowers it also when
    // the logic raises.
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    const int rows = FLogic.GridDataRows();
    DrawGridUpdates->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const int look = static_cast<int>(FLogic.RowLook(row));
        for (int column = 0; column < GridColumns; ++column) {
            QTableWidgetItem *item = DrawGridUpdates->item(row, column);
            // Existing items are reused and only get new text and state. A new item belongs to the
            // table once it is set.
            if (!item) {
                item = new QTableWidgetItem;
                DrawGridUpdates->setItem(row, column, item);
            }
            item->setText(FLogic.CellText(row, column));
            item->setData(RowLookRole, look);
        }
    }
}

// Refills the grid first, so callers need no FillGrid of their own, then fits each row to its
// tallest wrapped text. At scale 1 and a font height of 15 a plain row gets max(16, 15 + 2 + 4) =
// 21 pixels and the header max(16, 15 + 2 + 6) = 23.
void TUploadPage::DrawGridUpdatesUpdateRowHeights()
{
    FillGrid();
    const QFontMetrics metrics(DrawGridUpdates->font());
    const int h = metrics.height();
    const int defaultHeight = std::max(Services.ScaleNumber(16), h + 2 + 2 * Services.ScaleNumber(2));
    const int headerHeight = std::max(Services.ScaleNumber(16), h + 2 + 2 * Services.ScaleNumber(3));
    DrawGridUpdates->horizontalHeader()->setFixedHeight(headerHeight);
    for (int row = 0; row < DrawGridUpdates->rowCount(); ++row) {
        int height = defaultHeight;
        // A row without an update behind it keeps the default height.
        if (FLogic.Item(row)) {
            for (int column : {1, 3, 4}) {
                const QString text = FLogic.CellText(row, column);
                if (text.isEmpty())
                    continue;
                // The delegate's inset of 2 pixels on both sides is taken off, so text wraps here
                // as it does when painted: 150 leaves 146. At least 1 remains for a column dragged
                // almost shut.
                const int width = std::max(1, DrawGridUpdates->columnWidth(column) - 4);
                // The height of 1 << 20 only has to be too large to limit the text. If the text
                // comes out 45 high, the row needs 45 + 2 + 4 = 51 pixels at scale 1.
                const QRect bounds =
                    metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft, text);
                height = std::max(height, bounds.height() + 2 + 2 * Services.ScaleNumber(2));
            }
        }
        DrawGridUpdates->setRowHeight(row, height);
    }
}

void TUploadPage::RefreshFTPUpdatesView()
{
    DrawGridUpdatesUpdateRowHeights();
    // The row count is also the number of the last row when counting from 1, so the last update
    // becomes the selected one.
    SelectRow(DrawGridUpdates->rowCount());
}

// ARow counts from 1. The signal handler is silenced and the memo refreshed by hand, because the
// table sends no signal when the row was current already, although its contents may have changed.
// A row outside the grid leaves the selection alone.
void TUploadPage::SelectRow(int ARow)
{
    FFilling = true;
    {
        const auto done = qScopeGuard([this] { FFilling = false; });
        // Keeps the current column; without one currentColumn() is -1 and column 0 is taken.
        if (ARow >= 1 && ARow <= DrawGridUpdates->rowCount())
            DrawGridUpdates->setCurrentCell(ARow - 1, std::max(0, DrawGridUpdates->currentColumn()));
    }
    if (ARow >= 1 && ARow <= DrawGridUpdates->rowCount())
        DrawGridUpdates->scrollToItem(DrawGridUpdates->item(ARow - 1, 0));
    RefreshFTPUpdateMemo(ARow);
}

// Brings the report and the buttons in line with row ARow, counted from 1. Row 0 asks the logic
// for item -1, so the logic has to answer null for an index outside its list.
void TUploadPage::RefreshFTPUpdateMemo(int ARow)
{
    TUpdateDescriptorListItem *item = FLogic.Item(ARow - 1);
    if (item) {
        quint32 color = 0;
        const QString status = TUploadPageLogic::StatusText(*item, color);
        WriteUpdateReport(MemoUpdateDetails, status, color, item->Descriptor.get());
    } else {
        MemoUpdateDetails->clear();
    }
    // An update that is active already cannot be activated again.
    SetActivateEnabled(item && !item->Active);
    // The commands on the selected update can do nothing without one (an empty list).
    for (QPushButton *button :
         {btFTPAddSignature, btFTPRefreshUpdate, btFTPDownloadUpdate, btFTPDeleteUpdate})
        button->setEnabled(item != nullptr);
}

void TUploadPage::SetActivateEnabled(bool AEnabled)
{
    btFTPActivate->setEnabled(AEnabled);
    // The bottom bar has a second Activate button, found by its object name; renaming it there
    // would cut it off from this state without an error.
    if (auto *bottom = Services.Form()->findChild<QPushButton *>(QStringLiteral("btBottomFTPActivate")))
        bottom->setEnabled(AEnabled);
}

// Turns the index in the list into a row counted from 1: index 3 gives 4. An unknown folder gives
// -1, which callers test with row > 0.
int TUploadPage::RowOfFolder(const QString &AFolder) const
{
    int index = -1;
    return State.FTPUpdatesList.GetItemByFolder(AFolder, index) ? index + 1 : -1;
}

// Index of the selected update counted from 0, or -1 when there is no current row or no update
// behind it.
int TUploadPage::SelectedIndex() const
{
    const int row = DrawGridUpdates->currentRow();
    return FLogic.Item(row) ? row : -1;
}

void TUploadPage::ShowErrors(const QString &AErrors)
{
    if (!AErrors.isEmpty())
        ShowErrorMsg(Services.Form(), AErrors);
}

// ---- Commands

bool TUploadPage::FTPDownloadUpdatesInfo(const QString &APath, QString &ErrorDesc, bool &FatalError)
{
    return FLogic.FTPDownloadUpdatesInfo(APath, ErrorDesc, FatalError);
}

void TUploadPage::btFTPUploadUpdateClick()
{
    // The guard is a named local, so it covers the whole handler including the dialogs it opens.
    // Those keep handling events, and a command triggered from there ends at the test below.
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    // Tested here as well, so that a call that does not come from the button respects its state.
    if (!btFTPUploadUpdate->isEnabled())
        return;
    const QString error = FLogic.UploadPreparedUpdate();
    ShowErrors(error);
    RefreshFTPUpdatesView();
}

void TUploadPage::btFTPActivateClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const int index = SelectedIndex();
    if (index < 0 || !State.FTPClient)
        return;
    // The folder name is copied because activating may rebuild the list; the index and a reference
    // into the item could then be stale.
    const QString folder = FLogic.Item(index)->Folder;
    const QString errors = FLogic.Activate(folder);
    RefreshFTPUpdatesView();
    // RefreshFTPUpdatesView has just selected the last row, so the activated update is looked up
    // by folder and selected again. If it is no longer listed, the last row stays selected.
    const int row = RowOfFolder(folder);
    if (row > 0)
        SelectRow(row);
    ShowErrors(errors);
}

void TUploadPage::btFTPAddSignatureClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const QString errors = FLogic.AddSignature(index);
    // The row is kept here, unlike after commands that end in RefreshFTPUpdatesView: the index
    // stays that of the signed update.
    DrawGridUpdatesUpdateRowHeights();
    RefreshFTPUpdateMemo(index + 1);
    ShowErrors(errors);
}

void TUploadPage::btFTPRefreshUpdateClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const QString errors = FLogic.RefreshUpdate(index);
    ShowErrors(errors);
    DrawGridUpdatesUpdateRowHeights();
    RefreshFTPUpdateMemo(index + 1);
}

void TUploadPage::btFTPRefreshAllUpdatesClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    if (!State.FTPClient)
        return;
    const QString errors = FLogic.RefreshAllUpdates();
    ShowErrors(errors);
    RefreshFTPUpdatesView();
}

void TUploadPage::btFTPDownloadUpdateClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const int index = SelectedIndex();
    if (index >= 0)
        FLogic.DownloadUpdate(index);
}

void TUploadPage::btFTPDeleteUpdateClick()
{
    const TPageCommandGuard guard(FBusy);
    if (!guard)
        return;
    const int index = SelectedIndex();
    // FTPUploadDlgForm is set through the address given to ExecFTPUploadDlg; while a transfer
    // dialog is registered there, nothing is deleted.
    if (index < 0 || State.FTPUploadDlgForm || !State.FTPClient)
        return;
    const QString error = FLogic.DeleteUpdate(index);
    ShowErrors(error);
    RefreshFTPUpdatesView();
}

// ---- What the logic asks of the window

void TUploadPage::RunWaitJob(const QString &ATitle, const std::function<void()> &AJob)
{
    // A failed wait job becomes an exception, so the logic that asked for it is left at once and
    // the error text travels with it as UTF-8.
    QString error;
    if (!ExecFTPWaitJob(Services.Form(), State.FTPClient.get(), ATitle, AJob, error,
                        &State.ServerDocumentsAbort))
        throw std::runtime_error(error.toStdString());
}

bool TUploadPage::AskConfirmation(const QString &AText, bool ADefaultYes)
{
    // The :: is needed: inside the class the plain name finds this member and hides the global
    // function.
    return ::AskConfirmation(Services.Form(), AText, mbYes | mbNo, ADefaultYes ? mbYes : mbNo) == mrYes;
}

bool TUploadPage::AskContinueWithUpdateslist(const QString &AText)
{
    // Only Yes goes on; Abort or any other answer counts as a refusal.
    return Prompt().MessageDlg(Services.Form(), AText, mtError, mbYes | mbAbort, mbYes) == mrYes;
}

void TUploadPage::ShowError(const QString &AText)
{
    ShowErrorMsg(Services.Form(), AText);
}

void TUploadPage::ShowInfo(const QString &AText)
{
    ShowInfoMsg(Services.Form(), AText);
}

bool TUploadPage::RunUploadJob()
{
    // The job gets plain pointers to the client and the descriptor; both stay owned by the shared
    // state and must not be replaced while the dialog runs.
    return ExecFTPUploadDlg(Services.Form(),
                            TFTPJobRequest::Upload(State.FTPClient.get(), &State.UpdateDescriptor,
                                                   State.Settings.PreparedUpdateFolder,
                                                   State.Settings.FTPUpdatesFolder),
                            &State.FTPUploadDlgForm);
}

bool TUploadPage::RunDeleteJob(const QString &AFolder)
{
    return ExecFTPUploadDlg(
        Services.Form(),
        TFTPJobRequest::Delete(State.FTPClient.get(), AFolder, State.Settings.FTPUpdatesFolder),
        &State.FTPUploadDlgForm);
}

bool TUploadPage::RunDownloadJob(const QString &AFolder, const QString &ALocalFolder)
{
    return ExecFTPUploadDlg(Services.Form(),
                            TFTPJobRequest::Download(State.FTPClient.get(), AFolder,
                                                     State.Settings.FTPUpdatesFolder, ALocalFolder),
                            &State.FTPUploadDlgForm);
}

// AFolder carries the proposed folder in and the chosen one out; it is unchanged when the dialog
// is cancelled.
bool TUploadPage::ChooseDownloadFolder(QString &AFolder)
{
    TFolderDialogRequest request;
    request.Folder = AFolder;
    if (!Prompt().FolderDialog(Services.Form(), request))
        return false;
    AFolder = request.Folder;
    return true;
}

// Signing is left to the sign page, so that both pages use the same dialog and routine. Without
// that page the answer is false, the same as after a cancelled dialog.
bool TUploadPage::AddSignatureToUpdateDescriptor(TUpdateDescriptor &ADescriptor)
{
    auto *signPage = Services.Page<TSignScriptPage>(wpSignScript);
    return signPage && signPage->AddSignatureToUpdateDescriptor(ADescriptor);
}
