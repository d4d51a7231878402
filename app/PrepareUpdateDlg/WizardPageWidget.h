#pragma once

#include "WizardPage.h"
#include "WizardServices.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeView;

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
    // A password edit that shows "*" for every character.
    static void MakePasswordEdit(QLineEdit *AEdit);
    // A folder tree beside a folder list, split by a splitter.
    QSplitter *MakeFolderViews(const QString &ATreeName, const QString &AListName, QTreeView *&ATree,
                               QTreeView *&AList);

    TWizardServices &Services;
    TWizardState &State;

private:
    int FPageIndex;
};
