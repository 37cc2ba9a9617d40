// Parsing and writing plan files of 100,000 plans.
#include <benchmark/benchmark.h>

#include <string>

#include "plans/plan_file.h"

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

} // namespace

BENCHMARK(parse_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(write_100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
