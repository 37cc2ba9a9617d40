#!/usr/bin/env bash
# Runs every benchmark and prints its results: the plan file, one change of
# the list, and the real program in Xvfb against a minimal Qt program.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
echo "# Tovalo benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(awk '/MemTotal/{printf "%.0f GiB", $2/1048576}' /proc/meminfo)"
echo
echo "## Plan file, 100,000 plans"
"$build/bench/plan_file_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "## One change, with the file saved and the list rebuilt and laid out"
"$build/bench/changes_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
echo
echo "## The real program in Xvfb"
"$build/bench/window_bench" "${BENCH_RUNS:-15}"
