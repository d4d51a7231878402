#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QList>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <vector>

namespace testsupport {

// A mouse click on a row of a grid, with the keys held while clicking.
struct TGridClick
{
    int Row;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// Clicks as an operator makes them, and the rows (counted from 0) the grid then shows as selected.
struct TGridSelectionCase
{
    const char *Name;
    QList<TGridClick> Clicks;
    QList<int> Selected;
};
inline void PrintTo(const TGridSelectionCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

// The clicks of the grid commands' tests, on a grid of six rows. A Ctrl+click never leaves a gap: the rows
// between the range's start and the clicked row are selected with it, and they are what the command changes.
inline std::vector<TGridSelectionCase> GridSelectionCases()
{
    return {
        {"PlainClick", {{2}}, {2}},
        {"CtrlClickTakesTheRowsBetween", {{1}, {4, Qt::ControlModifier}}, {1, 2, 3, 4}},
        {"SecondCtrlClickShrinksTheRange", {{1}, {4, Qt::ControlModifier}, {2, Qt::ControlModifier}}, {1, 2}},
        {"ShiftClickUpwards", {{4}, {1, Qt::ShiftModifier}}, {1, 2, 3, 4}},
        {"CtrlShiftClick", {{1}, {3, Qt::ControlModifier | Qt::ShiftModifier}}, {1, 2, 3}},
        {"PlainClickAfterARangeStartsAgain", {{1}, {4, Qt::ShiftModifier}, {5}}, {5}},
    };
}

// Clicks the rows of AView (in its second column, where every grid here shows text) and gives the rows it
// shows as selected afterwards, sorted.
inline QList<int> ClickRows(QAbstractItemView *AView, const QList<TGridClick> &AClicks)
{
    for (const TGridClick &click : AClicks) {
        const QRect cell = AView->visualRect(AView->model()->index(click.Row, 1));
        QTest::mouseClick(AView->viewport(), Qt::LeftButton, click.Modifiers, cell.center());
    }
    QList<int> rows;
    for (const QModelIndex &index : AView->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace testsupport
