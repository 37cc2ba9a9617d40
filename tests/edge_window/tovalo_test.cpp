#include "edge_window/tovalo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "panel/plan_list_view.h"
#include "support/tovalo_fixture.h"

using tovalo::Geometry;

namespace {

class MainWindow : public tovalo::testing::TovaloFixture {
protected:
    void SetUp() override
    {
        TovaloFixture::SetUp();
        make();
    }
    QRect rect_of(const Geometry& g) const { return QRect(g.x, g.y, g.width, g.height); }
    void settle() { advance(500); }
    // Activates the window as a click on it would, and waits for Qt to agree.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Another window takes the activation, as another program would.
    void focus_elsewhere()
    {
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    void send(QWidget* target, QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(target, &event);
    }
    QWidget other;
};

} // namespace

TEST_F(MainWindow, IsAFramelessTopMostWindowTitledTovalo)
{
    EXPECT_EQ(window->windowTitle(), "Tovalo");
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor("#ff00ff"));
    EXPECT_EQ(window->key_colour_support(), tovalo::key_colour::Support::None); // offscreen
}

TEST_F(MainWindow, StartsCollapsedWithNothingPending)
{
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_FALSE(window->docked().is_expanded);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(window->auto_hide()._hide_job.has_value());
}

class LazyPanel : public tovalo::testing::TovaloFixture {};

TEST_F(LazyPanel, IsBuiltWhenTheWindowFirstSlidesOutFromThePlansOfThatMoment)
{
    make(R"([{"text":"a"},{"text":"b","done":true}])", true, true);
    EXPECT_FALSE(window->panel_built());
    EXPECT_NE(window->tab, nullptr);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    window->expand();
    ASSERT_TRUE(window->panel_built());
    EXPECT_EQ(window->count_label->text(), "1 项待做");
    EXPECT_EQ(window->list_frame->row_count(), 2);
    EXPECT_EQ(window->geometry(), QRect(712, 70, 88, 120)); // the first step, at once
    advance(200);
    EXPECT_TRUE(window->body->isVisible());
    EXPECT_EQ(window->body->geometry(), QRect(56, 0, 344, 460));
}

TEST_F(MainWindow, KeepsExactlyTheGeometryItSetsWhateverThePanelNeeds)
{
    // The panel needs far more than the tab's 56 pixels; the window never grows for it.
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    window->expand();
    for (int step = 0; step < 12; ++step) {
        EXPECT_EQ(window->geometry(), rect_of(window->docked().geometry()));
        advance(10);
    }
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));
    EXPECT_EQ(window->tab->geometry(), QRect(0, 0, 56, 460));
    EXPECT_EQ(window->body->geometry(), QRect(56, 0, 344, 460));
    window->collapse(true);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_EQ(window->body->width(), 0);
}

TEST_F(MainWindow, FocusInsideMeansTheProgramHoldsTheKeyboardFocus)
{
    activate();
    window->entry->setFocus();
    EXPECT_TRUE(window->has_focus_inside());
    window->release_focus_and_collapse(); // the main window itself, no element
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    EXPECT_TRUE(window->has_focus_inside());

    focus_elsewhere();
    EXPECT_FALSE(window->has_focus_inside());
}

TEST_F(MainWindow, FieldLosingTheFocusToAnotherWindowSendsThePanelBack820msLater)
{
    window->expand();
    settle();
    activate();
    window->entry->setFocus();
    const long start = clock.now();
    focus_elsewhere();
    advance(819 - (clock.now() - start));
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));
    advance(2);
    EXPECT_FALSE(window->docked().is_expanded);
}

TEST_F(MainWindow, CrossingsBetweenElementsNeverLeaveACollapsePending)
{
    focus_elsewhere();
    QCursor::setPos(600, 300); // inside the expanded window
    send(window.get(), QEvent::Enter);
    EXPECT_TRUE(window->docked().is_expanded);
    settle();
    // Qt reports panel -> field as an enter of the field only, and the way back
    // as a leave of the field only.
    send(window->entry, QEvent::Enter);
    EXPECT_FALSE(window->auto_hide()._hide_job.has_value());
    send(window->entry, QEvent::Leave);
    EXPECT_FALSE(window->auto_hide()._hide_job.has_value());
    advance(2000);
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));

    // Out of the window from the field: the field's leave, then the window's.
    QCursor::setPos(100, 300);
    send(window->entry, QEvent::Enter);
    send(window->entry, QEvent::Leave);
    send(window.get(), QEvent::Leave);
    EXPECT_TRUE(window->auto_hide()._hide_job.has_value());
    advance(699);
    EXPECT_TRUE(window->docked().is_expanded);
    advance(1);
    EXPECT_FALSE(window->docked().is_expanded);
}

TEST_F(MainWindow, EscSlidesBackAtOnceKeepsTheTextAndArmsNothing)
{
    window->expand();
    settle();
    activate();
    window->entry->setFocus();
    QTest::keyClicks(window->entry, "half typed");
    QTest::keyClick(window->entry, Qt::Key_Escape);
    EXPECT_FALSE(window->docked().is_expanded);
    EXPECT_EQ(window->geometry(), QRect(432, 70, 368, 428)); // first step at once
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    EXPECT_EQ(window->entry->text(), "half typed");
    advance(1000);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_FALSE(window->auto_hide()._hide_job.has_value());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(MainWindow, APressAnywhereStartsADragExceptOnTheScrollbar)
{
    window->expand();
    settle();
    struct Case {
        QWidget* target;
        bool drags;
    };
    const Case cases[] = {{window->entry, true},
                          {window->tab, true},
                          {window->body, true},
                          {window->list_scrollbar, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->metaObject()->className());
        window->docked().end_drag();
        QTest::mousePress(c.target, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(window->docked()._drag_start_y.has_value(), c.drags);
        QTest::mouseRelease(c.target, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(window->docked()._drag_start_y.has_value());
    }
}
