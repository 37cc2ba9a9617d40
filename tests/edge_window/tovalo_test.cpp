#include "edge_window/tovalo.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "panel/plan_label.h"
#include "panel/plan_list_view.h"
#include "panel/plan_row.h"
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
    void send(QWidget* target, QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(target, &event);
    }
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
    EXPECT_FALSE(window->docked().is_expanded());
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(collapse_pending());
}

class LazyPanel : public tovalo::testing::TovaloFixture {};

TEST_F(LazyPanel, IsBuiltWhenTheWindowFirstSlidesOutFromThePlansOfThatMoment)
{
    make(R"([{"text":"a"},{"text":"b","done":true}])", true, true);
    EXPECT_FALSE(window->panel_built());
    EXPECT_NE(tab(), nullptr);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    window->expand();
    ASSERT_TRUE(window->panel_built());
    EXPECT_EQ(count_label()->text(), "1 项待做");
    EXPECT_EQ(list_frame()->row_count(), 2);
    EXPECT_EQ(window->geometry(), QRect(712, 70, 88, 120)); // the first step, at once
    advance(200);
    EXPECT_TRUE(body()->isVisible());
    EXPECT_EQ(body()->geometry(), QRect(56, 0, 344, 460));
}

TEST_F(LazyPanel, IsBuiltAMomentAfterTheFirstShowWithoutMovingTheWindow)
{
    make(R"([{"text":"a"}])", true, true);
    EXPECT_TRUE(plans().empty()) << "start-up reads no plan file: a long one would delay the tab";
    advance(tovalo::Tovalo::PANEL_PIECE_GAP_MS);
    EXPECT_EQ(plans().size(), 1u) << "the plans come once the window is on screen";
    advance(tovalo::Tovalo::PANEL_IDLE_DELAY_MS - tovalo::Tovalo::PANEL_PIECE_GAP_MS - 1);
    EXPECT_FALSE(window->panel_built()) << "start-up builds the tab alone";
    advance(1 + 20 * tovalo::Tovalo::PANEL_PIECE_GAP_MS);
    ASSERT_TRUE(window->panel_built());
    EXPECT_EQ(count_label()->text(), "1 项待做");
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_EQ(clock.pending(), 0u);
    // The first slide out finds it ready.
    window->expand();
    EXPECT_EQ(window->geometry(), QRect(712, 70, 88, 120));
}

TEST_F(LazyPanel, WaitsForTheFirstPaintOfTheTab)
{
    // Made as make() makes it, but the window system's events wait.
    std::ofstream(data_file, std::ios::binary) << R"([{"text":"a"}])";
    window = std::make_unique<tovalo::Tovalo>(
        std::filesystem::path(TOVALO_SOURCE_DIR),
        std::make_unique<tovalo::PlanStore>(data_file, tovalo::native_file_ops(), "\n"), &clock);
    window->show();
    ASSERT_FALSE(tab()->isHidden()) << "the tab is shown with the window";
    clock.advance(10 * tovalo::Tovalo::PANEL_IDLE_DELAY_MS);
    EXPECT_EQ(clock.pending(), 0u) << "nothing may compete with the first paint";
    EXPECT_TRUE(plans().empty());
    // The expose: the tab is painted, then the rest follows.
    QCoreApplication::processEvents();
    advance(tovalo::Tovalo::PANEL_PIECE_GAP_MS);
    EXPECT_EQ(plans().size(), 1u);
    advance(tovalo::Tovalo::PANEL_IDLE_DELAY_MS + 20 * tovalo::Tovalo::PANEL_PIECE_GAP_MS);
    EXPECT_TRUE(window->panel_built());
}

TEST_F(LazyPanel, IsBuiltInPiecesWithTheEventLoopRunningBetweenThem)
{
    make(R"([{"text":"a"}])", true, true);
    advance(tovalo::Tovalo::PANEL_IDLE_DELAY_MS - 1);
    int pieces = 0;
    while (!window->panel_built() && clock.run_next())
        ++pieces;
    ASSERT_TRUE(window->panel_built());
    // The fonts one by one, then the widgets, then their filling and layout.
    EXPECT_GE(pieces, 4);
    EXPECT_EQ(clock.now(), tovalo::Tovalo::PANEL_IDLE_DELAY_MS +
                               (pieces - 1) * tovalo::Tovalo::PANEL_PIECE_GAP_MS)
        << "one short gap between pieces, for the events that came meanwhile";
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_EQ(window->findChildren<QWidget*>("body").size(), 1);
}

