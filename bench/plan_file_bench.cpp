// Parsing and writing plan files of 100,000 plans.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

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

} // namespace

BENCHMARK(save_refused_100mb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(parse_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
