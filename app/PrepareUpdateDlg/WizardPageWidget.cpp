/*
 * Builds the controls the wizard's pages have in common and wires their buttons to commands. The
 * controls get the page, or the folder views their splitter, as Qt parent, which deletes them.
 * Template grids show the template of the shared state: MakeTemplateGrid lists it once, and
 * RefreshTemplateGrid has to be called after the template changes.
 */
#include "WizardPageWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>

#include "DialogUtils.h"
#include "ShellCtrls/ShellCtrls.h"
#include "TemplateGrid/TemplateGrid.h"
#include "WizardState.h"

TWizardPageWidget::TWizardPageWidget(int APageIndex, TWizardServices &AServices, QWidget *AParent)
    : QWidget(AParent), Services(AServices), State(AServices.State()), FPageIndex(APageIndex)
{
    setObjectName(WizardPageName(APageIndex));
}

void TWizardPageWidget::ConnectCommand(QAbstractButton *AButton, std::function<void()> ACommand)
{
    // The handler owns the command for as long as the connection lives, and the page as context
    // object ends the connection with itself. The inner lambdas capture by reference, so they are
    // valid only until the click handler returns.
    connect(AButton, &QAbstractButton::clicked, this, [this, ACommand = std::move(ACommand)] {
        Services.Navigator().RunClickCommand(
            [&] { Services.Navigator().RunPageCommand([&] { RunGuarded(Services.Form(), ACommand); }); });
    });
}

QLabel *TWizardPageWidget::MakeLabel(const QString &ACaption, QWidget *ABuddy, bool ABold)
{
    auto *label = new QLabel(ACaption, this);
    if (ABuddy)
        label->setBuddy(ABuddy);
    if (ABold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit *TWizardPageWidget::MakeReadOnlyEdit(const QString &AName)
{
    QLineEdit *edit = MakeEdit(AName);
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    // An edit fills its background with the Base role, so the window colour has to be copied
    // there.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QLineEdit *TWizardPageWidget::MakeEdit(const QString &AName)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(AName);
    return edit;
}

QPushButton *TWizardPageWidget::MakeButton(const QString &AName, const QString &ACaption)
{
    auto *button = new QPushButton(ACaption, this);
    button->setObjectName(AName);
    return button;
}

QSplitter *TWizardPageWidget::MakeFolderViews(const QString &ATreeName, const QString &AListName,
                                              TShellTreeView *&ATree, TShellListView *&AList)
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    ATree = new TShellTreeView(splitter);
    ATree->setObjectName(ATreeName);
    ATree->SetObjectTypes(otFolders | otHidden);
    ATree->SetAutoRefresh(false);
    ATree->setContextMenuPolicy(Qt::NoContextMenu);
    QString ErrorDesc;
    ATree->SetRoot(RootFolderName(rfMyComputer), ErrorDesc);
    AList = new TShellListView(splitter);
    AList->setObjectName(AListName);
    AList->SetObjectTypes(otFolders | otNonFolders | otHidden);
    AList->SetSorted(true);
    AList->SetAutoNavigate(false);
    AList->SetAutoRefresh(false);
    AList->SetGridLines(true);
    AList->setContextMenuPolicy(Qt::NoContextMenu);
    AList->RefreshAlways = true;
    // Tree first, list second: the stretch factors below address them as index 0 and 1 and share
    // spare width 2 to 3.
    splitter->addWidget(ATree);
    splitter->addWidget(AList);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

TTemplateGrid *TWizardPageWidget::MakeTemplateGrid(const QString &AName, const QList<int> &AKinds,
                                                   const QList<int> &AWidths, bool AProcessingView)
{
    auto *grid = new TTemplateGrid(this);
    grid->setObjectName(AName);
    // The columns must exist before their widths are set: entry i of AWidths goes to column i.
    grid->SetColumnKinds(AKinds);
    grid->SetScale(Services.ScaleMul(), Services.ScaleDiv());
    grid->SetNoteColors(State.NoteColors);
    grid->SetImages(Services.ImageListRes(), 0);
    for (int column = 0; column < AWidths.size(); ++column)
        grid->setColumnWidth(column, Services.ScaleNumber(AWidths.at(column)));
    // Listed last, so the real rows are measured with the final scale and note colours.
    grid->InitTemplateDisplayList(&State.Template, AProcessingView);
    return grid;
}

void TWizardPageWidget::RefreshTemplateGrid(TTemplateGrid *AGrid, bool AProcessingView)
{
    TTemplateDisplayList current;
    ::InitTemplateDisplayList(State.Template, current);
    // The lists hold element pointers, so an edit inside an element leaves them equal and keeps
    // the selection, while an added, removed or moved element lists the rows again.
    if (current != AGrid->DisplayList())
        AGrid->InitTemplateDisplayList(&State.Template, AProcessingView);
    else
        AGrid->UpdateTemplateGridRows(AProcessingView);
}

void TWizardPageWidget::MakePasswordEdit(QLineEdit *AEdit)
{
    AEdit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk.
    AEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}
