#!/usr/bin/env bash
# Runs every benchmark and prints its results: the plan file, one change of
# the list, and the real program in Xvfb against a minimal Qt program and
# against the program as it was at an earlier commit (BENCH_BEFORE, default
# below; empty for none), built in a folder of its own outside the source tree
# (BENCH_BEFORE_DIR) and measured alternately with this build. BENCH_ONLY=startup
# measures the start-up alone.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
before=${BENCH_BEFORE-6a91074}
before_root=${BENCH_BEFORE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tovalo-bench}

# The program at commit $1, built once into $before_root/<commit>: prints the
# folder of its build, or a line on standard error and nothing when it cannot
# be built.
build_before() {
    local commit folder build_type
    if ! commit=$(git -C "$source_dir" rev-parse --verify -q "$1^{commit}"); then
        echo "before: no commit $1 here: no figures from before" >&2
        return 0
    fi
    folder=$before_root/${commit:0:12}
    build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
    if [ ! -x "$folder/build/tovalo" ]; then
        rm -rf "$folder" && mkdir -p "$folder/source" &&
            git -C "$source_dir" archive "$commit" | tar -x -C "$folder/source" &&
            cmake -S "$folder/source" -B "$folder/build" -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" \
                -DBUILD_TESTING=OFF -DTOVALO_END_TO_END=OFF -DTOVALO_BENCHMARKS=OFF \
                >"$folder/build.log" 2>&1 &&
            cmake --build "$folder/build" --target tovalo -j "${JOBS:-$(nproc)}" >>"$folder/build.log" 2>&1 ||
            true
    fi
    if [ -x "$folder/build/tovalo" ]; then
        echo "$folder/build"
    else
        echo "before: $1 could not be built (see $folder/build.log): no figures from before" >&2
    fi
}

echo "# Tovalo benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(awk '/MemTotal/{printf "%.0f GiB", $2/1048576}' /proc/meminfo)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "this build: $(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$source_dir" diff --quiet HEAD 2>/dev/null || echo ' with changes')"
before_build=
if [ -n "$before" ]; then
    before_build=$(build_before "$before")
    [ -n "$before_build" ] && echo "before: $before, built in $before_build"
fi
only=${BENCH_ONLY:-}
if [ -z "$only" ]; then
    echo
    echo "## Plan file, 100,000 plans"
    "$build/bench/plan_file_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    echo
    echo "## One change, with the file saved and the list rebuilt and laid out"
    "$build/bench/changes_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi
echo
echo "## The real program in Xvfb"
if [ -n "$before_build" ]; then
    TOVALO_BEFORE_BINARY="$before_build/tovalo" TOVALO_BEFORE_ASSETS="$before_build/assets" \
        TOVALO_BEFORE_LABEL="$before" "$build/bench/window_bench" "${BENCH_RUNS:-15}" $only
else
    "$build/bench/window_bench" "${BENCH_RUNS:-15}" $only
fi
