/*
 * Widget tests for the plan panel, built on TovaloFixture. Each test builds the window over a plan
 * file and slides the panel out on the fixture's clock. It then checks layout, colours,
 * accessibility, keyboard order, in-place editing, the shared undo history and how changes reach
 * the file. Work on the file thread and the plan watch takes real time, so those tests poll the
 * event loop, while slides and the undo offer move only when the clock is advanced. Keyboard,
 * Editing and LongPlan derive from Panel: they add window activation, an editor lookup and preset
 * plan lists.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "edge_window/undo_offer.h"
#include "panel/flat_button.h"
#include "panel/plan_editor.h"
#include "panel/plan_label.h"
#include "panel/plan_row.h"
#include "panel/plan_watch.h"
#include "panel/qt_wording.h"
#include "panel/theme.h"
#include "plans/plan_file.h"
#include "support/failing_file_ops.h"
#include "support/tovalo_fixture.h"

using tovalo::FlatButton;
using tovalo::PlanLabel;
using tovalo::PlanRow;

namespace {

// Runs the event loop until the state holds, or ms of real time have passed:
// what the file thread and the watch do takes real time.
bool wait_for(const std::function<bool()>& state, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!state() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Checked once more after the deadline, so a state that became true during the last pass still
    // counts as success.
    return state();
}

// Builds a JSON array of count plans with the texts "plan 0" to "plan count-1". With done_every
// above zero, each index divisible by it is done: plans_json(5, 2) marks plans 0, 2 and 4. Zero
// leaves all of them undone and skips the modulo.
std::string plans_json(int count, int done_every = 0)
{
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        // The comma goes before every item but the first, so the array stays valid; a count of 0
        // gives "[]".
        json += (i ? "," : "") + std::string("{\"text\":\"plan ") + std::to_string(i) +
                "\",\"done\":" + (done_every && i % done_every == 0 ? "true" : "false") + "}";
    }
    return json + "]";
}

// Test fixture: finds the panel's widgets by text or index and sends them synthetic pointer
// events.
class Panel : public tovalo::testing::TovaloFixture {
protected:
    // Builds the window through make, then slides the panel out and advances the clock 200 ms, so
    // tests see the panel once its slide is over.
    void open(const std::string& json = {}, bool pictures = true)
    {
        make(json, pictures);
        window->expand();
        advance(200);
    }
    template <typename T> std::vector<T*> all() const
    {
        std::vector<T*> found;
        for (T* w : window->findChildren<T*>())
            found.push_back(w);
        return found;
    }
    // Returns the first FlatButton with exactly this text whose parent is not a PlanRow, so the
    // rows' own buttons never match; nullptr when none does.
    FlatButton* button(const QString& text) const
    {
        for (FlatButton* b : window->findChildren<FlatButton*>()) {
            if (b->text() == text && !dynamic_cast<PlanRow*>(b->parentWidget()))
                return b;
        }
        return nullptr;
    }
    // Matches the whole text exactly, so a count line holding rich-text markup is found only by
    // its full markup.
    QLabel* label(const QString& text) const
    {
        for (QLabel* l : window->findChildren<QLabel*>()) {
            if (l->text() == text)
                return l;
        }
        return nullptr;
    }
    // May be null: the long-list tests skip indices for which the frame holds no row widget.
    PlanRow* row(std::size_t index) const { return list_frame()->row_widget(index); }
    // A wheel event as the system delivers it to the element under the pointer:
    // one that element ignores goes on to its parents.
    void wheel(QWidget* target, int delta)
    {
        // The event sits 5 pixels into the target. Only a vertical angle delta is set and the
        // pixel delta is empty, so the handler sees notches, not pixels.
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // As QTest delivers its key events: notify() directly, as the event loop does.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
    }
    // Enter and leave are sent straight to the widget without moving the real pointer, so hover
    // handling is tested apart from where the cursor is.
    void enter(QWidget* target)
    {
        QEvent event(QEvent::Enter);
        QCoreApplication::sendEvent(target, &event);
    }
    void leave(QWidget* target)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(target, &event);
    }
    // Reads the colour the palette holds for the widget's text, not a painted pixel.
    static QColor text_colour(QWidget* w) { return w->palette().color(QPalette::WindowText); }
};

} // namespace

TEST_F(Panel, BuildsEveryElementInOrderWithItsTextColoursAndFonts)
{
    open();
    // body: header, hint, input row, toolbar, list area, from the top.
    auto* column = qobject_cast<QVBoxLayout*>(body()->layout());
    ASSERT_NE(column, nullptr);
    // Left and right margins of 14, top and bottom of 12; the layout test below relies on the same
    // numbers for the list's edges.
    EXPECT_EQ(column->contentsMargins(), QMargins(14, 12, 14, 12));
    std::vector<QWidget*> order;
    // Only items that are widgets are kept, so spacers or stretches between them do not count
    // toward the five.
    for (int i = 0; i < column->count(); ++i) {
        if (QWidget* w = column->itemAt(i)->widget())
            order.push_back(w);
    }
    ASSERT_EQ(order.size(), 5u);
    QLabel* hint = label("输入时会保持展开，按 Esc 可立即缩回");
    ASSERT_NE(hint, nullptr);
    // The header at index 0 is not matched by itself. The input row and the toolbar are matched
    // through their known children: the field's parent and the count label's parent.
    EXPECT_EQ(order[1], hint);
    EXPECT_EQ(order[2], entry()->parentWidget());
    EXPECT_EQ(order[3], count_label()->parentWidget());
    EXPECT_EQ(order[4], list_container());
    // Compares the first four elements in pairs (0,1), (1,2) and (2,3): each one's bottom must lie
    // above the next one's top, so none overlaps the next.
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(order[i - 1]->geometry().bottom(), order[i]->geometry().top());

    QLabel* title = label("最近计划");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(text_colour(title), QColor("#202124"));
    EXPECT_EQ(title->font().pointSize(), 15);
    EXPECT_TRUE(title->font().bold());
    // value(0) gives an empty string when no family is set, so a missing font fails the comparison
    // instead of crashing.
    EXPECT_EQ(title->font().families().value(0), "Microsoft YaHei UI");
    EXPECT_EQ(text_colour(hint), QColor("#6b7280"));
    EXPECT_EQ(hint->font().pointSize(), 9);
    EXPECT_EQ(text_colour(count_label()), QColor("#6b7280"));
    EXPECT_EQ(count_label()->font().pointSize(), 9);
    EXPECT_EQ(body()->palette().color(QPalette::Window), QColor("#f8fafd"));

    // The four colours a FlatButton keeps. Where the expected active text is a default QColor, the
    // button must hold an invalid colour there too.
    struct ButtonCase {
        QString text;
        QColor background, text_colour, active_background, active_text;
    };
    const ButtonCase buttons[] = {
        {"×", QColor("#f8fafd"), QColor("#5f6368"), QColor("#e8eaed"), QColor()},
        {"新增", QColor("#1a73e8"), QColor("#ffffff"), QColor("#1558b0"), QColor("#ffffff")},
        {"清除已完成", QColor("#e8f0fe"), QColor("#174ea6"), QColor("#d2e3fc"), QColor()},
    };
    for (const ButtonCase& c : buttons) {
        // Names the button in any failure raised inside this loop.
        SCOPED_TRACE(c.text.toStdString());
        FlatButton* b = button(c.text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->colours().background, c.background);
        EXPECT_EQ(b->colours().text, c.text_colour);
        EXPECT_EQ(b->colours().active_background, c.active_background);
        EXPECT_EQ(b->colours().active_text, c.active_text);
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    }
    // Only the close button's font size is checked; the others are matched by colours and cursor
    // alone.
    EXPECT_EQ(button("×")->font().pointSize(), 13);
    EXPECT_EQ(tab()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Panel, ADarkSystemSchemeChangesNothingThatIsVisible)
{
    const std::string plans = R"([{"text":"买牛奶"},{"text":"交周报","done":true}])";
    // A dark scheme, as Windows 11, KDE or GNOME would hand the program.
    const QPalette original = QApplication::palette();
    // Builds a palette from a button colour and a window colour. The roles set next make every
    // inherited text white, so any widget that followed the system palette would look different.
    QPalette dark(QColor("#202020"), QColor("#2b2b2b"));
    dark.setColor(QPalette::Base, QColor("#1e1e1e"));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    // The open panel's pixels, under the palette of the moment, and optionally
    // after a switch to the dark one while it runs.
    const auto panel_pixels = [&](bool switch_to_dark) {
        tovalo::testing::VirtualClock timers;
        // The file is rewritten before each build, so every run starts from the same plans
        // whatever an earlier run saved.
        std::ofstream(data_file, std::ios::binary) << plans;
        tovalo::Tovalo w(TOVALO_SOURCE_DIR, std::make_unique<tovalo::PlanStore>(data_file),
                         &timers);
        w.show();
        w.expand();
        // Advancing the local clock 500 ms ends the slide; processEvents then runs pending layouts
        // and paints before the grab.
        timers.advance(500);
        QCoreApplication::processEvents();
        if (switch_to_dark) {
            // Changing the application palette while the window is shown sends palette-change
            // events; processEvents delivers them before the grab.
            QApplication::setPalette(dark);
            QCoreApplication::processEvents();
        }
        return w.findChild<QWidget*>("body")->grab().toImage();
    };
    const QImage light = panel_pixels(false);
    const QImage switched = panel_pixels(true);
    // The call before this one left the dark palette installed, so this window is built under it;
    // the three calls must run in this order.
    const QImage in_dark = panel_pixels(false); // started under the dark scheme
    // Restored before any assertion, since a failing ASSERT returns from the test and would
    // otherwise leave the dark palette for later tests.
    QApplication::setPalette(original);

    ASSERT_FALSE(light.isNull());
    // QImage equality compares size, format and every pixel, so one differing pixel fails.
    EXPECT_TRUE(in_dark == light) << "the panel looks different under a dark scheme";
    EXPECT_TRUE(switched == light) << "the panel changed when the scheme changed";
}

TEST_F(Panel, LaysTheElementsOutInTheOpenWindow)
{
    open();
    const QRect tab_rect = tab()->geometry();
    // The tab fills the window's left 56 pixels over its whole 460-pixel height.
    EXPECT_EQ(tab_rect, QRect(0, 0, 56, 460));
    const QRect list = list_container()->geometry();
    EXPECT_EQ(list.left(), 14);
    // 344 - 14 - 1 = 329: the right margin of 14, and 1 more because QRect::right() is inclusive.
    EXPECT_EQ(list.right(), 344 - 14 - 1);
    // 460 - 12 - 1 = 447: the bottom margin of 12, inclusive as above.
    EXPECT_EQ(list.bottom(), 460 - 12 - 1);
    const QRect bar = list_scrollbar()->geometry();
    // The scrollbar's geometry is in the list container's coordinates, so a right edge of width -
    // 1 puts it flush against the container's right side.
    EXPECT_EQ(bar.right(), list.width() - 1);
    EXPECT_EQ(bar.height(), list.height());
    // The canvas takes the rest of the width from the container's top-left corner, so rows never
    // run under the scrollbar.
    EXPECT_EQ(list_canvas()->geometry(), QRect(0, 0, list.width() - bar.width(), list.height()));
    EXPECT_EQ(list_frame()->width(), list_canvas()->width());
    // The field takes what the add button and its 8-pixel margin leave.
    FlatButton* add = button("新增");
    EXPECT_EQ(add->geometry().left() - entry()->geometry().right() - 1, 8);
    EXPECT_EQ(add->geometry().right(), 315);
    // The field is 8 pixels taller than its own size hint.
    EXPECT_EQ(entry()->height(), entry()->sizeHint().height() + 8);
    // The header picture stands at its own size.
    bool found = false;
    // Any label in the body showing a pixmap at 72 by 72 satisfies this; |= keeps found true once
    // one matches.
    for (QLabel* l : body()->findChildren<QLabel*>())
        found |= !l->pixmap().isNull() && l->size() == QSize(72, 72);
    EXPECT_TRUE(found);
}

TEST_F(Panel, TheListKeepsTheViewportsWidthAtEveryStepOfTheSlide)
{
    // Built without open(), so the slide has not been run and each step of it can be watched.
    make(plans_json(5));
    window->expand();
    for (int step = 0; step < 12; ++step) {
        // Twelve steps of 10 ms each; the widths are checked after every step, not only at the
        // end.
        advance(10);
        EXPECT_EQ(list_frame()->width(), list_canvas()->width());
        // Row 0 may not exist yet in the middle of the slide, so its width is checked only when it
        // does.
        if (PlanRow* r = row(0)) {
            EXPECT_EQ(r->width(), list_frame()->width());
        }
    }
}

TEST_F(Panel, AnEmptyListShowsTheTwoLineHint)
{
    open();
    EXPECT_EQ(count_label()->text(), "0 项待做");
    QLabel* empty = list_frame()->empty_label();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "还没有计划。\n写下一件最近几天要做的事吧。");
    EXPECT_EQ(empty->textFormat(), Qt::PlainText);
    // The hint starts 24 pixels down the frame; with the frame's height equal to the hint's plus
    // 48, 24 pixels also stay below it.
    EXPECT_EQ(empty->pos(), QPoint(0, 24));
    EXPECT_EQ(text_colour(empty), QColor("#9aa0a6"));
    EXPECT_EQ(empty->font().pointSize(), 10);
    EXPECT_EQ(list_frame()->height(), empty->height() + 48);
    // A list holding only the hint is never scrolled.
    EXPECT_EQ(list_canvas()->offset(), 0);
}

TEST_F(Panel, RowsShowTextDoneStateAndCount)
{
    struct Case {
        const char* json;
        const char* count;
        std::vector<bool> done;
    };
    const Case cases[] = {
        {R"([{"text":"a"},{"text":"b","done":true},{"text":"c"}])",
         "2 项待做",
         {false, true, false}},
        {R"([{"text":"a","done":true},{"text":"b","done":true}])", "0 项待做", {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The previous case's window is destroyed before open() builds one over this case's plans.
        window.reset();
        open(c.json);
        EXPECT_EQ(count_label()->text(), c.count);
        // With at least one plan, the empty-list hint is gone.
        EXPECT_EQ(list_frame()->empty_label(), nullptr);
        for (std::size_t i = 0; i < c.done.size(); ++i) {
            PlanRow* r = row(i);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->check()->isChecked(), c.done[i]);
            // Done rows change colour and are struck out; undone rows keep the plan text colour.
            EXPECT_EQ(r->label()->colour(), c.done[i] ? QColor("#9aa0a6") : QColor("#202124"));
            EXPECT_EQ(r->label()->font().strikeOut(), c.done[i]);
            EXPECT_EQ(r->label()->font().pointSize(), 10);
            EXPECT_EQ(r->palette().color(QPalette::Window), QColor("#ffffff"));
            EXPECT_EQ(r->delete_button()->text(), "删除");
            EXPECT_EQ(r->delete_button()->colours().text, QColor("#d93025"));
            EXPECT_EQ(r->delete_button()->colours().active_background, QColor("#fce8e6"));
        }
        // 4 pixels above the first row, 8 between rows, 4 below the last.
        EXPECT_EQ(row(0)->y(), 4);
        // If row 0 at y 4 were 40 pixels high, its bottom would be 43 and row 1 would start at 43
        // + 1 + 8 = 52.
        EXPECT_EQ(row(1)->y(), row(0)->geometry().bottom() + 1 + 8);
        const std::size_t last = c.done.size() - 1;
        // The frame ends 4 pixels below the last row; bottom() is inclusive, hence the + 1.
        EXPECT_EQ(list_frame()->height(), row(last)->geometry().bottom() + 1 + 4);
    }
}

TEST_F(Panel, TextsAreShownAsTheyAreAndWrapAt235Pixels)
{
    // The first text holds markup and an entity that must appear literally. The second holds a
    // JSON line break, which becomes a real line feed in the plan.
    open(
        R"([{"text":"<b>not bold</b> &amp; <a href='x'>no link</a>"},)"
        R"({"text":"第一行\n第二行"},)"
        R"({"text":"这是一条很长很长的计划，长到一行放不下，所以它会折成好几行显示，而勾选框和删除按钮站在第一行旁边"},)"
        R"({"text":"buy milk"}])");
    // The label shows the stored text unchanged: no tag is rendered and no entity is decoded.
    EXPECT_EQ(row(0)->label()->text(), "<b>not bold</b> &amp; <a href='x'>no link</a>");
    const int line = QFontMetrics(row(0)->label()->font()).height();
    // Exactly two line heights: the embedded line feed gives a second line and nothing else wraps.
    EXPECT_EQ(row(1)->label()->height(), 2 * line); // the line break is kept
    PlanRow* long_row = row(2);
    PlanLabel* text = long_row->label();
    EXPECT_GT(text->height(), 2 * line);
    // The text's preferred width fits the frame's wrap width, which is at most 235 pixels.
    EXPECT_LE(text->sizeHint().width(), list_frame()->wrap_width());
    EXPECT_LE(list_frame()->wrap_width(), 235);
    // The wrapped text ends to the left of the delete button, so the two never overlap.
    EXPECT_LE(text->geometry().right(), long_row->delete_button()->geometry().left());
    // A row is 14 pixels taller than its text when the text is its tallest part.
    EXPECT_EQ(long_row->height(), text->height() + 14);
    // The controls stand beside the first line of a long text, where the plan
    // starts, and in the middle of a row of one line.
    const auto centre = [](QWidget* w) { return w->geometry().center().y(); };
    // The centre of the label's first line is its top plus half a line height; both controls must
    // sit within 1 pixel of it.
    const int first_line = text->y() + line / 2;
    EXPECT_NEAR(centre(long_row->check()), first_line, 1);
    EXPECT_NEAR(centre(long_row->delete_button()), first_line, 1);
    PlanRow* short_row = row(3);
    EXPECT_NEAR(centre(short_row->check()), short_row->height() / 2, 1);
    EXPECT_NEAR(centre(short_row->delete_button()), short_row->height() / 2, 1);
    EXPECT_NEAR(centre(short_row->label()), short_row->height() / 2, 1);
}

TEST_F(Panel, RowsStackExactlyWhateverTheirTextsWhileScrollingThroughALongList)
{
    // Texts whose wrapped height is hard to guess: long words, mixed scripts,
    // line breaks, a character from a fallback font.
    std::string json = "[";
    // The "\\n" in these C++ strings becomes a JSON escape, so the plan itself holds real line
    // breaks.
    const char* texts[] = {
        "short",
        "Supercalifragilisticexpialidocious antidisestablishmentarianism "
        "floccinaucinihilipilification",
        "整理书桌、回复邮件、准备周会材料，然后去超市买菜，晚上给家里打电话",
        "line one\\nline two\\nline three",
        "mixed 中文 and English words that wrap somewhere in the middle of the row \U0001F600",
        "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww",
    };
    // Sixty plans cycle through the six texts: plan i takes texts[i % 6], so plan 7 is the long
    // English words.
    for (int i = 0; i < 60; ++i)
        json += std::string(i ? "," : "") + "{\"text\":\"" + texts[i % std::size(texts)] + "\"}";
    json += "]";
    open(json);
    tovalo::ListFrame* frame = list_frame();
    // Scrolls the list in steps of 97 pixels from the top to max_offset and checks the stacking at
    // each position.
    for (int offset = 0; offset <= list_canvas()->max_offset(); offset += 97) {
        list_canvas()->scroll_to(offset);
        int checked = 0;
        // i + 1 < size avoids unsigned underflow on an empty list. Pairs without both row widgets
        // are skipped, so only rendered neighbours are compared.
        for (std::size_t i = 0; i + 1 < plans().size(); ++i) {
            PlanRow* a = row(i);
            PlanRow* b = row(i + 1);
            if (!a || !b)
                continue;
            ++checked;
            // A row's height is the tallest of its three controls' size hints plus 14, which
            // matches the text-led rows of the wrapping test.
            const int tallest =
                std::max({a->check()->sizeHint().height(), a->label()->sizeHint().height(),
                          a->delete_button()->sizeHint().height()});
            EXPECT_EQ(a->height(), tallest + 14) << "row " << i;
            EXPECT_EQ(b->y(), a->geometry().bottom() + 1 + 8) << "rows " << i << " and " << i + 1;
        }
        // At least four pairs must have been rendered at every offset, or the check would pass on
        // almost nothing.
        EXPECT_GT(checked, 3);
        EXPECT_EQ(list_scrollbar()->maximum(), list_canvas()->max_offset());
        // The frame's height must equal the height it computes for its content, so no row is
        // clipped and no blank space trails.
        EXPECT_EQ(frame->height(), frame->content_height());
    }
}

TEST_F(Panel, EveryRenderShowsTheTopOfTheListAndAnAddTheNewRow)
{
    open(plans_json(60));
    // Scrolls so that row 30 starts 8 pixels below the top of the view.
    list_canvas()->scroll_to(list_frame()->row_top(30) - 8);
    ASSERT_GT(list_canvas()->offset(), 0);
    EXPECT_EQ(list_scrollbar()->value(), list_canvas()->offset());
    PlanRow* deep = row(30);
    ASSERT_NE(deep, nullptr);
    ASSERT_FALSE(deep->visibleRegion().isEmpty());
    // A click on the check box of a row that is visible, as a user would make it.
    QTest::mouseClick(deep->check(), Qt::LeftButton);
    EXPECT_EQ(plans()[30].done, true);
    // The tick re-renders the list, and every render returns to the top; the scrollbar follows the
    // canvas offset.
    EXPECT_EQ(list_canvas()->offset(), 0);
    EXPECT_EQ(list_scrollbar()->value(), 0);
    // The search string follows the file's pretty layout exactly: text, then done on the next
    // line, indented by four spaces.
    EXPECT_NE(file().find("\"text\": \"plan 30\",\n    \"done\": true"), std::string::npos);

    // Adding to a list longer than the view: the new row is at the end, and the
    // list moves just far enough to show it whole.
    entry()->setText("new one");
    QTest::keyClick(entry(), Qt::Key_Return);
    EXPECT_EQ(plans().back().text, "new one");
    EXPECT_EQ(list_frame()->row_count(), 61);
    const int top = list_frame()->row_top(60);
    const int bottom = top + list_frame()->row_height(60) - 1;
    EXPECT_GE(top, list_canvas()->offset());
    // The new row's bottom plus the row margin meets the view's last pixel exactly, so the list
    // moved just far enough and no further.
    EXPECT_EQ(bottom + tovalo::theme::ROW_MARGIN_Y,
              list_canvas()->offset() + list_canvas()->height() - 1);
    EXPECT_EQ(list_scrollbar()->value(), list_canvas()->offset());
    ASSERT_NE(row(60), nullptr);
    EXPECT_FALSE(row(60)->visibleRegion().isEmpty());
}

TEST_F(Panel, ARowsOwnControlsReplaceItAndItLivesUntilTheirHandlerReturns)
{
    open(R"([{"text":"a"},{"text":"b"},{"text":"c"}])");
    // A QPointer turns null when its object is destroyed, which lets the test tell "taken out of
    // the list" from "deleted".
    QPointer<PlanRow> old_row = row(1);
    QPointer<QCheckBox> old_check = old_row->check();
    QTest::mouseClick(old_check, Qt::LeftButton);
    EXPECT_TRUE(plans()[1].done);
    ASSERT_FALSE(old_row.isNull()); // still alive: destroyed once back in the event loop
    EXPECT_NE(old_row->parentWidget(), list_frame()); // but out of the list at once
    EXPECT_NE(row(1), old_row.data());
    // Runs the pending deferred deletions without a full event loop, so the old row dies here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_row.isNull());

    // Deleting the first of three: the others move up and delete positions 0 and 1.
    QTest::mouseClick(row(0)->delete_button(), Qt::LeftButton);
    ASSERT_EQ(plans().size(), 2u);
    EXPECT_EQ(row(0)->label()->text(), "b");
    EXPECT_EQ(row(1)->label()->text(), "c");
    QTest::mouseClick(row(1)->delete_button(), Qt::LeftButton);
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].text, "b");
    // "b" is done because it was ticked first. "a" went with the first delete and "c" with the
    // second, as it had moved to index 1.
    EXPECT_EQ(file(), "[\n  {\n    \"text\": \"b\",\n    \"done\": true\n  }\n]");
}

TEST_F(Panel, TheInputFieldAndTheButtonsChangeThePlans)
{
    open();
    // Space, tab and ideographic space only: the text counts as blank, so nothing is added, the
    // field is left untouched and no file is written.
    entry()->setText(" \t\u3000 ");
    QTest::keyClick(entry(), Qt::Key_Return);
    EXPECT_TRUE(plans().empty());
    EXPECT_EQ(entry()->text(), " \t\u3000 "); // kept as it was
    EXPECT_FALSE(std::filesystem::exists(data_file));

    // Outer spaces are trimmed, but the zero-width space U+200B is not whitespace to the trim and
    // stays in the plan.
    entry()->setText("  买牛奶\u200b ");
    QTest::mouseClick(button("新增"), Qt::LeftButton);
    ASSERT_EQ(plans().size(), 1u);
    EXPECT_EQ(plans()[0].text, "买牛奶\u200b");
    // A successful add empties the field and updates the count.
    EXPECT_EQ(entry()->text(), "");
    EXPECT_EQ(count_label()->text(), "1 项待做");

    // Tick, then clear the done plans: the list empties, is saved as "[]", and the empty-list hint
    // returns.
    QTest::mouseClick(row(0)->check(), Qt::LeftButton);
    QTest::mouseClick(button("清除已完成"), Qt::LeftButton);
    EXPECT_TRUE(plans().empty());
    EXPECT_EQ(file(), "[]");
    EXPECT_NE(list_frame()->empty_label(), nullptr);
}

TEST_F(Panel, TheWheelScrollsWholeStepsOnlyWhileThePointerIsOverTheList)
{
    open(plans_json(80));
    // One step of the list per 120 units of wheel angle, as the cases below show.
    const int step = tovalo::theme::WHEEL_STEP;
    struct Case {
        const char* name;
        bool over_list;
        std::vector<int> deltas;
        int expected_offset;
    };
    // -180 moves one step and its remaining 60 is dropped. The four events under 120 total -339
    // and move nothing, so partial deltas never add up.
    const Case cases[] = {
        {"one notch toward the user: one step down", true, {-120}, step},
        {"two notches at once", true, {-240}, 2 * step},
        {"180 is one step", true, {-180}, step},
        {"below 120 nothing, never carried over", true, {-60, -60, -119, -100}, 0},
        {"down three, up one", true, {-120, -120, -120, 120}, 2 * step},
        {"at the top, away from the user moves nothing", true, {120}, 0},
        {"outside the list nothing", false, {-120, -240}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the top, so expected offsets are absolute.
        list_canvas()->scroll_to(0);
        // Wheel events go to the element under the pointer: a row's text, or the field.
        for (int delta : c.deltas)
            wheel(c.over_list ? static_cast<QWidget*>(row(0)->label()) : entry(), delta);
        EXPECT_EQ(list_canvas()->offset(), c.expected_offset);
    }
    // Over the scrollbar only its own handling applies.
    list_canvas()->scroll_to(0);
    // The scrollbar's own wheel handling decides its step, so only movement and the canvas
    // following the scrollbar's value are checked.
    wheel(list_scrollbar(), -120);
    EXPECT_EQ(list_canvas()->offset(), list_scrollbar()->value());
    EXPECT_GT(list_canvas()->offset(), 0);
}

namespace {

class Keyboard : public Panel {
protected:
    // Makes the window active so key clicks and focus changes behave as they do in use. The ASSERT
    // inside this void helper ends only the helper, not the calling test.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Sends Tab to whichever widget has focus and returns the one that has it afterwards.
    QWidget* tab_from_focus()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget();
    }
    // The Name text of the widget's accessibility interface, or an empty string when it has none.
    static QString name_of(QWidget* w)
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    }
};

} // namespace

TEST_F(Keyboard, EveryControlHasANameAScreenReaderCanSpeak)
{
    open(R"([{"text":"买牛奶"},{"text":"交周报","done":true}])");
    EXPECT_EQ(name_of(entry()), "新计划");
    EXPECT_EQ(name_of(button("新增")), "新增");
    EXPECT_EQ(name_of(button("清除已完成")), "清除已完成");
    // The close button is named by its purpose, not by its glyph.
    EXPECT_EQ(name_of(button("×")), "关闭");
    EXPECT_EQ(name_of(row(0)->check()), "买牛奶");
    // Each delete button's name carries its plan's text, so a screen reader can tell the rows'
    // buttons apart.
    EXPECT_EQ(name_of(row(0)->delete_button()), "删除：买牛奶");
    EXPECT_EQ(name_of(row(1)->check()), "交周报");
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(row(1)->check());
    ASSERT_NE(check, nullptr);
    // The done state is exposed as the check box's checked state, with the check-box role.
    EXPECT_TRUE(check->state().checked);
    EXPECT_EQ(check->role(), QAccessible::CheckBox);
}

TEST_F(Keyboard, AssistiveToolsSeeNamesRolesActionsAndRowsInScreenOrder)
{
    open(R"([{"text":"买牛奶"},{"text":"Tom & Jerry","done":true},{"text":"交周报"}])");
    const auto iface = [](QObject* o) { return QAccessible::queryAccessibleInterface(o); };
    struct Case {
        const char* what;
        QObject* element;
        QAccessible::Role role;
        QString name;
    };
    // Each case gives an element, the role it must report and the name it must report.
    const Case cases[] = {
        {"window", window.get(), QAccessible::Window, "Tovalo"},
        {"tab", tab(), QAccessible::Button, "最近计划"},
        {"scrollbar", list_scrollbar(), QAccessible::ScrollBar, "计划列表滚动条"},
        {"a plan's text", row(1)->label(), QAccessible::StaticText, "Tom & Jerry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* i = iface(c.element);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->role(), c.role);
        EXPECT_EQ(i->text(QAccessible::Name), c.name);
    }
    // Both pictures are named.
    int crayfish = 0;
    // Every descendant is counted, so a third widget with the same name would also fail the count.
    for (QWidget* w : window->findChildren<QWidget*>())
        crayfish += name_of(w) == "小龙虾" ? 1 : 0;
    EXPECT_EQ(crayfish, 2);
    // The close button's description says more than its name.
    EXPECT_NE(iface(button("×"))->text(QAccessible::Description), "关闭");
    // A plan's text labels its check box.
    const auto labels = iface(row(1)->check())->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->object(), row(1)->label());
    // An & in a plan makes no keyboard shortcut.
    EXPECT_EQ(row(1)->label()->text(), "Tom & Jerry");
    // The rows stand in the tree in the order of the screen, from the first render.
    QAccessibleInterface* frame = iface(list_frame());
    std::vector<QString> order;
    for (int i = 0; i < frame->childCount(); ++i) {
        for (int j = 0; j < frame->child(i)->childCount(); ++j)
            if (frame->child(i)->child(j)->role() == QAccessible::StaticText)
                order.push_back(frame->child(i)->child(j)->text(QAccessible::Name));
    }
    EXPECT_EQ(order, (std::vector<QString>{"买牛奶", "Tom & Jerry", "交周报"}));
}

TEST_F(Keyboard, EveryWayACheckBoxChangesIsSavedOrUndone)
{
    open(R"([{"text":"a"},{"text":"b"}])");
    // Matches the pretty-printed layout of the file, where "done" follows the text on the next
    // line.
    const auto done_in_file = [&](const char* text) {
        return file().find(std::string("\"text\": \"") + text + "\",\n    \"done\": true") !=
               std::string::npos;
    };
    // The accessibility Toggle action, as a screen reader sends it.
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(row(0)->check());
    ASSERT_NE(check->actionInterface(), nullptr);
    // The toggle action acts without any click and must still save and update the count.
    check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(plans()[0].done);
    EXPECT_TRUE(done_in_file("a"));
    EXPECT_EQ(count_label()->text(), "1 项待做");
    EXPECT_TRUE(row(0)->check()->isChecked()) << "the next render keeps the tick";
    // setChecked, as an assistive tool may call it.
    row(1)->check()->setChecked(true);
    EXPECT_TRUE(done_in_file("b"));
    EXPECT_EQ(count_label()->text(), "0 项待做");
    // The tab's Press action slides the panel out with the field focused (its
    // others open the note's menu and give it the keyboard).
    window->collapse(true);
    advance(200);
    QAccessibleInterface* t = QAccessible::queryAccessibleInterface(tab());
    ASSERT_NE(t->actionInterface(), nullptr);
    EXPECT_EQ(t->actionInterface()->actionNames(),
              QStringList({QAccessibleActionInterface::pressAction(),
                           QAccessibleActionInterface::showMenuAction(),
                           QAccessibleActionInterface::setFocusAction()}));
    t->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    advance(200);
    // The window is back at its full open geometry after the press and the slide.
    EXPECT_EQ(window->geometry(), QRect(400, 70, 400, 460));
}

TEST_F(Keyboard, ATickMovesTheFocusStraightToTheNewRow)
{
    open(plans_json(5));
    activate();
    row(2)->check()->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> path;
    // Records every focus change until the disconnect, to show where the focus went while the tick
    // replaced the row.
    const auto connection = QObject::connect(qApp, &QApplication::focusChanged,
                                             [&](QWidget*, QWidget* now) { path.push_back(now); });
    QTest::keyClick(row(2)->check(), Qt::Key_Space);
    QObject::disconnect(connection);
    // A Space tick replaces the row, so the focus must jump once, straight to the new row's check
    // box, never via another widget.
    ASSERT_EQ(path.size(), 1u) << "the focus passed through other elements";
    EXPECT_EQ(path[0], row(2)->check());
    EXPECT_TRUE(plans()[2].done);
}

TEST_F(Keyboard, TabGoesFieldButtonsRowsInOrderThenClose)
{
    open(R"([{"text":"a"},{"text":"b"},{"text":"c"}])");
    activate();
    entry()->setFocus();
    // Expected order: add button, clear button, then each row's check box and delete button, the
    // close button, and back round to the field.
    std::vector<QWidget*> expected{button("新增"), button("清除已完成")};
    for (std::size_t i = 0; i < 3; ++i) {
        expected.push_back(row(i)->check());
        expected.push_back(row(i)->delete_button());
    }
    expected.push_back(button("×"));
    expected.push_back(entry());
    for (QWidget* next : expected) {
        // On failure, prints the class and accessible name of the widget that was expected.
        ASSERT_EQ(tab_from_focus(), next)
            << next->metaObject()->className() << " " << name_of(next).toStdString();
    }
}

TEST_F(Keyboard, FromTheWindowItselfTabStartsAtTheFieldAndShiftTabAtClose)
{
    // Where the focus rests after a click on the panel's background or after Esc.
    open(R"([{"text":"a"}])");
    activate();
    // Mouse-reason focus on the window itself, as after a click on the background.
    window->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(tab_from_focus(), entry());
    window->setFocus(Qt::MouseFocusReason);
    // Backtab is Shift+Tab; from the window it must go backward to the close button.
    QTest::keyClick(window.get(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), button("×"));
}

TEST_F(Keyboard, TabReachesEveryRowOfALongListAndKeepsItInView)
{
    open(plans_json(40));
    activate();
    // Starts at the clear button so the next Tab lands on row 0's check box.
    button("清除已完成")->setFocus(Qt::TabFocusReason);
    for (std::size_t i = 0; i < 40; ++i) {
        QWidget* check = tab_from_focus();
        PlanRow* r = row(i);
        ASSERT_NE(r, nullptr) << "row " << i;
        ASSERT_EQ(check, r->check()) << "row " << i;
        // The row's top is taken relative to the view; it must lie wholly inside the canvas, so
        // the list scrolls to follow the focus.
        const int top = r->y() - list_canvas()->offset();
        EXPECT_GE(top, 0) << "row " << i;
        EXPECT_LE(top + r->height(), list_canvas()->height()) << "row " << i;
        ASSERT_EQ(tab_from_focus(), r->delete_button());
    }
    EXPECT_EQ(tab_from_focus(), button("×"));
}

TEST_F(Keyboard, SpaceTicksTheFocusedCheckBoxAndTheFocusStaysOnThatRow)
{
    open(plans_json(30));
    activate();
    // Scrolls row 20's first 10 pixels into view before it takes the focus.
    list_canvas()->ensure_visible(list_frame()->row_top(20), list_frame()->row_top(20) + 10);
    row(20)->check()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row(20)->check(), Qt::Key_Space);
    EXPECT_TRUE(plans()[20].done);
    EXPECT_NE(file().find("\"text\": \"plan 20\",\n    \"done\": true"), std::string::npos);
    ASSERT_NE(row(20), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), row(20)->check());
    EXPECT_TRUE(row(20)->check()->isChecked());

    // Space on a delete button deletes; the focus moves to the row now there.
    row(20)->delete_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row(20)->delete_button(), Qt::Key_Space);
    EXPECT_EQ(plans().size(), 29u);
    EXPECT_EQ(plans()[20].text, "plan 21");
    // After the delete, row 20 holds "plan 21", and its delete button has the focus.
    EXPECT_EQ(QApplication::focusWidget(), row(20)->delete_button());
    EXPECT_TRUE(window->has_focus_inside());
}

TEST_F(Panel, AChangeThatCouldNotBeSavedSaysSoUntilASaveSucceeds)
{
    open(R"([{"text":"a"}])");
    const std::string before = file();
    // A plan file that allows no writing, for every account.
    std::filesystem::permissions(data_file, std::filesystem::perms::owner_read);
    entry()->setText("b");
    QTest::keyClick(entry(), Qt::Key_Return);
    EXPECT_EQ(plans().size(), 2u); // the change is kept in memory
    EXPECT_EQ(file(), before);
    // The count line switches to rich text to carry the coloured unsaved note, and back to plain
    // text after a save succeeds.
    EXPECT_EQ(count_label()->textFormat(), Qt::RichText);
    EXPECT_EQ(count_label()->text(), "2 项待做<span style=\"color:#d93025\"> · 未保存</span>");

    // Adds owner write back to the read permission, so the next save can succeed.
    std::filesystem::permissions(data_file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    row(0)->check()->setChecked(true);
    wait_for_file(); // the save runs on the file thread
    EXPECT_EQ(count_label()->text(), "1 项待做");
    EXPECT_EQ(count_label()->textFormat(), Qt::PlainText);
    // The successful save writes both plans, including "b" from the add that failed to save.
    EXPECT_EQ(file(), "[\n  {\n    \"text\": \"a\",\n    \"done\": true\n  },\n  {\n    \"text\": "
                      "\"b\",\n    \"done\": false\n  }\n]");
}

TEST_F(Panel, AFileThatCannotBeReadYetSaysSoInRedAndItsPlansShowOnceItCanBe)
{
    // Held without read sharing, or closed to this account for a moment.
    std::ofstream(data_file, std::ios::binary) << R"([{"text":"a"},{"text":"b","done":true}])";
    // With read_inaccessible set, the store's reads fail while the file itself stays on disk.
    tovalo::test::FailingFileOps ops;
    ops.read_inaccessible = true;
    // Built here rather than through make, so the store gets the failing file operations.
    window = std::make_unique<tovalo::Tovalo>(
        std::filesystem::path(TOVALO_SOURCE_DIR),
        std::make_unique<tovalo::PlanStore>(data_file, ops, "\n"), &clock);
    window->show();
    window->ensure_panel();
    window->expand();
    advance(200);
    const QString red = QStringLiteral("<span style=\"color:#d93025\"> · 计划暂时无法读取</span>");
    // Nothing to count yet: the red line alone.
    EXPECT_EQ(count_label()->text(), "<span style=\"color:#d93025\">计划暂时无法读取</span>");
    ASSERT_NE(list_frame()->empty_label(), nullptr);
    EXPECT_EQ(list_frame()->empty_label()->text(),
              "计划文件暂时无法读取，\n读到后计划会显示在这里。");
    // An add meanwhile is kept; the file is not written.
    entry()->setText("c");
    QTest::keyClick(entry(), Qt::Key_Return);
    wait_for_file();
    // After the add there is one plan to count, and the message follows it as a suffix.
    EXPECT_EQ(count_label()->text(), "1 项待做" + red);
    // The file is not written while it cannot be read, so what it already holds is not lost.
    EXPECT_EQ(file(), R"([{"text":"a"},{"text":"b","done":true}])");

    // Readable again, and touched: the watch sees it, the plans show, the add
    // is saved on them.
    ops.read_inaccessible = false;
    // Rewriting the file changes it on disk, which is what the watch reacts to.
    std::ofstream(data_file, std::ios::binary) << R"([{"text":"a"},{"text":"b","done":true}])";
    QElapsedTimer waited;
    waited.start();
    while (plans().size() != 3 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The plans read from the file come first; the add made meanwhile is appended after them.
    EXPECT_EQ(plans(), (tovalo::PlanList{{"a", false}, {"b", true}, {"c", false}}));
    EXPECT_EQ(tovalo::parse_plans(file()).plans, plans());
    EXPECT_EQ(count_label()->text(), "2 项待做");
    // Destroys the window, and the store built over ops, before ops goes out of scope at the end
    // of the test.
    window.reset();
}

TEST_F(Panel, AnEnormousTextShowsItsBeginningAndIsKeptWhole)
{
    // One plan of a million characters without a space, Chinese and a
    // four-byte character at the cut, as a pasted essay might be.
    std::string text;
    // 1999 Chinese characters, one four-byte emoji and 998000 x: one million characters in all,
    // with the emoji right where the label's text is cut.
    for (int i = 0; i < 1999; ++i)
        text += "计";
    text += "😀";
    for (int i = 0; i < 998000; ++i)
        text += "x";
    open("[{\"text\":\"" + text + "\"}]");
    PlanRow* r = row(0);
    ASSERT_NE(r, nullptr);
    const QString shown = r->label()->text();
    // 1999 units, plus 2 for the emoji, plus 1 for the ellipsis: 2002. The cut keeps the surrogate
    // pair whole.
    EXPECT_EQ(shown.size(), 1999 + 2 + 1); // the emoji is two UTF-16 units
    EXPECT_TRUE(shown.endsWith(QStringLiteral("😀…")));
    row(0)->check()->setChecked(true);
    // The file still holds the whole text; only the label shows it shortened.
    EXPECT_EQ(file(), "[\n  {\n    \"text\": \"" + text + "\",\n    \"done\": true\n  }\n]");
    // The field takes a text of any length too.
    const QString pasted(40000, QChar('y'));
    entry()->setText(pasted);
    QTest::keyClick(entry(), Qt::Key_Return);
    ASSERT_EQ(plans().size(), 2u);
    // The plan's text is a std::string of UTF-8, so 40000 one-byte y give a size of 40000.
    EXPECT_EQ(plans()[1].text.size(), 40000u);
}

// --- Editing a plan in place ------------------------------------------------------

namespace {

// Opens three plans, the middle one done, and activates the window for every editing test.
class Editing : public Panel {
protected:
    void SetUp() override
    {
        Panel::SetUp();
        open(R"([{"text":"buy milk"},{"text":"call mum","done":true},{"text":"pay rent"}])");
        activate();
    }
    // Found by object name; null whenever no edit is running.
    tovalo::PlanEditor* editor() const { return element<tovalo::PlanEditor>("plan_editor"); }
    void double_click_text(std::size_t index)
    {
        QTest::mouseDClick(row(index)->label(), Qt::LeftButton);
    }
    // Reads the plan's text back from the file; an empty string when the file has no plan at that
    // index.
    std::string saved_text(std::size_t index) const
    {
        const auto parsed = tovalo::parse_plans(file());
        return index < parsed.plans.size() ? parsed.plans[index].text : std::string();
    }
};

} // namespace

TEST_F(Editing, ADoubleClickOnTheTextEditsItAndReturnSavesTheTrimmedText)
{
    const std::string before = file();
    double_click_text(1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->plan_text(), "call mum");
    // The whole text starts selected, so the first key typed replaces it.
    EXPECT_EQ(editor()->textCursor().selectedText(), "call mum") << "typing replaces it";
    EXPECT_EQ(QApplication::focusWidget(), editor());
    // The row's label is hidden while the editor stands in its place.
    EXPECT_FALSE(row(1)->label()->isVisible());
    EXPECT_EQ(file(), before) << "nothing is saved while typing";
    // Typed with leading and trailing spaces, which the save trims.
    QTest::keyClicks(editor(), "  call dad ");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(plans()[1].text, "call dad");
    EXPECT_TRUE(plans()[1].done) << "only the text changes";
    EXPECT_EQ(saved_text(1), "call dad");
    // Lets the event loop run once before the editor is expected to be gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor(), nullptr);
    ASSERT_NE(row(1), nullptr);
    EXPECT_EQ(row(1)->label()->text(), "call dad");
    // After the edit the keyboard rests on the row's check box, not on the panel.
    EXPECT_EQ(QApplication::focusWidget(), row(1)->check()) << "the keyboard stays on the row";
    EXPECT_TRUE(window->docked().is_expanded());
}

TEST_F(Editing, EscAndABlankTextLeaveThePlanAsItWasAndThePanelOut)
{
    const std::string before = file();
    struct Case {
        const char* name;
        const char* typed;
        Qt::Key end;
    };
    // Esc discards the edit; Return on a blank text also leaves the plan unchanged.
    const Case cases[] = {{"Esc", "something else", Qt::Key_Escape},
                          {"blank", "   ", Qt::Key_Return}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double_click_text(0);
        ASSERT_NE(editor(), nullptr);
        QTest::keyClicks(editor(), c.typed);
        QTest::keyClick(editor(), c.end);
        QCoreApplication::processEvents();
        EXPECT_EQ(editor(), nullptr);
        EXPECT_EQ(plans()[0].text, "buy milk");
        EXPECT_EQ(row(0)->label()->text(), "buy milk");
        // Neither way writes the file.
        EXPECT_EQ(file(), before);
        EXPECT_TRUE(window->docked().is_expanded()) << "Esc ends the edit, not the panel";
        EXPECT_EQ(QApplication::focusWidget(), row(0)->check());
    }
}

TEST_F(Editing, F2OnTheCheckBoxEditsAndLeavingTheFieldSaves)
{
    row(2)->check()->setFocus(Qt::TabFocusReason);
    // F2 on a focused check box opens that row's text for editing.
    QTest::keyClick(row(2)->check(), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    // End moves the caret past the selected text, so the typing is appended instead of replacing
    // it.
    QTest::keyClick(editor(), Qt::Key_End);
    QTest::keyClicks(editor(), " today");
    // A click into the input field takes the keyboard from the edit.
    QTest::mouseClick(entry(), Qt::LeftButton);
    entry()->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(plans()[2].text, "pay rent today");
    EXPECT_EQ(saved_text(2), "pay rent today");
    EXPECT_EQ(editor(), nullptr);
}

TEST_F(Editing, WhileEditingThePanelStaysOutAndAnotherChangeKeepsTheEditFirst)
{
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    // The pointer leaves: the program holds the keyboard, so nothing is armed.
    leave(window.get());
    EXPECT_TRUE(window->has_focus_inside());
    // No collapse is armed while the focus is inside the window.
    EXPECT_FALSE(collapse_pending());
    QTest::keyClicks(editor(), "buy bread");
    // Ticking another plan meanwhile: the edit is kept, then the tick.
    row(2)->check()->setChecked(true);
    EXPECT_EQ(plans()[0].text, "buy bread");
    EXPECT_TRUE(plans()[2].done);
    EXPECT_EQ(saved_text(0), "buy bread");
    // Another program takes the keyboard while an edit runs: kept, and out it slides.
    QCoreApplication::processEvents();
    double_click_text(1);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), "write mum");
    // Focus leaves the program while the second edit runs; its text is kept.
    focus_elsewhere();
    QCoreApplication::processEvents();
    EXPECT_EQ(plans()[1].text, "write mum");
}

TEST_F(Editing, AnEnormousPlanIsEditedWholeNotAsTheRowShowsIt)
{
    std::string text(1000000, 'x');
    // Three x are replaced by one three-byte character, so the string stays one million bytes:
    // 999,997 x plus 1 character is 999,998 UTF-16 units, which is the size minus 2.
    text.replace(0, 3, "买");
    open("[{\"text\":\"" + text + "\"}]");
    activate();
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->plan_text().size(), static_cast<qsizetype>(text.size() - 2));
    // Ctrl+End goes to the very end of the whole text, not of the visible part.
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor(), "!");
    QTest::keyClick(editor(), Qt::Key_Return);
    // The label shows only a beginning, but the edit saves the whole text with the "!" appended.
    EXPECT_EQ(plans()[0].text, text + "!");
    EXPECT_EQ(saved_text(0), text + "!");
}

TEST_F(Editing, TheFieldGivesBackTheTextExactlyWithItsLineBreaksAndLongLines)
{
    // Every break that ends a block of the field, the ones that stay inside a
    // block, and a line longer than a piece, cut where a surrogate pair is.
    QString text = QStringLiteral("a\nb\r\nc\rd") + QChar(QChar::ParagraphSeparator) +
                   QStringLiteral("e") + QChar(QChar::LineSeparator) + QStringLiteral("f\x0b g\n");
    // The x fill units 0 to CHUNK - 2 of a new line, so the emoji's two units sit at CHUNK - 1 and
    // CHUNK: a cut at CHUNK units would split the pair.
    text += QString(tovalo::PlanEditor::CHUNK - 1, QChar('x')) + QStringLiteral("😀") +
            QString(2500, QChar('y')) + QStringLiteral("\n\n");
    // Built by itself, without a window or parent.
    tovalo::PlanEditor field(text, QFont(), nullptr);
    // Gives back exactly the text it was given: the \r\n, the lone \r, both separators and the
    // trailing empty lines.
    EXPECT_EQ(field.plan_text(), text);
    // At least ten blocks show that the breaks became separate blocks inside the field.
    EXPECT_GE(field.document()->blockCount(), 10);
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    // Typing after Ctrl+End appends to the exact text.
    QTest::keyClicks(&field, "z");
    EXPECT_EQ(field.plan_text(), text + "z");
}

TEST_F(Editing, TheFieldHasAChineseNameForScreenReaders)
{
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->accessibleName(), "编辑计划");
    // Besides its name, the field carries some description.
    EXPECT_FALSE(editor()->accessibleDescription().isEmpty());
}

// --- Undo and redo ----------------------------------------------------------------

TEST_F(Editing, DeleteOffersUndoForAFewSecondsAndUndoPutsThePlanBackInItsPlace)
{
    const tovalo::PlanList before = plans();
    QTest::mouseClick(row(1)->delete_button(), Qt::LeftButton);
    ASSERT_EQ(plans().size(), 2u);
    // The undo link is looked up by object name, since its text may also appear elsewhere.
    auto* link = element<FlatButton>("undo_link");
    ASSERT_NE(link, nullptr);
    // While the offer stands, the count line shows the delete message in place of the count.
    EXPECT_EQ(count_label()->text(), "已删除 1 项 ·");
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(link->text(), "撤销");
    EXPECT_EQ(link->accessibleName(), "撤销删除");
    EXPECT_EQ(link->colours().text, QColor(tovalo::theme::CLEAR_TEXT));
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(plans()[1].text, "call mum");
    EXPECT_TRUE(plans()[1].done);
    // The undone plan returns at index 1 with its done state, and the file equals the plans before
    // the delete.
    EXPECT_EQ(tovalo::parse_plans(file()).plans, before);
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(count_label()->text(), "2 项待做");

    // Unused, the offer gives way to the count after five seconds.
    QTest::mouseClick(button("清除已完成"), Qt::LeftButton);
    EXPECT_EQ(count_label()->text(), "已删除 1 项 ·");
    // Still visible one millisecond before OFFER_MS; gone exactly at OFFER_MS.
    advance(tovalo::UndoOffer::OFFER_MS - 1);
    EXPECT_TRUE(link->isVisible());
    advance(1);
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(count_label()->text(), "2 项待做");
}

TEST_F(Editing, CtrlZUndoesEachChangeAndCtrlShiftZOrCtrlYRedoes)
{
    const tovalo::PlanList start = plans();
    // Removes "call mum", the only done plan, and then ticks "buy milk".
    QTest::mouseClick(button("清除已完成"), Qt::LeftButton);
    row(0)->check()->setChecked(true);
    ASSERT_EQ(plans(), (tovalo::PlanList{{"buy milk", true}, {"pay rent", false}}));
    // Focus on the window itself, so the keys go to the window's own shortcuts and no field is
    // involved.
    window->setFocus(Qt::OtherFocusReason);
    // The first Ctrl+Z undoes the tick; the second undoes the clear and brings the file back to
    // the start.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plans(), (tovalo::PlanList{{"buy milk", false}, {"pay rent", false}}));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tovalo::parse_plans(file()).plans, start);
    // Ctrl+Shift+Z redoes the clear, and Ctrl+Y then redoes the tick.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(plans().size(), 2u);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(plans(), (tovalo::PlanList{{"buy milk", true}, {"pay rent", false}}));

    // In the field, Ctrl+Z undoes the typing first, then the list.
    entry()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(entry(), "abc");
    // The typed "abc" goes in one undo, and the list keeps its tick.
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry()->text(), "");
    EXPECT_TRUE(plans()[0].done);
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(plans()[0].done);
    // Right after an add, Ctrl+Z in the field undoes the add.
    QTest::keyClicks(entry(), "new plan");
    QTest::keyClick(entry(), Qt::Key_Return);
    ASSERT_EQ(plans().size(), 3u);
    // The add is undone and the field stays empty; the add's text does not come back.
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(plans().size(), 2u);
    EXPECT_EQ(entry()->text(), "");

    // Back at the edge, the keys do nothing to the plans.
    window->collapse(true);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(plans()[0].done);
    EXPECT_EQ(plans().size(), 2u);
}

TEST_F(Editing, AnotherWritersVersionIsShownByItselfAndWaitsWhileAPlanIsEdited)
{
    // Another program saves the file in place while the panel is out.
    std::ofstream(data_file, std::ios::binary)
        << R"([{"text":"buy milk"},{"text":"call mum","done":true},{"text":"pay rent"},)"
           R"({"text":"theirs"}])";
    EXPECT_TRUE(wait_for([&] { return plans().size() == 4u; }, 3000)) << "never shown";
    EXPECT_NE(row(3), nullptr);

    // While a plan is edited, the next version waits for the edit to end.
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    std::ofstream(data_file, std::ios::binary)
        << R"([{"text":"buy milk"},{"text":"call mum","done":true},{"text":"pay rent"},)"
           R"({"text":"theirs"},{"text":"theirs too"}])";
    // The watch's settle time plus two retries of a held read: long enough for a version that was
    // going to apply to have applied.
    const int long_enough = tovalo::PlanWatch::SETTLE_MS + 2 * tovalo::PlanModel::HELD_RETRY_MS;
    // The version must not apply during the edit; the 5-plan state must never appear.
    EXPECT_FALSE(wait_for([&] { return plans().size() == 5u; }, long_enough));
    ASSERT_NE(editor(), nullptr) << "the edit was cut off";
    QTest::keyClick(editor(), Qt::Key_End);
    QTest::keyClicks(editor(), " now");
    QTest::keyClick(editor(), Qt::Key_Return);
    // Once the edit is kept, the waiting version applies and the edit sits on top of it.
    EXPECT_TRUE(wait_for([&] { return plans().size() == 5u; }, 3000));
    EXPECT_EQ(plans()[0].text, "buy milk now");
    // The file holds the edited first plan followed by both of the other writer's plans.
    EXPECT_EQ(file(), tovalo::serialize_plans({{"buy milk now", false},
                                               {"call mum", true},
                                               {"pay rent", false},
                                               {"theirs", false},
                                               {"theirs too", false}},
                                              "\n"));
}

TEST_F(Panel, ATickOnAPlanAnotherWriterRemovedIsDroppedAndTheCountLineSaysSo)
{
    open(R"([{"text":"a"},{"text":"b"}])");
    // Removed elsewhere a moment before the tick here, before the list shows it.
    std::ofstream(data_file, std::ios::binary) << R"([{"text":"b"}])";
    row(0)->check()->setChecked(true);
    // The tick refers to a plan that no longer exists, so nothing is written.
    EXPECT_EQ(file(), R"([{"text":"b"}])") << "nothing of this side's to write";
    EXPECT_EQ(plans(), (tovalo::PlanList{{"b", false}}));
    // Searched as a substring, since the count line carries other text around the note.
    EXPECT_NE(count_label()->text().indexOf(QStringLiteral("别处已改动，1 项未应用")), -1)
        << count_label()->text().toStdString();
}

TEST_F(Panel, OneHistoryUndoesTypingAndListChangesNewestFirstAndRedoesEachOnce)
{
    using tovalo::PlanList;
    // The keys as the user presses them, wherever the keyboard is.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    const auto undo = [&] { key(Qt::Key_Z); };
    const auto redo_y = [&] { key(Qt::Key_Y); };
    const auto redo_shift_z = [&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    const auto type = [&](const char* text) { QTest::keyClicks(entry(), text); };
    // Types into the field and presses Return, which adds the plan and empties the field.
    const auto add = [&](const char* text) {
        type(text);
        QTest::keyClick(entry(), Qt::Key_Return);
    };
    // Ctrl+A and Backspace: the clearing is one more change in the history.
    const auto clear_field = [&] {
        QTest::keyClick(entry(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(entry(), Qt::Key_Backspace);
    };
    const auto remove = [&](std::size_t i) {
        QTest::mouseClick(list_frame()->row_widget(i)->delete_button(), Qt::LeftButton);
    };
    const auto tick = [&](std::size_t i) {
        list_frame()->row_widget(i)->check()->setChecked(true);
    };
    // The action of a step, then the field text and plans expected after it.
    struct Step {
        std::function<void()> act;
        QString field;
        PlanList plans;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const PlanList a_b{{"A", false}, {"B", false}}, b{{"B", false}};
    // First case: the undone "xy" is not redone once the delete follows. Third case: undo goes
    // tick, clear, typing, add; redo goes back through them, and a fifth redo changes nothing.
    const Case cases[] = {
        {"typing undone before a delete is not redone after it",
         {{[&] { add("A"), add("B"); }, "", a_b},
          {[&] { type("xy"); }, "xy", a_b},
          {undo, "", a_b},
          {[&] { remove(0); }, "", b},
          {undo, "", a_b},
          {redo_y, "", b},
          {redo_y, "", b},
          {redo_shift_z, "", b},
          {undo, "", a_b},
          {redo_shift_z, "", b}}},
        {"an add undone and redone brings back no typing",
         {{[&] { add("A"); }, "", {{"A", false}}},
          {undo, "", {}},
          {undo, "", {}},
          {redo_shift_z, "", {{"A", false}}},
          {redo_y, "", {{"A", false}}}}},
        {"the newest first: a tick after typing and clearing",
         {{[&] { add("A"); }, "", {{"A", false}}},
          {[&] { type("abc"); }, "abc", {{"A", false}}},
          {clear_field, "", {{"A", false}}},
          {[&] { tick(0); }, "", {{"A", true}}},
          {undo, "", {{"A", false}}},
          {undo, "abc", {{"A", false}}},
          {undo, "", {{"A", false}}},
          {undo, "", {}},
          {redo_y, "", {{"A", false}}},
          {redo_y, "abc", {{"A", false}}},
          {redo_y, "", {{"A", false}}},
          {redo_y, "", {{"A", true}}},
          {redo_y, "", {{"A", true}}}}},
        {"typing after an undo drops the redo of the list",
         {{[&] { add("A"); }, "", {{"A", false}}},
          {undo, "", {}},
          {[&] { type("b"); }, "b", {}},
          {redo_y, "b", {}},
          {undo, "", {}},
          {redo_y, "b", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh window over an empty list, so the history starts empty.
        open("[]");
        activate();
        entry()->setFocus(Qt::OtherFocusReason);
        int n = 0;
        for (const Step& s : c.steps) {
            s.act();
            // Every step is checked, and a failure reports the index of its step.
            EXPECT_EQ(entry()->text(), s.field) << "after step " << n;
            EXPECT_EQ(plans(), s.plans) << "after step " << n;
            ++n;
        }
    }
}

TEST_F(Editing, ALineBreakIsKeptAsALineFeedTypedOrPasted)
{
    struct Case {
        const char* name;
        std::function<void()> type_break;
    };
    const Case cases[] = {
        {"Shift+Return",
         [&] {
             // Shift+Return breaks the line instead of ending the edit.
             QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClicks(editor(), "and eggs");
         }},
        {"a pasted line break",
         [&] {
             // Pasting a text that starts with a line feed must give the same result as typing the
             // break.
             QApplication::clipboard()->setText(QStringLiteral("\nand eggs"));
             QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double_click_text(0);
        ASSERT_NE(editor(), nullptr);
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        c.type_break();
        QTest::keyClick(editor(), Qt::Key_Return);
        EXPECT_EQ(plans()[0].text, "buy milk\nand eggs");
        // The file stores the break as the JSON escape \n inside the text.
        EXPECT_NE(file().find(R"("buy milk\nand eggs")"), std::string::npos) << file();
        // Ctrl+Z on the widget that has the focus after the edit undoes it, so the next case edits
        // "buy milk" again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(plans()[0].text, "buy milk");
    }
}

TEST_F(Editing, TheKeyboardsPlaceIsMarkedOnEveryControlHoweverItGotThere)
{
    // A ring in the control's own text colour, just inside a button's edge.
    for (const char* name : {"add_button", "clear_button", "close_button"}) {
        SCOPED_TRACE(name);
        auto* b = element<FlatButton>(name);
        ASSERT_NE(b, nullptr);
        // FOCUS_MARK_GAP pixels in from the button's left edge, at half its height: where the ring
        // is drawn.
        const QPoint on_ring(tovalo::theme::FOCUS_MARK_GAP, b->height() / 2);
        entry()->setFocus(Qt::OtherFocusReason);
        // Without focus, that pixel shows the button's background.
        EXPECT_EQ(b->grab().toImage().pixelColor(on_ring), b->colours().background);
        b->setFocus(Qt::OtherFocusReason); // no key moved it: the style would show nothing
        // With focus, it shows the button's text colour.
        EXPECT_EQ(b->grab().toImage().pixelColor(on_ring), b->colours().text);
        // Makes sure the two checks above can tell the states apart.
        EXPECT_NE(b->colours().text, b->colours().background);
    }
    // An edit kept with Return leaves the keyboard on its row's check box,
    // which the row marks around it.
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Return);
    PlanRow* r = row(0);
    ASSERT_EQ(QApplication::focusWidget(), r->check());
    const QRect box = r->check()->geometry();
    // One pixel beyond the gap to the left of the check box: the text colour with focus, the row
    // background without it.
    const QPoint left_of_box(box.left() - tovalo::theme::FOCUS_MARK_GAP - 1, box.center().y());
    EXPECT_EQ(r->grab().toImage().pixelColor(left_of_box), QColor(tovalo::theme::PLAN_TEXT));
    entry()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(r->grab().toImage().pixelColor(left_of_box), QColor(tovalo::theme::ROW_BACKGROUND));
}

TEST_F(Panel, QtsOwnTextsSayUndoInTheProgramsWord)
{
    // A translator loaded over Qt's own Chinese translation of its texts.
    tovalo::QtWording wording;
    ASSERT_TRUE(wording.load(QStringLiteral("qtbase_zh_CN"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&wording);
    open();
    // Joins the texts of a menu's actions with spaces, then deletes the menu, which the caller
    // owns.
    const auto texts_of = [](QMenu* menu) {
        QString texts;
        for (const QAction* action : menu->actions())
            texts += action->text() + QLatin1Char(' ');
        delete menu;
        return texts;
    };
    tovalo::PlanEditor editor(QStringLiteral("buy milk"), QFont(), nullptr);
    // The input field's menu, and an edit field's.
    for (const QString& texts : {texts_of(entry()->createStandardContextMenu()),
                                 texts_of(editor.createStandardContextMenu())}) {
        SCOPED_TRACE(texts.toStdString());
        // Qt's word for undo must give way to the program's, while other entries such as paste
        // keep Qt's Chinese text.
        EXPECT_FALSE(texts.contains(QStringLiteral("撤消")));
        EXPECT_TRUE(texts.contains(QStringLiteral("撤销(&U)")));
        EXPECT_TRUE(texts.contains(QStringLiteral("粘贴"))) << "still Chinese";
    }
    // With the translator removed, the undo link keeps its own text.
    QApplication::removeTranslator(&wording);
    EXPECT_EQ(element<FlatButton>("undo_link")->text(), "撤销");
}

TEST_F(Panel, TheFieldsMenuUndoesAndRedoesInTheOneHistory)
{
    open("[]");
    activate();
    entry()->setFocus(Qt::OtherFocusReason);
    // Adds "A", then types "b" into the field, leaving two changes in the history.
    QTest::keyClicks(entry(), "A");
    QTest::keyClick(entry(), Qt::Key_Return);
    QTest::keyClicks(entry(), "b");
    // The menu as a right click opens it; its entries, by the names Qt gives them.
    const auto menu_action = [&](const char* name) -> QAction* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                entry()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(entry(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String(name))
                return action;
        }
        return nullptr;
    };
    const auto pick = [&](const char* name) {
        QAction* action = menu_action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
        // Closes the popup so the next call opens a fresh menu with up-to-date entries.
        QApplication::activePopupWidget()->close();
    };
    // The first undo takes back the typed "b", the second the add; the redos replay them in
    // reverse, leaving nothing to redo.
    pick("edit-undo");
    EXPECT_EQ(entry()->text(), "");
    EXPECT_EQ(plans().size(), 1u);
    pick("edit-undo");
    EXPECT_TRUE(plans().empty()) << "after the typing, the add";
    pick("edit-redo");
    EXPECT_EQ(plans().size(), 1u);
    pick("edit-redo");
    EXPECT_EQ(entry()->text(), "b");
    QAction* redo = menu_action("edit-redo");
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(redo->isEnabled());
    QApplication::activePopupWidget()->close();
}

TEST_F(Panel, AnUndoneDeleteComesBackIntoViewAndOtherUndoesShowTheTop)
{
    open(plans_json(60));
    activate();
    entry()->setFocus(Qt::OtherFocusReason);
    const auto in_view = [&](std::size_t i) {
        const int top = list_frame()->row_top(i);
        return top >= list_canvas()->offset() &&
               top + list_frame()->row_height(i) <=
                   list_canvas()->offset() + list_canvas()->height();
    };
    // Scrolls so that row 40 starts 8 pixels below the top.
    list_canvas()->scroll_to(list_frame()->row_top(40) - 8);
    QTest::mouseClick(row(40)->delete_button(), Qt::LeftButton);
    ASSERT_EQ(plans().size(), 59u);
    // The delete re-renders the list and shows its top.
    EXPECT_EQ(list_canvas()->offset(), 0);
    // Undoing the delete scrolls the list down so that "plan 40" is back in view.
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(plans()[40].text, "plan 40");
    EXPECT_TRUE(in_view(40)) << "the plan put back is out of sight";
    EXPECT_GT(list_canvas()->offset(), 0);
    // Ticking deep down and undoing it shows the list from its top.
    list_canvas()->scroll_to(list_frame()->row_top(50) - 8);
    // A tick deep in the list; the next lines scroll back down before the undo and the redo.
    row(50)->check()->setChecked(true);
    list_canvas()->scroll_to(list_frame()->row_top(50) - 8);
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(plans()[50].done);
    EXPECT_EQ(list_canvas()->offset(), 0);
    // And so does redoing it.
    list_canvas()->scroll_to(list_frame()->row_top(50) - 8);
    QTest::keyClick(entry(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(plans()[50].done);
    EXPECT_EQ(list_canvas()->offset(), 0);
}

namespace {

// The edit field's caret stands whole inside the field and inside the list's viewport.
bool caret_seen(tovalo::PlanEditor* editor, QWidget* list_canvas)
{
    // Runs pending events so the layout and caret position are up to date before they are
    // measured.
    QCoreApplication::processEvents();
    const QRect caret = editor->cursorRect();
    QWidget* view = editor->viewport();
    // The caret's rectangle is mapped from the editor's viewport into the canvas, so the second
    // test uses the canvas's coordinates.
    const QRect in_list(view->mapTo(list_canvas, caret.topLeft()), caret.size());
    return view->rect().contains(caret) && list_canvas->rect().contains(in_list);
}

} // namespace

TEST_F(Editing, TheFieldGrowsWithItsLinesUpToTheListAndFollowsTheCaretAtAnyLength)
{
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    // Height with one line, before any break is typed.
    const int one_line = editor()->height();
    const int row_before = row(0)->height();
    const int next_before = row(1)->y();
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor(), "and eggs");
    const int line = editor()->fontMetrics().lineSpacing();
    const int grown = editor()->height() - one_line;
    // One added line grows the editor by one line spacing, within 2 pixels.
    EXPECT_NEAR(grown, line, 2) << "one line more";
    // The row stays 2 pixels taller than the editor.
    EXPECT_EQ(row(0)->height(), editor()->height() + 2) << "the row grows around it";
    // Every row below moves down by exactly what the edited row grew.
    EXPECT_EQ(row(1)->y() - next_before, row(0)->height() - row_before)
        << "the rows below make room";
    // The first line's centre counts the editor's frame width; the controls must sit within 3
    // pixels of it.
    const int first_line = editor()->y() + editor()->frameWidth() + line / 2;
    EXPECT_NEAR(row(0)->check()->geometry().center().y(), first_line, 3)
        << "the controls stay beside the first line";
    EXPECT_NEAR(row(0)->delete_button()->geometry().center().y(), first_line, 3);
    EXPECT_TRUE(caret_seen(editor(), list_canvas()));
    // Up to the list's height, then it scrolls within itself.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor(), "the end");
    EXPECT_LE(row(0)->height(), list_canvas()->height());
    EXPECT_GT(editor()->height(), list_canvas()->height() / 2);
    EXPECT_TRUE(caret_seen(editor(), list_canvas()));
    QTest::keyClick(editor(), Qt::Key_Escape);
    // Esc discards the lines, and the row returns to the height of its text.
    EXPECT_EQ(row(0)->height(), row_before) << "back to its text";
    EXPECT_EQ(plans()[0].text, "buy milk");
}

class LongPlan : public Editing {
protected:
    void SetUp() override
    {
        // Calls Panel::SetUp, not Editing::SetUp, so the three editing plans are never opened.
        Panel::SetUp();
        open("[{\"text\":\"" + long_text + "\"},{\"text\":\"next\"}]");
        activate();
    }
    // Initialised when the fixture is constructed, before SetUp reads it.
    const std::string long_text = std::string(2500, 'x');
};

TEST_F(LongPlan, TypingAtTheEndOfALongPlanHappensInSight)
{
    // A plan of 2,500 characters: typing at its end happens in sight.
    ASSERT_GT(row(0)->height(), list_canvas()->height());
    double_click_text(0);
    ASSERT_NE(editor(), nullptr);
    // While edited, the row is held to the view's height.
    EXPECT_LE(row(0)->height(), list_canvas()->height());
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor(), "!");
    EXPECT_TRUE(caret_seen(editor(), list_canvas()));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(plans()[0].text, long_text + "!");
}

TEST_F(Panel, AnotherWritersVersionEndsTheListsHistoryAndKeepsTheFieldsTyping)
{
    open(R"([{"text":"a"}])");
    activate();
    entry()->setFocus(Qt::OtherFocusReason);
    // Typing, cleared; a tick; more typing.
    QTest::keyClicks(entry(), "q");
    QTest::keyClick(entry(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry(), Qt::Key_Backspace);
    row(0)->check()->setChecked(true);
    entry()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(entry(), "xy");
    // Waits for the tick's save before the file is replaced, so the other writer's version is the
    // last write.
    wait_for_file();
    std::ofstream(data_file, std::ios::binary)
        << tovalo::serialize_plans({{"a", true}, {"c", false}}, "\n");
    QElapsedTimer waited;
    waited.start();
    while (plans().size() != 2u && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(plans().size(), 2u) << "their version never shown";
    // The typing comes back, newest first; the tick belongs to a list that is
    // gone and costs no press.
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry()->text(), "");
    QTest::keyClick(entry(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry()->text(), "q");
    EXPECT_EQ(plans(), (tovalo::PlanList{{"a", true}, {"c", false}}));
}

TEST_F(Panel, APlanFileDeletedForGoodWhileThePanelShowsItsPlansIsWrittenAgain)
{
    open(R"([{"text":"a"},{"text":"b","done":true}])");
    // Removed while the panel shows the plans.
    std::filesystem::remove(data_file);
    QElapsedTimer waited;
    waited.start();
    // Polls in real time until the file appears again, or 5 seconds pass.
    while (!std::filesystem::exists(data_file) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The file is written again from the plans in memory.
    EXPECT_EQ(file(), tovalo::serialize_plans({{"a", false}, {"b", true}}, "\n"));
    EXPECT_EQ(plans().size(), 2u);
}

TEST_F(Panel, ASyncClientsConflictCopyIsMergedThenRemovedAndTheCountLineSaysSo)
{
    // Two copies named as sync clients name their conflict copies, in the same folder as the plan
    // file.
    const auto syncthing = dir / "plans.sync-conflict-20261217-131500-ABCDEF7.json";
    const auto dropbox = dir / "plans (Anna's conflicted copy 2026-12-17).json";
    // Left while the note was not running; one of them cut short.
    std::ofstream(syncthing, std::ios::binary) << R"([{"text":"a"},{"text":"theirs"}])";
    // The second copy is cut short and is not valid JSON.
    std::ofstream(dropbox, std::ios::binary) << R"([{"text":"the)";
    open(R"([{"text":"a"}])");
    // The first copy is merged and then removed.
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(syncthing); }, 3000));
    // Its new plan is appended after "a", and "a" itself is not duplicated.
    EXPECT_EQ(file(), tovalo::serialize_plans({{"a", false}, {"theirs", false}}, "\n"));
    EXPECT_EQ(plans(), (tovalo::PlanList{{"a", false}, {"theirs", false}}));
    // The copy that cannot be read stays.
    EXPECT_TRUE(std::filesystem::exists(dropbox)) << "a copy that cannot be read stays";
    EXPECT_NE(count_label()->text().indexOf(QStringLiteral("已合并别处的改动")), -1)
        << count_label()->text().toStdString();
    // One that appears while the note runs, holding nothing new: removed, nothing saved.
    const std::string saved = file();
    // A copy holding only a plan the list already has is removed without a save.
    std::ofstream(syncthing, std::ios::binary) << R"([{"text":"theirs"}])";
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(syncthing); }, 3000));
    EXPECT_EQ(file(), saved);
    // And one with a new plan.
    std::ofstream(syncthing, std::ios::binary) << R"([{"text":"new"}])";
    EXPECT_TRUE(wait_for([&] { return plans().size() == 3u; }, 3000));
    EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(syncthing); }, 3000));
    EXPECT_EQ(file(),
              tovalo::serialize_plans({{"a", false}, {"theirs", false}, {"new", false}}, "\n"));
    // One that stays, as it holds an item that gives no plan: merged once, and
    // a plan of it deleted here does not come back at the next look.
    std::ofstream(syncthing, std::ios::binary) << R"([{"text":"kept"},42])";
    EXPECT_TRUE(wait_for([&] { return plans().size() == 4u; }, 3000));
    // The merged plan at index 3 is removed through the model, and the file drops it.
    model()->remove(3);
    EXPECT_EQ(file(),
              tovalo::serialize_plans({{"a", false}, {"theirs", false}, {"new", false}}, "\n"));
    // Another file in the folder prompts a fresh look through it.
    std::ofstream(dir / "plans.json.other", std::ios::binary) << "a look at the folder";
    // Within a second, the deleted plan does not come back: the copy that stayed is merged only
    // once.
    EXPECT_FALSE(wait_for([&] { return plans().size() == 4u; }, 1000));
    EXPECT_TRUE(std::filesystem::exists(syncthing));
}
