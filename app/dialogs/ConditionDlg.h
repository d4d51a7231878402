#pragma once

#include "ConditionDlgLogic.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Edits one template condition: the "Function" list picks the kind, whose page holds its operator and
// value controls. OK accepts only a complete and valid condition; the caller then takes a fresh condition
// object from GetCondition. The rules are TConditionDlgLogic's; the controls mirror its lists.
class TConditionDlgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConditionDlgForm(QWidget *parent = nullptr);
    ~TConditionDlgForm() override;

    // Fills the page of the condition's kind and shows it; nothing for null.
    void InitFromCondition(const TCondition *ACond);
    // A new condition from the page shown, owned by the caller; null with the reason when the page is
    // incomplete or the condition not valid.
    std::unique_ptr<TCondition> GetCondition(QString &ErrorDesc);
    // Selects the kind of the condition's class and shows its page; no kind for null.
    void SelectPage(const TCondition *AObject);

    void cbFunctionChange();
    void btOKClick();

    // The rules' view of the controls, read from them now.
    const TConditionDlgLogic &Logic();

    QLabel *lbFunction;
    QComboBox *cbFunction;
    QStackedWidget *ntbCondition;
    QComboBox *cbOSPlatformOp, *cbOSPlatform;
    QComboBox *cbOSOp, *cbOS;
    QComboBox *cbOSVerOp, *cbOSVer;
    QComboBox *cbAppVerOp;
    QLineEdit *edAppVer;
    QLineEdit *edFileVerName;
    QComboBox *cbFileVerOp;
    QLineEdit *edFileVer;
    QLineEdit *edProductVerName;
    QComboBox *cbProductVerOp;
    QLineEdit *edProductVer;
    QLineEdit *edFileExistsName;
    QComboBox *cbFileExists;
    QLineEdit *edDirExistsName;
    QComboBox *cbDirExists;
    QLineEdit *edFileDirExistsName;
    QComboBox *cbFileDirExists;
    QComboBox *cbLanguageOp, *cbLanguage;
    QComboBox *cbComputerIsServer, *cbComputerIsNotebook, *cbComputerIsWorkstation;
    QPushButton *btOK;
    QPushButton *btCancel;

    // The notebook page of every kind, found by the pages' captions.
    std::array<int, ConditionKindCount> ConditionPageIndexes{};

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Every list and edit with its counterpart in the rules.
    struct TComboLink
    {
        QComboBox *Combo;
        TComboState TConditionDlgLogic::*State;
    };
    struct TEditLink
    {
        QLineEdit *Edit;
        QString TConditionDlgLogic::*Text;
    };

    QWidget *AddPage(const QString &ACaption);
    QComboBox *Combo(QWidget *APage, const char *AName, TComboState TConditionDlgLogic::*AState);
    QLineEdit *Edit(QWidget *APage, const char *AName, QString TConditionDlgLogic::*AText);
    void PullFromControls();
    void PushToControls();
    void ShowKindPage(TConditionKind AKind);

    TConditionDlgLogic FLogic;
    std::vector<TComboLink> FCombos;
    std::vector<TEditLink> FEdits;
    QStringList FPageCaptions;
};

// What the condition dialog gave back.
enum TConditionDlgResult
{
    cdrCancelled,
    cdrCondition, // ACondition holds the new condition
    cdrFailed,    // OK, but no condition could be built: the reason is in ErrorDesc
};

// Shows the condition dialog through the prompt seam, filled from AInit when it is given.
TConditionDlgResult ExecConditionDlg(QWidget *AOwner, const TCondition *AInit,
                                     std::unique_ptr<TCondition> &ACondition, QString &ErrorDesc);