TEST_F(LazyPanel, AHandArrivingMidwayFinishesItAtOnceAndSlidesOut)
{
    // Stopped after each number of pieces in turn: whichever piece the hand
    // interrupts, one panel comes out, filled, on the first step.
    for (int done = 1; done < 12; ++done) {
        make(R"([{"text":"a"},{"text":"b","done":true}])", true, true);
        advance(tovalo::Tovalo::PANEL_IDLE_DELAY_MS - 1);
        for (int i = 0; i < done && !window->panel_built(); ++i)
            clock.run_next();
        window->expand();
        ASSERT_TRUE(window->panel_built()) << done;
        EXPECT_EQ(window->geometry(), QRect(712, 70, 88, 120)) << done;
        EXPECT_EQ(count_label()->text(), "1 项待做") << done;
        EXPECT_EQ(list_frame()->row_count(), 2) << done;
        EXPECT_EQ(window->findChildren<QWidget*>("body").size(), 1) << done;
        EXPECT_EQ(clock.pending_with_delay(tovalo::Tovalo::PANEL_PIECE_GAP_MS), 0u)
            << done << ": no piece left to run";
        advance(200);
        EXPECT_EQ(body()->geometry(), QRect(56, 0, 344, 460)) << done;
        EXPECT_TRUE(body()->isVisible()) << done;
    }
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
    EXPECT_EQ(tab()->geometry(), QRect(0, 0, 56, 460));
    EXPECT_EQ(body()->geometry(), QRect(56, 0, 344, 460));
    window->collapse(true);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_EQ(body()->width(), 0);
}

TEST_F(MainWindow, FocusInsideMeansTheProgramHoldsTheKeyboardFocus)
{
    activate();
    entry()->setFocus();
    EXPECT_TRUE(window->has_focus_inside());
    QTest::keyClick(entry(), Qt::Key_Escape); // to the main window itself, no element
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
    entry()->setFocus();
    const long start = clock.now();
    focus_elsewhere();
    advance(819 - (clock.now() - start));
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));
    advance(2);
    EXPECT_FALSE(window->docked().is_expanded());
}

TEST_F(MainWindow, CrossingsBetweenElementsNeverLeaveACollapsePending)
{
    focus_elsewhere();
    QCursor::setPos(770, 110); // onto the tab
    send(window.get(), QEvent::Enter);
    EXPECT_TRUE(window->docked().is_expanded());
    settle();
    // Qt reports panel -> field as an enter of the field only, and the way back
    // as a leave of the field only.
    QCursor::setPos(600, 140);
    send(entry(), QEvent::Enter);
    EXPECT_FALSE(collapse_pending());
    QCursor::setPos(600, 300);
    send(entry(), QEvent::Leave);
    EXPECT_FALSE(collapse_pending());
    advance(2000);
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));

    // Out of the window from the field: the field's leave, then the window's.
    QCursor::setPos(600, 140);
    send(entry(), QEvent::Enter);
    QCursor::setPos(100, 300);
    send(entry(), QEvent::Leave);
    send(window.get(), QEvent::Leave);
    EXPECT_TRUE(collapse_pending());
    advance(699);
    EXPECT_TRUE(window->docked().is_expanded());
    advance(1);
    EXPECT_FALSE(window->docked().is_expanded());
}

TEST_F(MainWindow, TheWindowSlidingUnderARestingPointerDoesNotBringItOut)
{
    QCursor::setPos(770, 110);
    send(window.get(), QEvent::Enter);
    settle();
    activate();
    entry()->setFocus();
    QCursor::setPos(760, 120); // rests where the tab will stand
    send(entry(), QEvent::Enter);
    QTest::keyClick(entry(), Qt::Key_Escape);
    // Every step reports crossings as elements pass under the pointer.
    for (int step = 0; step < 15; ++step) {
        send(body(), QEvent::Leave);
        send(tab(), QEvent::Enter);
        advance(10);
    }
    EXPECT_FALSE(window->docked().is_expanded());
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    advance(1000);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));

    // The hand moves on the tab: out it comes.
    QCursor::setPos(762, 121);
    QMouseEvent move(QEvent::MouseMove, QPointF(18, 51), QPointF(762, 121), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tab(), &move);
    EXPECT_TRUE(window->docked().is_expanded());
}

