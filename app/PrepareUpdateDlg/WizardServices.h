#pragma once

#include "WizardNavigator.h"

#include <QList>
#include <QString>

class QWidget;
class TCustomImageList;
class TWizardPageWidget;
class TWizardState;

// What the main form offers its pages: the shared state, the page machinery, the other pages, the red
// frames and the frame of the form (the info text at the top right, the folder-tree refresh message).
// The main form implements it; a page keeps a reference from its construction on.
class TWizardServices
{
public:
    virtual ~TWizardServices() = default;

    virtual TWizardState &State() = 0;
    virtual TWizardNavigator &Navigator() = 0;
    // The window that owns message boxes and dialogs (the parent given to the prompt seam).
    virtual QWidget *Form() = 0;
    // A pixel number of the design scaled like the form, and the form's scale (LastScaleMul / LastScaleDiv).
    virtual int ScaleNumber(int ANumber) const = 0;
    virtual int ScaleMul() const = 0;
    virtual int ScaleDiv() const = 0;
    // The form's shared pictures; image 0 is the warning sign of the template grids ("XWARNING").
    virtual TCustomImageList *ImageListRes() = 0;
    // A page of the notebook (never null for 0 .. WizardPageCount - 1).
    virtual TWizardPageWidget *PageWidget(int AIndex) = 0;

    // Frames an invalid input (and its label, for an edit), or also the given companions.
    virtual void FrameInvalidValue(QWidget *AInvalidValueControl) = 0;
    virtual void FrameInvalidValueEx(QWidget *AMainControl, const QList<QWidget *> &AControls) = 0;
    // Removes the frame of an input; null removes all. With ARepaintRemoved the place is redrawn at once.
    virtual void UnframeInvalidValue(QWidget *AInvalidValueControl, bool ARepaintRemoved) = 0;
    virtual void RepaintInvalidValues() = 0;

    // The text at the top right of the title bar.
    virtual void SetLabelInfo(const QString &AText) = 0;
    // Asks the form to refresh the selected node of the folder tree of page 2, 5, 7 or 10 once the tree's
    // own change has finished; the page calls back through TWizardPageWidget::RefreshTreeNode. The page keeps
    // at most one such request pending (its tree-refreshing flag in the state).
    virtual void PostRefreshTreeNode(int APage) = 0;

    // A page of a known class.
    template <class TPage>
    TPage *Page(int AIndex)
    {
        return dynamic_cast<TPage *>(PageWidget(AIndex));
    }
    int CurrentPage() { return Navigator().CurrentPage(); }
    void SelectPage(int ANewPageIndex, bool AUpdateRowHeights, bool ARefreshFilesTreeOnPageChange)
    {
        Navigator().SelectPage(ANewPageIndex, AUpdateRowHeights, ARefreshFilesTreeOnPageChange);
    }
    void RefreshStepPanel(bool AOnlyWhenChanged) { Navigator().RefreshStepPanel(AOnlyWhenChanged); }
    void UpdateDescriptorChanged() { Navigator().UpdateDescriptorChanged(); }
};
