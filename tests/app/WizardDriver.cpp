/*
 * Plays the operator with simulated mouse and key events, and measures how long the event loop
 * stalls meanwhile. A null widget makes the helpers give up quietly, since Find has already failed
 * the test for it. ClickTreePath goes down with ExpandToChild and ends in ClickNode; both run
 * Settle so that work the tree posted is done before its nodes are looked at. TRoadProbe cuts a
 * run into stretches, and Step, Pause and Stop merge the finished stretch into the totals through
 * Collect.
 */
#include "WizardDriver.h"

#include "PrepareUpdateDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <algorithm>
#include <iostream>

namespace testsupport::driver {

namespace {

std::string Describe(const QWidget *AWidget)
{
    if (!AWidget)
        return "(nothing)";
    std::string text = AWidget->objectName().toStdString();
    if (const auto *button = qobject_cast<const QAbstractButton *>(AWidget))
        text += " \"" + button->text().toStdString() + "\"";
    return text;
}

} // namespace

void Settle()
{
    // Handling one batch of events can post the next, hence several rounds; their fixed number
    // keeps a window that posts without end from holding the test here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool WaitFor(const std::function<bool()> &ACondition, int ATimeoutMs)
{
    QDeadlineTimer deadline(ATimeoutMs);
    // The condition is tested before the deadline, so one that holds at once succeeds without
    // running events, and one met during the last round still counts.
    while (!ACondition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

bool Click(QAbstractButton *AButton)
{
    if (!AButton)
        return false;
    if (!AButton->isVisible() || !AButton->isEnabled()) {
        ADD_FAILURE() << "the button " << Describe(AButton)
                      << " cannot be clicked: " << (AButton->isVisible() ? "disabled" : "hidden");
        return false;
    }
    // An operator clicks the next command once the page is on screen, not as the rest of a double click.
    if (auto *form = qobject_cast<TPrepareUpdateDlgForm *>(AButton->window()))
        WaitFor([form] { return form->Navigator().TakesClicks(); }, 5000);
    // Goes out even when the wait above timed out. True tells that the click was sent, not that
    // the command behind the button did its work.
    QTest::mouseClick(AButton, Qt::LeftButton, Qt::NoModifier, AButton->rect().center());
    return true;
}

void Type(QWidget *AEdit, const QString &AText)
{
    if (!AEdit)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(AEdit); line && line->isReadOnly()) {
        ADD_FAILURE() << "the edit " << Describe(AEdit) << " is read-only";
        return;
    }
    if (!AEdit->isVisible() || !AEdit->isEnabled()) {
        ADD_FAILURE() << "the edit " << Describe(AEdit) << " cannot take input";
        return;
    }
    AEdit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(AEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(AEdit, Qt::Key_Delete);
    // One key at a time with the event loop running in between, as keys come from a keyboard: the window's
    // work for one key is what the latency probe sees, not that of a whole text at once.
    for (const QChar c : AText) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(AEdit, Qt::Key_Return);
        else
            QTest::keyClicks(AEdit, QString(c));
        QCoreApplication::processEvents();
    }
    QString typed;
    if (auto *line = qobject_cast<QLineEdit *>(AEdit))
        typed = line->text();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(AEdit))
        typed = plain->toPlainText();
    else if (auto *rich = qobject_cast<QTextEdit *>(AEdit))
        typed = rich->toPlainText();
    // Shows characters that the widget dropped or changed, for example through a maximum length or
    // an input mask.
    EXPECT_EQ(typed, AText) << "typed into " << Describe(AEdit);
}

bool Choose(QComboBox *ACombo, const QString &AItem)
{
    if (!ACombo)
        return false;
    const int index = ACombo->findText(AItem);
    if (index < 0 || !ACombo->isVisible() || !ACombo->isEnabled()) {
        ADD_FAILURE() << "cannot choose \"" << AItem.toStdString() << "\" in " << Describe(ACombo);
        return false;
    }
    ACombo->setFocus(Qt::OtherFocusReason);
    // Emits currentIndexChanged only if the index differs; the two signals after it go out in both
    // cases, so picking the item that is already current still reaches their receivers.
    ACombo->setCurrentIndex(index);
    // What a click in the open list sends besides the change of the current item.
    QMetaObject::invokeMethod(ACombo, "activated", Q_ARG(int, index));
    QMetaObject::invokeMethod(ACombo, "textActivated", Q_ARG(QString, AItem));
    return true;
}

bool Check(QAbstractButton *ABox, bool AChecked)
{
    if (!ABox)
        return false;
    // A click toggles, so it is sent only when the state differs; a box that is already right
    // passes even while hidden or disabled.
    return ABox->isChecked() == AChecked || Click(ABox);
}

// The captions from the top node down to ANode.
QStringList NodePath(const QTreeWidgetItem *ANode)
{
    QStringList path;
    for (; ANode; ANode = ANode->parent())
        path.prepend(ANode->text(0));
    return path;
}

bool ClickNode(QTreeWidget *ATree, QTreeWidgetItem *ANode)
{
    if (!ATree || !ANode)
        return false;
    ATree->scrollToItem(ANode);
    Settle();
    const QRect rect = ATree->visualItemRect(ANode);
    if (rect.isEmpty()) {
        ADD_FAILURE() << "the node \"" << ANode->text(0).toStdString() << "\" of " << Describe(ATree)
                      << " is not shown";
        return false;
    }
    // The tree may read the clicked folder again and put new nodes in place of the old ones: the node is
    // known by its captions afterwards.
    const QStringList path = NodePath(ANode);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // tree widget itself.
    QTest::mouseClick(ATree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    Settle();
    // With no current item NodePath gives an empty list, which cannot equal the path of a real
    // node.
    return NodePath(ATree->currentItem()) == path;
}

QTreeWidgetItem *ExpandToChild(QTreeWidget *ATree, QTreeWidgetItem *ANode, const QString &AText)
{
    if (!ATree || !ANode)
        return nullptr;
    ATree->expandItem(ANode);
    Settle();
    for (int i = 0; i < ANode->childCount(); ++i)
        if (ANode->child(i)->text(0) == AText)
            return ANode->child(i);
    return nullptr;
}

bool ClickTreePath(QTreeWidget *ATree, const QStringList &APath)
{
    if (!ATree || APath.isEmpty())
        return false;
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < ATree->topLevelItemCount() && !node; ++i)
        if (ATree->topLevelItem(i)->text(0) == APath.first())
            node = ATree->topLevelItem(i);
    for (qsizetype level = 1; node && level < APath.size(); ++level) {
        QTreeWidgetItem *child = ExpandToChild(ATree, node, APath[level]);
        if (!child) {
            QStringList shown;
            for (int i = 0; i < node->childCount(); ++i)
                shown << node->child(i)->text(0);
            ADD_FAILURE() << "no node \"" << APath[level].toStdString() << "\" below \""
                          << node->text(0).toStdString() << "\" in " << Describe(ATree)
                          << "; it shows: " << shown.join(QStringLiteral(", ")).toStdString();
            return false;
        }
        node = child;
    }
    if (!node) {
        QStringList shown;
        for (int i = 0; i < ATree->topLevelItemCount(); ++i)
            shown << ATree->topLevelItem(i)->text(0);
        ADD_FAILURE() << "no top node \"" << APath.first().toStdString() << "\" in " << Describe(ATree)
                      << "; it shows: " << shown.join(QStringLiteral(", ")).toStdString();
        return false;
    }
    const bool selected = ClickNode(ATree, node);
    EXPECT_TRUE(selected) << "clicking \"" << APath.join(QLatin1Char('/')).toStdString() << "\" in "
                          << Describe(ATree) << " did not select it";
    return selected;
}

void TRoadProbe::Start()
{
    FWorst = FRawWorst = 0;
    FTicks = 0;
    FPauses = 0;
    FWorstStep.clear();
    FProbe.Start();
    FRunning = true;
}

void TRoadProbe::Collect()
{
    FProbe.Stop();
    // Compared before FWorst is raised, or the new stretch could not be seen to be worse.
    // Stretches of 40, 90 and 90 ms give the name of the second, as a tie keeps the earlier step;
    // the empty check names a step even when nothing stalled.
    if (FProbe.WorstStallMs() > FWorst || FWorstStep.isEmpty())
        FWorstStep = FStep;
    FWorst = std::max(FWorst, FProbe.WorstStallMs());
    FRawWorst = std::max(FRawWorst, FProbe.RawWorstStallMs());
    FTicks += FProbe.Ticks();
}

void TRoadProbe::Step(const QString &AName)
{
    // The stretch so far belongs to the old name, so it is merged before FStep changes. While
    // paused there is no open stretch and just the name changes.
    if (FRunning && FPauses == 0) {
        Collect();
        FProbe.Start();
    }
    FStep = AName;
}

void TRoadProbe::Pause()
{
    // Pauses nest: two Pause calls count to 2, the first stops the probe, and it starts again when
    // the second Resume brings the count back to 0.
    if (FRunning && FPauses++ == 0)
        Collect();
}

void TRoadProbe::Resume()
{
    if (FRunning && FPauses > 0 && --FPauses == 0)
        FProbe.Start();
}

void TRoadProbe::Stop()
{
    if (!FRunning)
        return;
    if (FPauses == 0)
        Collect();
    // From here on a Resume that still comes from a TProbePause does nothing.
    FRunning = false;
    FPauses = 0;
}

} // namespace testsupport::driver
