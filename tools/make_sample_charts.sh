#!/bin/sh
# Makes the sample charts of examples/ with makechart, from the star catalogue
# of the stellarium-data package: real variables of different kinds, one chart
# each, as a user would make them.
#
#   tools/make_sample_charts.sh [MAKECHART [FOLDER]]
#
# MAKECHART defaults to build/makechart/makechart, FOLDER to examples/. The
# user's own catalogues and fainter star files are left out, so the charts
# depend only on the package.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
makechart=${1:-$root/build/makechart/makechart}
out=${2:-$root/examples}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat > "$scratch/targets.txt" <<'TARGETS'
# Each has comparison stars of its range in the package's stars (to 10.5)
# within the default 2 degrees; the brightest variables (Algol, delta Cep)
# find theirs only in a field widened to many degrees.
# A Mira: chi Cyg, 3.3 to 14.2 in 408 days.
chi Cygni
# An eclipsing binary of the Algol type: U Cep, 6.75 to 9.24.
U Cep
# A Cepheid: CD Cyg, 8.35 to 9.56 in 17 days.
CD Cyg
# A dwarf nova by its position: SS Cyg, which the package's variable table
# does not hold (its J2000 place from the GCVS).
21:42:42.80 +43:35:09.9 SS Cyg
# Near the pole: R Oct, a Mira 3.6 degrees from the south pole.
R Oct
# Across 0h: R Cas, a Mira at 23h58m.
R Cas
TARGETS

mkdir -p "$out"
cd "$out"
XDG_DATA_HOME="$scratch" "$makechart" --list "$scratch/targets.txt" \
    --user-stars "$scratch" --force
