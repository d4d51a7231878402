// The grids whose commands act on the selected rows (the template editor's grid and the conditions grid of
// the element dialogs) clicked as an operator does, with Ctrl and Shift: the selection stays one range, and
// every command changes exactly the rows the grid shows as selected, never the rows between two Ctrl+clicks
// that are not. The check page's "Disable selected" is tested with its page (TemplatePagesTest.cpp).
#include "GridSelection.h"

#include "dialogs/CmdCreateDirDlg.h"
#include "dialogs/TemplateScriptDlg.h"

#include "ScriptedPrompt.h"
#include "TemplateGrid/TemplateGrid.h"
#include "ZRKButtonsEx.h"
#include "script/TemplateFile.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

using testsupport::TGridClick;
using testsupport::TGridSelectionCase;

constexpr int RowCount = 6;

class GridSelection : public testing::TestWithParam<TGridSelectionCase>
{
protected:
    // The editor on six copy commands, the rows clicked as the case says.
    void ClickInEditor(TTemplateScriptDlgForm &AForm);
};

// Six copy commands, "f0.exe" to "f5.exe", one per row.
QString SixCopies()
{
    QString text = QString::fromLatin1(STemplateFileHeader) +
                   QStringLiteral("\r\nID;0123456789ABCDEF0123456789ABCDEF;\r\n\r\n");
    for (int i = 0; i < RowCount; ++i)
        text += QStringLiteral("[FILE]\r\nSourceFull;f%1.exe;\r\nTargetPath;bin;\r\n[END]\r\n").arg(i);
    return text;
}

void GridSelection::ClickInEditor(TTemplateScriptDlgForm &AForm)
{
    AForm.resize(900, 500);
    AForm.show();
    AForm.InitForTemplate(SixCopies(), QStringLiteral("t.stf"));
    ASSERT_EQ(AForm.DrawGrid->DisplayList().size(), RowCount);
    EXPECT_EQ(testsupport::ClickRows(AForm.DrawGrid, GetParam().Clicks), GetParam().Selected);
}

TEST_P(GridSelection, TemplateEditorDeleteRemovesOnlyTheSelectedRows)
{
    testsupport::TScriptedPrompt prompt;
    TTemplateScriptDlgForm form;
    ClickInEditor(form);

    prompt.AnswerMessage(mrYes);
    form.tbDeleteClick();
    QStringList left;
    for (TElement *element : form.DrawGrid->DisplayList())
        left << static_cast<TCmdCopyFile *>(element)->SourceFullName;
    QStringList expected;
    for (int i = 0; i < RowCount; ++i) {
        if (!GetParam().Selected.contains(i))
            expected << QStringLiteral("f%1.exe").arg(i);
    }
    EXPECT_EQ(left, expected);
}

TEST_P(GridSelection, TemplateEditorToolsMenuChangesOnlyTheSelectedRows)
{
    testsupport::TScriptedPrompt prompt;
    TTemplateScriptDlgForm form;
    ClickInEditor(form);

    form.mnCopyNever->trigger();
    for (int i = 0; i < RowCount; ++i) {
        const auto *copy = static_cast<const TCmdCopyFile *>(form.Logic().ItemAt(i));
        EXPECT_EQ(copy->UpdateMode == umNever, GetParam().Selected.contains(i)) << "row " << i;
    }
}

TEST_P(GridSelection, ConditionsDeleteRemovesOnlyTheSelectedRows)
{
    testsupport::TScriptedPrompt prompt;
    TCmdCreateDir cmd(nullptr);
    cmd.TargetPath = QStringLiteral("logs");
    for (int i = 0; i < RowCount; ++i) {
        QString error;
        auto condition = TCondition::InitFromString(QStringLiteral("FileExists;FileName;c%1;").arg(i), error);
        ASSERT_TRUE(condition) << error.toStdString();
        cmd.AddCondition(std::move(condition));
    }
    TCmdCreateDirDlgForm form;
    form.InitFromCmdCreateDir(cmd);
    form.resize(700, 500);
    form.show();
    QApplication::processEvents();
    const QList<int> selected = testsupport::ClickRows(form.DrawGrid, GetParam().Clicks);
    EXPECT_EQ(selected, GetParam().Selected);

    prompt.AnswerMessage(mrYes);
    form.btCondDelete->Click();
    QStringList left;
    for (int row = 0; row < form.DrawGrid->model()->rowCount(); ++row)
        left << form.DrawGrid->model()->index(row, 1).data().toString();
    QStringList expected;
    for (int i = 0; i < RowCount; ++i) {
        if (!GetParam().Selected.contains(i))
            expected << QStringLiteral("Target file \"c%1\" EXISTS").arg(i);
    }
    EXPECT_EQ(left, expected);
}

INSTANTIATE_TEST_SUITE_P(ClicksWithModifiers, GridSelection,
                         testing::ValuesIn(testsupport::GridSelectionCases()),
                         [](const testing::TestParamInfo<TGridSelectionCase> &AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
