#!/usr/bin/env bash
# End to end, as whole processes side by side: skyplot's batch export (load,
# draw, write a PNG) of a 32767-star chart against a matplotlib script doing
# the same, dots only and with a label per star. Needs hyperfine and
# python3-matplotlib (Debian packages; for this measurement only).
#
#   bench/end_to_end/run.sh BUILD_DIR [RUNS [LABEL_RUNS]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [RUNS [LABEL_RUNS]]}" && pwd)"
runs="${2:-10}"
label_runs="${3:-3}"
skyplot="$build/skyplot/skyplot"
python="${PYTHON:-/usr/bin/python3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$python" "$here/make_crowded_chart.py" "$work/CROWDED.CHT"
cd "$work"
# Each pair runs in one hyperfine call, so its ratio comes from one run. The
# labelled matplotlib picture takes many seconds: fewer runs there.
hyperfine --warmup 2 --runs "$runs" --export-markdown "$work/dots.md" \
  -n "skyplot dots" "$skyplot --export CROWDED.CHT --mode none --force -o dots.png" \
  -n "matplotlib dots" "$python $here/matplotlib_chart.py CROWDED.CHT dots-mpl.png"
hyperfine --warmup 1 --runs "$label_runs" --export-markdown "$work/labels.md" \
  -n "skyplot labels" "$skyplot --export CROWDED.CHT --mode legends --force -o labels.png" \
  -n "matplotlib labels" "$python $here/matplotlib_chart.py --labels CROWDED.CHT labels-mpl.png"
cat "$work/dots.md" "$work/labels.md"
