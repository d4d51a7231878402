#pragma once

#include "ElementDlgLogic.h"
#include "ScaledForms.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TZRKImageListResource;
class TZRKSpeedButtonEx;
class TElementDlgForm;

// The condition list of an element dialog: column 0 the binding word, column 1 the condition; condition
// k in grid row k + 1, below the header.
class TConditionsGrid : public QTableView
{
    Q_OBJECT
public:
    TConditionsGrid(TElementDlgLogic &ALogic, QWidget *AParent);

    // The current grid row (1 for the first condition), 0 when none.
    int Row() const;
    void SetRow(int ARow);
    // The selected grid rows, top <= bottom; false when none.
    bool SelectedRows(int &Top, int &Bottom) const;
    // Row count and heights after the list changed.
    void RefreshConditionsGrid();
    // Row heights for the form's scale, and how far texts sit below the top of their cell.
    void SetRowHeights(int ADefault, int AHeader, int ATextDown);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitConditionColumn();

    class TModel;
    TModel *FModel;
};

// The common part of the copy-file, create-directory and block dialogs: the ELSE flag, the conditions
// with their binding and the tools that edit them, the note, OK and Cancel. Each member adds the fields of
// its element above them. Condition work happens on the dialog's own copy; the element changes only in
// ApplyTo...
class TElementDlgForm : public TScaledForm
{
    Q_OBJECT
public:
    void RefreshConditionsGrid();
    // Validates the controls and the conditions without touching the element.
    bool CheckSettings(QString &ErrMsg);

    void btOKClick();
    void btCondAddClick();
    void btCondAddCopyClick();
    void btCondEditClick();
    void btCondDeleteClick();
    void btCondMoveUpClick();
    void btCondMoveDownClick();
    void cbCondBindingChange();
    void DrawGridDblClick() { btCondEditClick(); }

    QCheckBox *chbElsePrevElement;
    QLabel *lbCondBinding;
    QComboBox *cbCondBinding;
    QWidget *ToolPanel;
    TZRKSpeedButtonEx *btCondEdit;
    TZRKSpeedButtonEx *btCondAdd;
    TZRKSpeedButtonEx *btCondAddCopy;
    TZRKSpeedButtonEx *btCondDelete;
    TZRKSpeedButtonEx *btCondMoveUp;
    TZRKSpeedButtonEx *btCondMoveDown;
    TConditionsGrid *DrawGrid;
    QLabel *lbNote;
    QPlainTextEdit *MemoNote;
    QPushButton *btOK;
    QPushButton *btCancel;
    TZRKImageListResource *ImageList;

protected:
    TElementDlgForm(std::unique_ptr<TElementDlgLogic> ALogic, const QString &AElseCaption, QWidget *AParent);
    TElementDlgLogic &BaseLogic() const { return *FLogicOwner; }
    // Lays the form out with the member's own fields on top, scales it for this system and sizes it.
    void FinishForm(QSize ADesignClientSize);
    // The layout that takes the member's own fields.
    QVBoxLayout *OwnFields() const { return FOwnFields; }
    // The member's own fields between the controls and the rules.
    virtual void PullOwn() = 0;
    virtual void PushOwn() = 0;
    // The whole form to the rules and back.
    void PullFromControls();
    void PushToControls();

    void showEvent(QShowEvent *event) override;

private:
    // Opens the condition dialog, filled from AInit when given; the new condition, or null.
    std::unique_ptr<TCondition> AskCondition(const TCondition *AInit);

    std::unique_ptr<TElementDlgLogic> FLogicOwner;
    TElementDlgLogic &FLogic;
    QVBoxLayout *FOwnFields;
};