TEST_F(MainWindow, EscSlidesBackAtOnceKeepsTheTextAndArmsNothing)
{
    window->expand();
    settle();
    activate();
    entry()->setFocus();
    QTest::keyClicks(entry(), "half typed");
    QTest::keyClick(entry(), Qt::Key_Escape);
    EXPECT_FALSE(window->docked().is_expanded());
    EXPECT_EQ(window->geometry(), QRect(432, 70, 368, 428)); // first step at once
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    EXPECT_EQ(entry()->text(), "half typed");
    advance(1000);
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88));
    EXPECT_FALSE(collapse_pending());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(MainWindow, WithThePanelInNoKeyReachesItsElements)
{
    // Esc with no other window to give the keyboard to: the note keeps it.
    window->expand();
    settle();
    activate();
    entry()->setFocus();
    QTest::keyClicks(entry(), "half");
    QTest::keyClick(entry(), Qt::Key_Escape);
    advance(1000);
    ASSERT_FALSE(window->docked().is_expanded());
    // Keys go where the keyboard is, as the window system sends them.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, mods);
    };
    const auto panel_has_keyboard = [this] {
        return body()->isAncestorOf(QApplication::focusWidget());
    };
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    } cases[] = {
        {"Tab, Shift+Tab, Space (× next to the field)",
         {{Qt::Key_Tab, Qt::NoModifier},
          {Qt::Key_Backtab, Qt::ShiftModifier},
          {Qt::Key_Space, Qt::NoModifier}}},
        {"Tab, h, i, Return",
         {{Qt::Key_Tab, Qt::NoModifier},
          {Qt::Key_H, Qt::NoModifier},
          {Qt::Key_I, Qt::NoModifier},
          {Qt::Key_Return, Qt::NoModifier}}},
        {"Shift+Tab, Shift+Tab, Space (a row's box)",
         {{Qt::Key_Backtab, Qt::ShiftModifier},
          {Qt::Key_Backtab, Qt::ShiftModifier},
          {Qt::Key_Space, Qt::NoModifier}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, mods] : c.keys) {
            press(key, mods);
            EXPECT_FALSE(panel_has_keyboard());
        }
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(plans().empty());
        EXPECT_EQ(entry()->text(), "half");
    }
    // Whatever put the keyboard on an element meanwhile, it gets no key.
    entry()->setFocus();
    QTest::keyClicks(entry(), "xy");
    QTest::keyClick(entry(), Qt::Key_Return);
    EXPECT_EQ(entry()->text(), "half");
    EXPECT_TRUE(plans().empty());

    // Out again, as a second start brings it: the keys are the panel's.
    window->bring_out();
    QTest::keyClicks(entry(), " done");
    QTest::keyClick(entry(), Qt::Key_Return);
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].text, "half done");
}

