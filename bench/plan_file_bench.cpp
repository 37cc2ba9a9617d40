// Parsing and writing plan files of 100,000 plans.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plans/plan_book.h"
#include "plans/plan_file.h"
#include "plans/plan_store.h"

namespace {

tovalo::PlanList make_plans(int count)
{
    tovalo::PlanList plans;
    plans.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        plans.push_back({"第 " + std::to_string(i) + " 件事：整理书桌, reply to \"mail\"\tand plan",
                         i % 3 == 0});
    }
    return plans;
}

void parse_100k(benchmark::State& state)
{
    const std::string content = tovalo::serialize_plans(make_plans(100000));
    for (auto _ : state) {
        auto result = tovalo::parse_plans(content);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
    state.counters["file_MB"] = static_cast<double>(content.size()) / 1e6;
}

void write_100k(benchmark::State& state)
{
    const tovalo::PlanList plans = make_plans(100000);
    std::size_t size = 0;
    for (auto _ : state) {
        std::string content = tovalo::serialize_plans(plans);
        size = content.size();
        benchmark::DoNotOptimize(content);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A list whose file would be 100 MB, over the size a start reads: the save is
// refused before anything is written, so the file on disk stays as it was.
void save_refused_100mb(benchmark::State& state)
{
    const tovalo::PlanList plans = make_plans(960000);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tovalo-bench-refused.json";
    tovalo::PlanStore store(file);
    bool saved = false;
    for (auto _ : state) {
        saved = store.save(plans);
        benchmark::DoNotOptimize(saved);
    }
    state.counters["saved"] = saved ? 1 : 0;
    state.counters["file_MB"] = static_cast<double>(tovalo::serialize_plans(plans).size()) / 1e6;
    std::filesystem::remove(file);
}

std::filesystem::path bench_file(const char* name)
{
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir);
    return dir / "plans.json";
}

// Before every save the file's identity is compared with the version last read
// or written: one stat, and the content too while the last write is so recent
// (3 s) that a file system's time stamp could not tell another write from it.
void check_before_save_1000(benchmark::State& state)
{
    const bool recent = state.range(0) != 0;
    const auto file = bench_file("tovalo-bench-check");
    const tovalo::PlanList plans = make_plans(1000);
    tovalo::PlanStore store(file);
    store.load();
    store.save(plans);
    if (!recent)
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    for (auto _ : state) {
        if (recent) {
            state.PauseTiming();
            store.save(plans);
            state.ResumeTiming();
        }
        auto result = store.check();
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(recent ? "right after a save" : "3 s after a save");
    std::filesystem::remove_all(file.parent_path());
}

void save_1000(benchmark::State& state)
{
    const auto file = bench_file("tovalo-bench-save");
    tovalo::PlanStore store(file);
    store.load();
    const tovalo::PlanList plans = make_plans(1000);
    for (auto _ : state) {
        auto result = store.sync(plans);
        benchmark::DoNotOptimize(result);
    }
    std::filesystem::remove_all(file.parent_path());
}

// Another writer's version of 10,000 plans read, and the list made from it with
// a change of this program's own made again on top.
void follow_change_10k(benchmark::State& state)
{
    const auto file = bench_file("tovalo-bench-follow");
    tovalo::PlanList theirs = make_plans(10000);
    std::ofstream(file, std::ios::binary) << tovalo::serialize_plans(theirs);
    tovalo::PlanBook book(std::make_shared<tovalo::PlanStore>(file));
    book.save_elsewhere();
    book.load();
    book.add("mine");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        theirs[static_cast<std::size_t>(round++ % 10000)].done ^= true;
        std::ofstream(file, std::ios::binary) << tovalo::serialize_plans(theirs);
        state.ResumeTiming();
        auto found = book.store()->check();
        book.take_outside_version(std::move(found.plans));
        benchmark::DoNotOptimize(book.plans());
    }
    std::filesystem::remove_all(file.parent_path());
}

} // namespace

BENCHMARK(check_before_save_1000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(save_1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(follow_change_10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_refused_100mb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(parse_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
