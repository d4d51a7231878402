#pragma once

#include "WizardPage.h"
#include "WizardServices.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class TShellListView;
class TTemplateGrid;
class TShellTreeView;

// The base of the wizard's page widgets. A page builds its controls in its constructor, keeps its rules in
// its logic class (app/logic/pages/) and implements the TWizardPage hooks that the page machinery and the
// settings file call. It reaches the shared state and the form's services through Services.
class TWizardPageWidget : public QWidget, public TWizardPage
{
    Q_OBJECT

public:
    TWizardPageWidget(int APageIndex, TWizardServices &AServices, QWidget *AParent = nullptr);

    int PageIndex() const { return FPageIndex; }

    // The folder-tree refresh the page asked for with PostRefreshTreeNode (pages 2, 5, 7 and 10).
    virtual void RefreshTreeNode() {}

protected:
    // A caption label; bold for the captions the pages stress; the buddy's frame takes the label along.
    QLabel *MakeLabel(const QString &ACaption, QWidget *ABuddy = nullptr, bool ABold = false);
    // A read-only edit on a grey background: a value the page shows but the operator does not type.
    QLineEdit *MakeReadOnlyEdit(const QString &AName);
    QLineEdit *MakeEdit(const QString &AName);
    QPushButton *MakeButton(const QString &AName, const QString &ACaption);
    // A grid of the current template with the columns of AKinds at their design widths.
    TTemplateGrid *MakeTemplateGrid(const QString &AName, const QList<int> &AKinds, const QList<int> &AWidths,
                                    bool AProcessingView);
    // Brings a template grid up to the current template: the rows are listed again when the template's
    // elements changed (the grid must never keep elements that are gone), else only their notes and heights
    // are composed again for the view.
    void RefreshTemplateGrid(TTemplateGrid *AGrid, bool AProcessingView);
    // Connects a button of the page to its command: a click while another command of the wizard still runs
    // (a double click, or a click during a step's download) is ignored, and an error of the command reaches
    // the operator in a box.
    void ConnectCommand(QAbstractButton *AButton, std::function<void()> ACommand);
    // A password edit that shows "*" for every character.
    static void MakePasswordEdit(QLineEdit *AEdit);
    // The local folder tree beside the folder list of the pages that choose a folder: the tree shows folders
    // and hidden folders below the computer's root, the list everything of the folder, sorted, and reads it
    // again whenever it is shown; neither refreshes by itself nor navigates by itself.
    QSplitter *MakeFolderViews(const QString &ATreeName, const QString &AListName, TShellTreeView *&ATree,
                               TShellListView *&AList);

    TWizardServices &Services;
    TWizardState &State;

private:
    int FPageIndex;
};