TEST_F(MainWindow, APressAnywhereStartsADragExceptOnTheScrollbar)
{
    window->expand();
    settle();
    struct Case {
        QWidget* target;
        bool drags;
    };
    const Case cases[] = {
        {entry(), true}, {tab(), true}, {body(), true}, {list_scrollbar(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target->metaObject()->className());
        QTest::mousePress(c.target, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(window->docked().drag_start_y().has_value(), c.drags);
        QTest::mouseRelease(c.target, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(window->docked().drag_start_y().has_value());
    }
}

TEST(KeyColour, TheSeeThroughPixelsAroundThePictureAreNoPartOfTheWindow)
{
    using tovalo::key_colour::visible_region;
    // A 10 x 20 picture whose left column is see-through.
    const QRegion picture(1, 0, 9, 20);
    const QRegion expanded = visible_region(QSize(400, 460), 56, &picture, QSize(10, 20));
    // The picture is centred in the 56-pixel strip: x 23 to 32, y 220 to 239.
    EXPECT_TRUE(expanded.contains(QPoint(24, 230)));
    EXPECT_FALSE(expanded.contains(QPoint(23, 230))); // its see-through column
    EXPECT_FALSE(expanded.contains(QPoint(24, 100))); // the strip above it
    EXPECT_FALSE(expanded.contains(QPoint(24, 300))); // and below it
    EXPECT_FALSE(expanded.contains(QPoint(55, 230)));
    EXPECT_TRUE(expanded.contains(QPoint(56, 0))); // the panel, edge to edge
    EXPECT_TRUE(expanded.contains(QPoint(399, 459)));
    // Without a picture the strip is opaque; a narrow window is cut at its width.
    EXPECT_EQ(visible_region(QSize(40, 88), 56, nullptr, QSize()), QRegion(0, 0, 40, 88));
}

TEST_F(MainWindow, LosingTheKeyboardWhateverHeldItSendsThePanelBackOnceThePointerIsOff)
{
    struct Case {
        const char* name;
        std::function<void()> hold; // what holds the keyboard in the program
    };
    const Case cases[] = {
        {"the window, after Esc or a drag", [&] { window->setFocus(Qt::OtherFocusReason); }},
        {"a button", [&] { element("add_button")->setFocus(Qt::TabFocusReason); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->expand();
        settle();
        activate();
        c.hold();
        QCursor::setPos(100, 300); // the pointer went off the panel, to the other window
        send(window.get(), QEvent::Leave);
        EXPECT_FALSE(collapse_pending()) << "the program holds the keyboard";
        ASSERT_TRUE(window->has_focus_inside());
        const long start = clock.now();
        focus_elsewhere();
        advance(819 - (clock.now() - start));
        EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));
        advance(200);
        EXPECT_FALSE(window->docked().is_expanded());
        advance(500);
    }
}

TEST_F(MainWindow, APressOnTheCloseButtonThatSlidUnderTheRestingPointerDoesNothing)
{
    // Where × stands once the panel is out; the pointer rests there while it
    // slides out, as a hand that came to the crayfish does.
    window->expand();
    settle();
    QWidget* close = element("close_button");
    const QPoint head = close->mapToGlobal(close->rect().center());
    window->collapse(true);
    advance(1000);
    // The hand comes to rest there; its arrival is reported, and out it slides.
    QCursor::setPos(head);
    send(window.get(), QEvent::Enter);
    ASSERT_TRUE(window->docked().is_expanded());
    settle(); // the slide ended less than half a second ago
    ASSERT_EQ(QApplication::widgetAt(head), close);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->mapFromGlobal(head));
    EXPECT_TRUE(window->isVisible()) << "the click meant for the crayfish closed the program";

    // Resting longer, the click is one on ×.
    advance(tovalo::PressGuard::GUARD_MS);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->mapFromGlobal(head));
    EXPECT_FALSE(window->isVisible());
}

// What a hand does in the panel before it goes to another window, as events
// come from the window system (a double-click's release is dropped by Qt when
// its edit hides the text that was pressed).
class HandBefore : public tovalo::testing::TovaloFixture {
protected:
    QWindow* surface() const { return window->windowHandle(); }
    QPoint local(const QPoint& global) const { return window->mapFromGlobal(global); }
    QPoint centre_of(const QWidget* w) const { return w->mapToGlobal(w->rect().center()); }
    void glide_to(const QPoint& global)
    {
        QCursor::setPos(global);
        QTest::mouseMove(surface(), local(global));
    }
    void double_click_plan()
    {
        const QPoint text = centre_of(list_frame()->row_widget(0)->label());
        glide_to(text);
        QTest::mouseDClick(surface(), Qt::LeftButton, {}, local(text));
        ASSERT_NE(element("plan_editor"), nullptr) << "the double-click began no edit";
    }
    void key_in_editor(Qt::Key key) { QTest::keyClick(element("plan_editor"), key); }
    void send(QEvent::Type type)
    {
        QEvent event(type);
        QCoreApplication::sendEvent(window.get(), &event);
    }
};

TEST_F(HandBefore, AClickOnTheCrayfishPressesNothingThereAndOpensTheFieldForTyping)
{
    struct Case {
        const char* name;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"an edit by a double-click, kept with Return",
         [&] {
             double_click_plan();
             key_in_editor(Qt::Key_Return);
         }},
        {"an edit by a double-click, left with Esc",
         [&] {
             double_click_plan();
             key_in_editor(Qt::Key_Escape);
         }},
        {"a drag by the header",
         [&] {
             const QPoint header = centre_of(element("header")) - QPoint(60, 0);
             glide_to(header);
             QTest::mousePress(surface(), Qt::LeftButton, {}, local(header));
             QCursor::setPos(header + QPoint(0, 20));
             QTest::mouseMove(surface(), local(header + QPoint(0, 20)));
             QTest::mouseRelease(surface(), Qt::LeftButton, {}, local(header + QPoint(0, 20)));
         }},
    };
    // How long the hand rests on the crayfish before it clicks: the click lands
    // on the panel sliding out, or on the × that came under it.
    for (const int rest_ms : {20, 300}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", clicked after " + std::to_string(rest_ms) +
                         " ms");
            make(R"([{"text":"buy milk"}])");
            window->expand();
            advance(500);
            activate();
            QWidget* close = element("close_button");
            const QPoint head = centre_of(close);
            c.before();
            // Into the terminal beside the note: the panel slides back.
            glide_to(QPoint(100, 300));
            send(QEvent::Leave);
            focus_elsewhere();
            advance(1500);
            ASSERT_EQ(window->width(), 56) << "the panel stuck out";
            ASSERT_TRUE(window->geometry().contains(head)) << "× stands where the crayfish was";
            // Onto the crayfish, and a click there.
            glide_to(head + QPoint(4, 0));
            glide_to(head);
            ASSERT_TRUE(window->docked().is_expanded());
            advance(rest_ms);
            QTest::mouseClick(surface(), Qt::LeftButton, {}, local(head));
            QCoreApplication::processEvents();
            ASSERT_TRUE(window->isVisible())
                << "the click meant for the crayfish closed the program";
            EXPECT_FALSE(window->docked().drag_start_y().has_value());
            // The keys the hand types next go into a new plan.
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
            EXPECT_EQ(QApplication::focusWidget(), entry())
                << QApplication::focusWidget()->metaObject()->className();
            QTest::keyClicks(QApplication::focusWidget(), "call mum");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(plans().back().text, "call mum");
            // And once the hand works elsewhere again, the panel goes back.
            glide_to(QPoint(100, 300));
            send(QEvent::Leave);
            focus_elsewhere();
            advance(1500);
            EXPECT_EQ(window->width(), 56) << "the panel stuck out";
        }
    }
}

