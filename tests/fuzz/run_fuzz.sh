#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time over its
# seed corpus: the chart reader, whole headless sessions, the lettering save's
# round trip, and makechart's zone file and table readers. Exits non-zero when the build fails or a fuzzer finds a
# crash, a sanitizer report or a broken invariant.
#   tests/fuzz/run_fuzz.sh [build folder] [seconds for the reader] [seconds for each other target]
set -eu

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-"$source_dir/build-fuzz"}
seconds=${2:-60}
other_seconds=${3:-30}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLYRAN_FUZZ=ON -DLYRAN_BUILD_SDL=OFF -DLYRAN_BUILD_TESTS=OFF -DLYRAN_BUILD_BENCH=OFF
cmake --build "$build_dir" --target chart_reader_fuzz session_fuzz save_roundtrip_fuzz \
    zone_file_fuzz table_fuzz

# New inputs go into a scratch corpus; the seeds in the source tree stay as they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build_dir/fuzz-artifacts"

# target, seconds, seed corpus, then any further options
run() {
    target=$1
    time=$2
    shift 2
    mkdir -p "$work/$target"
    "$build_dir/tests/fuzz/${target}_fuzz" \
        -max_total_time="$time" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build_dir/fuzz-artifacts/$target-" \
        "$@" "$work/$target" "$source_dir/tests/fuzz/corpus/$target"
}

dict="-dict=$source_dir/tests/fuzz/chart_reader.dict"
run chart_reader "$seconds" "$dict"
run session "$other_seconds" "$dict"
run save_roundtrip "$other_seconds" "$dict"
run zone_file "$other_seconds"
run table "$other_seconds"
