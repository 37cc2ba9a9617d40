// The cost of one change of the plan list, with the file saved and the list view
// rebuilt and laid out, and of one slide step, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QLineEdit>

#include "edge_window/tovalo.h"
#include "panel/plan_model.h"
#include "plans/plan_file.h"

namespace fs = std::filesystem;

namespace {

struct NoTimers final : tovalo::TimerSource {
    tovalo::TimerHandle start(int, std::function<void()>) override { return ++last; }
    void cancel(tovalo::TimerHandle) override {}
    double now_ms() const override { return 0; }
    tovalo::TimerHandle last = 0;
};

// A main window whose plan file, beside the benchmark, holds count plans.
struct Setup {
    explicit Setup(int count)
    {
        dir = fs::path(BENCH_DATA_DIR) / ("changes-" + std::to_string(count));
        fs::create_directories(dir);
        tovalo::PlanList plans;
        for (int i = 0; i < count; ++i)
            plans.push_back({"第 " + std::to_string(i) + " 件事：整理书桌、回复邮件、准备周会材料",
                             i % 4 == 0});
        std::ofstream(dir / "plans.json", std::ios::binary) << tovalo::serialize_plans(plans);
        window = std::make_unique<tovalo::Tovalo>(
            BENCH_SOURCE_DIR, std::make_unique<tovalo::PlanStore>(dir / "plans.json"), &timers);
        model = window->findChild<tovalo::PlanModel*>(QStringLiteral("plans"));
        entry = window->findChild<QLineEdit*>(QStringLiteral("entry"));
        window->show();
        window->expand();
        window->collapse(true);
        window->expand();
        settle();
    }
    ~Setup()
    {
        window.reset();
        fs::remove_all(dir);
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        Setup::settle();
        state.PauseTiming();
        s.model->remove(s.model->plans().size() - 1);
        Setup::settle();
        state.ResumeTiming();
    }
}

void toggle_plan(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    const std::size_t middle = s.model->plans().size() / 2;
    for (auto _ : state) {
        s.model->set_done(middle, !s.model->plans()[middle].done);
        Setup::settle();
    }
}

void delete_plan(benchmark::State& state)
{
    Setup s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.model->remove(0);
        Setup::settle();
        state.PauseTiming();
        s.add(QStringLiteral("又一件事"));
        Setup::settle();
        state.ResumeTiming();
    }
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
        Setup::settle();
        ++i;
    }
}

} // namespace

BENCHMARK(add_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(toggle_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(delete_plan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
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
