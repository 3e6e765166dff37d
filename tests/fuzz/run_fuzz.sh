#!/bin/sh
# Builds the chart reader fuzz target with clang and runs it for a bounded time
# over the seed corpus. Exits non-zero when the build fails or the fuzzer finds
# a crash, a sanitizer report or a broken invariant.
#   tests/fuzz/run_fuzz.sh [build folder] [seconds]
set -eu

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-"$source_dir/build-fuzz"}
seconds=${2:-60}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLYRAN_FUZZ=ON -DLYRAN_BUILD_SDL=OFF -DLYRAN_BUILD_TESTS=OFF -DLYRAN_BUILD_BENCH=OFF
cmake --build "$build_dir" --target chart_reader_fuzz

# New inputs go into a scratch corpus; the seeds in the source tree stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build_dir/fuzz-artifacts"

"$build_dir/tests/fuzz/chart_reader_fuzz" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build_dir/fuzz-artifacts/" \
    -dict="$source_dir/tests/fuzz/chart_reader.dict" \
    "$work/corpus" "$source_dir/tests/fuzz/corpus/chart_reader"
