#pragma once

#include "ElementDlg.h"

class QLineEdit;

// Edits a block: its name and description, besides what every element dialog edits.
class TBlockInfoDlgForm : public TElementDlgForm
{
    Q_OBJECT
public:
    explicit TBlockInfoDlgForm(QWidget *parent = nullptr);

    void InitFromBlockInfo(const TBlockInfo &BI);
    // Checks again, then writes the dialog into the block; false with the reason, the block unchanged.
    bool ApplyToBlockInfo(TBlockInfo &BI, QString &ErrorDesc);

    QLineEdit *edName;
    QLineEdit *edDescription;

protected:
    void PullOwn() override;
    void PushOwn() override;

private:
    TBlockInfoDlgLogic &Logic() const { return static_cast<TBlockInfoDlgLogic &>(BaseLogic()); }
};
