// The cost of one change of the plan list, with the file saved and the list view
// rebuilt and laid out, and of one slide step, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <chrono>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "edge_window/tovalo.h"
#include "panel/list_frame.h"
#include "panel/plan_label.h"
#include "panel/plan_model.h"
#include "panel/plan_row.h"
#include "plans/plan_file.h"

namespace fs = std::filesystem;

namespace {

struct NoTimers final : tovalo::TimerSource {
    tovalo::TimerHandle start(int, std::function<void()>) override { return ++last; }
    void cancel(tovalo::TimerHandle) override {}
    double now_ms() const override { return 0; }
    tovalo::TimerHandle last = 0;
};

// A main window whose plan file, beside the benchmark, holds count plans, or
// the one plan of text.
struct Setup {
    explicit Setup(int count, const std::string& text = {})
    {
        dir = fs::path(BENCH_DATA_DIR) / ("changes-" + std::to_string(count));
        fs::create_directories(dir);
        tovalo::PlanList plans;
        for (int i = 0; i < count; ++i)
            plans.push_back({"第 " + std::to_string(i) + " 件事：整理书桌、回复邮件、准备周会材料",
                             i % 4 == 0});
        if (!text.empty())
            plans = {{text, false}};
        std::ofstream(dir / "plans.json", std::ios::binary) << tovalo::serialize_plans(plans);
        window = std::make_unique<tovalo::Tovalo>(
            BENCH_SOURCE_DIR, std::make_unique<tovalo::PlanStore>(dir / "plans.json"), &timers);
        model = window->findChild<tovalo::PlanModel*>(QStringLiteral("plans"));
        window->show();
        window->expand();
        window->collapse(true);
        window->expand();
        settle();
        entry = window->findChild<QLineEdit*>(QStringLiteral("entry")); // the panel is built
    }
    ~Setup()
    {
        settle(); // the last save done before its folder goes
        window.reset();
        fs::remove_all(dir);
    }
    // Until the change is shown and saved: the save runs on the file thread.
    void settle() const
    {
        do {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } while (model && model->file_work_pending() &&
                 (QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents), true));
    }
    fs::path dir;
    NoTimers timers;
    std::unique_ptr<tovalo::Tovalo> window;
    tovalo::PlanModel* model = nullptr;
    QLineEdit* entry = nullptr;
    // Typed into the field and sent with Return, as the user adds a plan.
    void add(const QString& text)
    {
        entry->setText(text);
        emit entry->returnPressed();
    }
};

void add_plan(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.add(QStringLiteral("再买一盒鸡蛋"));
        s.settle();
        state.PauseTiming();
        s.model->remove(s.model->plans().size() - 1);
        s.settle();
        state.ResumeTiming();
    }
}

void toggle_plan(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    const std::size_t middle = s.model->plans().size() / 2;
    for (auto _ : state) {
        s.model->set_done(middle, !s.model->plans()[middle].done);
        s.settle();
    }
}

void delete_plan(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.model->remove(0);
        s.settle();
        state.PauseTiming();
        s.add(QStringLiteral("又一件事"));
        s.settle();
        state.ResumeTiming();
    }
}

// Editing one plan of state.range(0) characters (Chinese, then Latin letters
// with spaces): the double-click to the field holding the whole text, Ctrl+End
// to its end, one character typed there, and Return to the list saved and
// shown again.
void edit_enormous_plan(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += i < 1000 ? "计" : i % 7 == 0 ? " " : "x";
    Setup s(0, text);
    const auto ms = [](auto from) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
            .count();
    };
    double open_ms = 0, end_ms = 0, type_ms = 0, save_ms = 0;
    for (auto _ : state) {
        auto* frame = s.window->findChild<tovalo::ListFrame*>(QStringLiteral("list_frame"));
        QWidget* label = frame->row_widget(0)->label();
        auto from = std::chrono::steady_clock::now();
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2),
                          label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(label, &click);
        auto* editor = s.window->findChild<QWidget*>(QStringLiteral("plan_editor"));
        s.settle();
        open_ms += ms(from);
        from = std::chrono::steady_clock::now();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(editor, &end);
        s.settle();
        end_ms += ms(from);
        from = std::chrono::steady_clock::now();
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_Exclam, Qt::NoModifier, QStringLiteral("!"));
        QCoreApplication::sendEvent(editor, &typed);
        s.settle();
        type_ms += ms(from);
        from = std::chrono::steady_clock::now();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        s.settle();
        save_ms += ms(from);
        state.PauseTiming();
        s.model->undo();
        s.settle();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open_ms / n;
    state.counters["end_ms"] = end_ms / n;
    state.counters["type_ms"] = type_ms / n;
    state.counters["save_ms"] = save_ms / n;
}

// One step of a slide: the window changes size and everything in it follows.
void slide_step(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    s.window->collapse(true);
    int i = 0;
    for (auto _ : state) {
        const int width = 56 + 32 * (i % 11);
        s.window->setGeometry(800 - width, 70, width, 88 + 32 * (i % 11));
        s.settle();
        ++i;
    }
}

} // namespace

BENCHMARK(add_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(toggle_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(delete_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(edit_enormous_plan)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(slide_step)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