// However the program ends, its last save takes a plan's open edit with it,
// as leaving the field would: a new text is kept, a blank one changes nothing.
TEST_F(HandBefore, TheLastSaveKeepsAnOpenEdit)
{
    struct Case {
        const char* name;
        const char* typed;
        bool by_quit; // the program's end (finish) or the session's (save_last)
        const char* file;
    };
    const Case cases[] = {
        {"a new text at the end", "buy bread", true, R"("buy bread")"},
        {"a new text at the session's end", "buy bread", false, R"("buy bread")"},
        {"a blank text", "   ", true, R"("buy milk")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(R"([{"text":"buy milk"}])");
        window->expand();
        advance(500);
        activate();
        // F2 on the row: one double-click after another would be read as a triple one.
        QTest::keyClick(list_frame()->row_widget(0), Qt::Key_F2);
        ASSERT_NE(element("plan_editor"), nullptr) << "F2 began no edit";
        QTest::keyClicks(element("plan_editor"), QString::fromUtf8(c.typed));
        c.by_quit ? model()->finish() : model()->save_last();
        EXPECT_NE(file().find(c.file), std::string::npos) << file();
        EXPECT_EQ(plans().size(), 1u);
        advance(5000); // the window's timers run out while it exists: the clock outlives it
    }
}

#ifndef _WIN32
// Alt+F4 ends the note wherever its keyboard is, as × does, open edit kept; a
// key another window receives is none of the note's. One window per test: the
// clock outlives it.
class AltF4 : public HandBefore, public ::testing::WithParamInterface<const char*> {};

TEST_P(AltF4, OnTheNoteEndsItAsCloseDoesAndNowhereElse)
{
    const std::string where = GetParam();
    make(R"([{"text":"buy milk"}])");
    window->expand();
    advance(500);
    activate();
    QWidget beside;
    beside.setObjectName("other_window");
    beside.show();
    QTest::keyClick(&beside, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(window->isVisible()) << "another window's Alt+F4";
    QWidget* focused = window.get();
    if (where == "field") {
        focused = entry();
    } else if (where == "edit") {
        QTest::keyClick(list_frame()->row_widget(0), Qt::Key_F2);
        focused = element("plan_editor");
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, QStringLiteral("buy bread"));
    }
    QTest::keyClick(focused, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(window->isVisible());
    model()->finish(); // what the quit runs
    EXPECT_NE(file().find(where == "edit" ? "buy bread" : "buy milk"), std::string::npos) << file();
}

INSTANTIATE_TEST_SUITE_P(Keyboard, AltF4, ::testing::Values("field", "edit", "window"));
#endif
