#include "ShellCtrls/ShellCtrls.h"
#include "ShellFixture.h"

#include <QDir>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The tree, the list and the combo box side by side as the wizard pages show them. With ZAD_SCREENSHOT_DIR
// set, the window is saved there as shell-views.png for people to look at.
TEST(ShellViewsLook, TreeListAndComboSideBySide)
{
    shelltest::TShellFixture fixture;
    ASSERT_TRUE(fixture.Valid());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Shell views"));
    auto *layout = new QVBoxLayout(&window);
    auto *combo = new TShellComboBox(&window);
    auto *splitter = new QSplitter(&window);
    auto *tree = new TShellTreeView(splitter);
    auto *list = new TShellListView(splitter);
    layout->addWidget(combo);
    layout->addWidget(splitter);
    splitter->setSizes({260, 640});
    tree->SetObjectTypes(otFolders | otHidden);
    list->SetObjectTypes(otFolders | otNonFolders | otHidden);
    list->SetGridLines(true);
    list->SetAutoNavigate(false);
    list->RefreshAlways = true;
    QString error;
    ASSERT_TRUE(tree->SetRoot(QStringLiteral("rfMyComputer"), error));
    ASSERT_TRUE(list->SetRoot(QStringLiteral("rfMyComputer"), error));
    ASSERT_TRUE(combo->SetRoot(QStringLiteral("rfMyComputer"), error));
    // The wizard drives them itself: the tree selects, the list follows.
    QObject::connect(tree, &TShellTreeView::Change, list, [tree, list] {
        if (const TShellFolder *folder = tree->SelectedFolder())
            list->SetPathFromID(folder->AbsoluteID());
    });
    tree->SetPathFromID(fixture.Path());
    ASSERT_EQ(tree->Path(), fixture.Path());
    combo->NavigateCombo(fixture.Path());
    list->selectRow(2);
    window.resize(920, 440);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    tree->setFocus();
    QTest::qWait(50);
    EXPECT_EQ(list->FolderCount(), 14);
    const QPixmap shot = window.grab();
    ASSERT_FALSE(shot.isNull());
    const QByteArray dir = qgetenv("ZAD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("shell-views.png"))));
    }
}

} // namespace
