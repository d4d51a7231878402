#pragma once

#include "LatencyProbe.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

class QAbstractButton;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Drives the tool's windows as the operator does: controls are found by their object names, text is typed
// key by key, buttons are clicked with the mouse and only when they can be seen and are enabled, tree nodes
// are expanded and clicked one level after the other. Every helper fails the test with what it looked for
// when the window does not offer it.
namespace testsupport::driver {

// The child of ARoot of class W named AName; null (and a failed test) when there is none.
template <class W>
W *Find(QObject *ARoot, const QString &AName)
{
    W *found = ARoot ? ARoot->findChild<W *>(AName) : nullptr;
    if (!found)
        ADD_FAILURE() << "no " << W::staticMetaObject.className() << " named " << AName.toStdString()
                      << " in " << (ARoot ? ARoot->objectName().toStdString() : std::string("(nothing)"));
    return found;
}

// Lets the event loop run until nothing is pending (posted calls, repaints, deferred deletes).
void Settle();
// Runs the event loop until ACondition holds; false when ATimeoutMs passed first.
bool WaitFor(const std::function<bool()> &ACondition, int ATimeoutMs = 20000);

// A left click on the button; false (and a failed test) when it is hidden or disabled.
bool Click(QAbstractButton *AButton);
// Replaces the text of a line edit, a plain-text edit or a rich edit by typing: select all, delete, then the
// text key by key (line breaks as Enter).
void Type(QWidget *AEdit, const QString &AText);
// Picks the item of a drop-down list by its text, as a click in the list does.
bool Choose(QComboBox *ACombo, const QString &AItem);
// Ticks or clears a check box by clicking it when needed.
bool Check(QAbstractButton *ABox, bool AChecked);

// Clicks the node into view and selects it.
bool ClickNode(QTreeWidget *ATree, QTreeWidgetItem *ANode);
// The child of ANode captioned AText, after expanding ANode as a click on its arrow does; null when none.
QTreeWidgetItem *ExpandToChild(QTreeWidget *ATree, QTreeWidgetItem *ANode, const QString &AText);
// Walks a folder tree from its top node down the captions of APath, expanding each level and clicking the
// last node; false (and a failed test) when a level is missing.
bool ClickTreePath(QTreeWidget *ATree, const QStringList &APath);

// The longest the window may stay away along a road.
inline constexpr qint64 RoadAllowedStallMs = testsupport::AllowedStallMs;

// The worst event-loop stall of a whole road: the probe runs while the tool works and is paused while the
// test itself does work of its own (checks with outside tools, documents for the servers), which the
// operator's window never waits for.
class TRoadProbe
{
public:
    void Start();
    void Pause();
    void Resume();
    void Stop();
    // Names the step that begins, so that the worst stall can be told by the step it fell in.
    void Step(const QString &AName);
    qint64 WorstStallMs() const { return FWorst; }
    // The step of the worst stall.
    QString WorstStep() const { return FWorstStep; }
    qint64 RawWorstStallMs() const { return FRawWorst; }
    int Ticks() const { return FTicks; }

private:
    void Collect();

    TLatencyProbe FProbe;
    bool FRunning = false;
    int FPauses = 0;
    QString FStep;
    QString FWorstStep;
    qint64 FWorst = 0;
    qint64 FRawWorst = 0;
    int FTicks = 0;
};

// Pauses a road probe for the lifetime of the object.
class TProbePause
{
public:
    explicit TProbePause(TRoadProbe &AProbe) : FProbe(AProbe) { FProbe.Pause(); }
    ~TProbePause() { FProbe.Resume(); }
    TProbePause(const TProbePause &) = delete;
    TProbePause &operator=(const TProbePause &) = delete;

private:
    TRoadProbe &FProbe;
};

} // namespace testsupport::driver
