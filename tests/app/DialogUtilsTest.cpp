/*
 * Frames around input widgets are checked here on a real window with fixed geometry, so that
 * rectangles and pixels can be compared with exact numbers. Each test builds its own TWindow, and
 * those that look up or draw frames add a pool. Inputs enter the pool through ShowFrame and leave
 * it through HideFrame or by being destroyed. In between, GetFrameRect and Paint follow the
 * widgets' visibility.
 */
#include "DialogUtils.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// A window with an edit and its label, a button and a hidden page.
struct TWindow
{
    // The children belong to Window through Qt's parent link and go away with it. HiddenEdit sits
    // at 10,10 in a page at 0,200, so it is at 10,210 in the window.
    TWindow()
    {
        Window.resize(400, 300);
        Label = new QLabel(QStringLiteral("Update name"), &Window);
        Label->setGeometry(20, 10, 100, 16);
        Edit = new QLineEdit(&Window);
        Edit->setGeometry(20, 30, 200, 24);
        Label->setBuddy(Edit);
        Button = new QPushButton(QStringLiteral("Edit path"), &Window);
        Button->setGeometry(240, 30, 80, 24);
        Hidden = new QWidget(&Window);
        Hidden->setGeometry(0, 200, 400, 100);
        HiddenEdit = new QLineEdit(Hidden);
        HiddenEdit->setGeometry(10, 10, 100, 24);
        Hidden->hide();
        Window.show();
        QApplication::processEvents();
    }

    QWidget Window;
    QLabel *Label;
    QLineEdit *Edit;
    QPushButton *Button;
    QWidget *Hidden;
    QLineEdit *HiddenEdit;
};

TEST(InvalidValueFrames, AnEditTakesItsLabelAndCompanionsAreUnited)
{
    TWindow w;
    const TControlInfo edit(w.Edit, {});
    EXPECT_EQ(edit.Controls(), QList<QWidget *>{w.Label});
    EXPECT_EQ(edit.GetControlBoundsRect(nullptr), QRect(QPoint(20, 10), QPoint(219, 53)));
    // A companion brings no label of its own: the united area starts at the edit's y 30, not at
    // the label's y 10.
    const TControlInfo button(w.Button, {w.Edit});
    EXPECT_EQ(button.Controls(), QList<QWidget *>{w.Edit});
    EXPECT_EQ(button.GetControlBoundsRect(&w.Window), QRect(QPoint(20, 30), QPoint(319, 53)));
}

TEST(InvalidValueFrames, ThePoolKeepsOneFramePerInputAndCountsOnlyShownOnes)
{
    TWindow w;
    TInvalidValueFramePool pool;
    QRect rect;
    EXPECT_FALSE(pool.GetFrameRect(&w.Window, nullptr, rect));
    pool.ShowFrame(w.Edit);
    // The repeated call adds neither a second frame nor a companion: the rectangle below still
    // ends at x 222, three pixels past the edit's 219, although the button reaches 319.
    pool.ShowFrame(w.Edit, {w.Button});
    pool.ShowFrame(nullptr);
    pool.ShowFrame(w.HiddenEdit);
    EXPECT_EQ(pool.Count(), 2);
    ASSERT_TRUE(pool.GetFrameRect(&w.Window, nullptr, rect));
    EXPECT_EQ(rect, QRect(QPoint(17, 7), QPoint(222, 56)));
    EXPECT_FALSE(pool.GetFrameRect(&w.Window, w.HiddenEdit, rect));
    w.Hidden->show();
    QApplication::processEvents();
    ASSERT_TRUE(pool.GetFrameRect(&w.Window, w.HiddenEdit, rect));
    EXPECT_EQ(rect, QRect(QPoint(7, 207), QPoint(112, 236)));

    EXPECT_TRUE(pool.HideFrame(w.Edit));
    EXPECT_FALSE(pool.HideFrame(w.Edit));
    // A null input hides whatever is left, here the hidden edit's frame, and the result tells
    // whether there was anything to hide.
    EXPECT_TRUE(pool.HideFrame(nullptr));
    EXPECT_FALSE(pool.HideFrame(nullptr));
    EXPECT_EQ(pool.Count(), 0);
}

TEST(InvalidValueFrames, FramesAreThreePixelBarsJustOutsideInTheChosenColour)
{
    TWindow w;
    TInvalidValueFramePool pool;
    pool.ShowFrame(w.Button);
    QImage image(w.Window.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        pool.Paint(painter, &w.Window, nullptr);
    }
    // The button covers x 240..319, y 30..53.
    for (const QPoint p : {QPoint(237, 27), QPoint(239, 40), QPoint(320, 40), QPoint(322, 56),
                           QPoint(280, 54), QPoint(280, 29)})
        EXPECT_EQ(QColor(image.pixel(p)), QColor(255, 0, 0)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(236, 40), QPoint(240, 40), QPoint(319, 40), QPoint(323, 40),
                           QPoint(280, 57), QPoint(280, 26)})
        EXPECT_EQ(QColor(image.pixel(p)), QColor(Qt::white)) << p.x() << "," << p.y();

    const struct
    {
        int X;
        QColor Expected;
    } colours[] = {{0, QColor(255, 0, 0)},   {1, QColor(0, 128, 0)}, {2, QColor(0, 0, 255)},
                   {3, QColor(255, 255, 0)}, {4, QColor(255, 0, 0)}, {-1, QColor(255, 255, 0)}};
    for (const auto &c : colours) {
        // The colours repeat with period four in both directions: 4 gives red like 0, and -1 gives
        // yellow like 3.
        pool.X = c.X;
        EXPECT_EQ(pool.FrameColor(), c.Expected) << c.X;
    }
}

TEST(InvalidValueFrames, AFramedInputThatGoesAwayLeavesNoDanglingFrame)
{
    TWindow w;
    TInvalidValueFramePool pool;
    pool.ShowFrame(w.Edit);
    // A deleted child leaves its parent's list, so the window does not delete it a second time.
    delete w.Edit;
    QRect rect;
    EXPECT_FALSE(pool.GetFrameRect(&w.Window, nullptr, rect));
    QImage image(w.Window.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    pool.Paint(painter, &w.Window, nullptr);
}

} // namespace
