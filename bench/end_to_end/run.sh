#!/usr/bin/env bash
# End to end, as whole processes side by side with their floors, each pair in
# one hyperfine call so its ratio comes from one run:
#   - skyplot's batch export (load, draw, write a PNG) of a 32767-star chart,
#     dots only and with a label per star, against minimal_export.c doing the
#     same work in the least code (one read, counting sort, discs, PNG; the
#     labels as skyplot's own 5 x 8 glyphs from skyplot/lyralph.txt, XORed
#     with an 8-pixel advance, rows without pixels left out);
#   - skyplot --version against a trivial C program and a trivial C++ one
#     linked as Debian links C++ (its hardening flags);
#   - with Xvfb and xdotool: accretor's processor time in its window at speeds
#     0, 5 and 11 against idle_window.c, a 640 x 480 SDL2 window rewriting and
#     presenting its surface 60 times a second;
#   - with python3-matplotlib: the export against a matplotlib script.
# Needs hyperfine and a C compiler with libpng and SDL2 (Debian packages).
#
#   bench/end_to_end/run.sh BUILD_DIR [RUNS [SECONDS]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR [RUNS [SECONDS]]}" && pwd)"
runs="${2:-20}"
seconds="${3:-15}"
skyplot="$build/skyplot/skyplot"
accretor="$build/accretor/accretor"
python="${PYTHON:-/usr/bin/python3}"
font="$here/../../skyplot/lyralph.txt"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/minimal_export" "$here/minimal_export.c" $(pkg-config --cflags --libs libpng)
printf 'int main(void) { return 0; }\n' > "$work/trivial.c"
cc -O2 -o "$work/trivial" "$work/trivial.c"
# The start-up floor of a C++ program as Debian links one (libstdc++, hardened).
printf '#include <iostream>\nint main() { std::cout << "1.0.0\\n"; }\n' > "$work/trivial.cpp"
c++ -O2 $(dpkg-buildflags --get CPPFLAGS 2> /dev/null) $(dpkg-buildflags --get CXXFLAGS 2> /dev/null) \
  $(dpkg-buildflags --get LDFLAGS 2> /dev/null) -o "$work/trivial_cxx" "$work/trivial.cpp"
"$python" "$here/make_crowded_chart.py" "$work/CROWDED.CHT"
cd "$work"

hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$work/export.md" \
  -n "skyplot --export, dots" "$skyplot --export CROWDED.CHT --mode none --force -o dots.png" \
  -n "minimal_export, dots" "$work/minimal_export CROWDED.CHT dots-min.png" \
  -n "skyplot --export, labels" "$skyplot --export CROWDED.CHT --mode legends --force -o labels.png" \
  -n "minimal_export, labels" "$work/minimal_export --labels --font $font CROWDED.CHT labels-min.png"
hyperfine -N --warmup 5 --runs "$((runs * 5))" --export-markdown "$work/version.md" \
  -n "skyplot --version" "$skyplot --version" \
  -n "trivial C program" "$work/trivial" \
  -n "trivial C++ program" "$work/trivial_cxx"
cat "$work/export.md" "$work/version.md"

# Processor time of a window program over a number of seconds, after it has
# settled: utime + stime in clock ticks from /proc.
cpu_share() {
  local pid="$1" ticks0 ticks1 fields
  read -r -a fields < "/proc/$pid/stat"
  ticks0=$((fields[13] + fields[14]))
  sleep "$seconds"
  read -r -a fields < "/proc/$pid/stat"
  ticks1=$((fields[13] + fields[14]))
  echo "scale=2; 100 * ($ticks1 - $ticks0) / $(getconf CLK_TCK) / $seconds" | bc
}

if command -v xvfb-run > /dev/null && command -v xdotool > /dev/null && [ -x "$accretor" ]; then
  cc -O2 -o "$work/idle_window" "$here/idle_window.c" $(pkg-config --cflags --libs sdl2)
  cat > "$work/animation.sh" <<SCRIPT
#!/usr/bin/env bash
set -euo pipefail
$(declare -f cpu_share)
seconds=$seconds
"$work/idle_window" $((seconds + 5)) & pid=\$!
sleep 2
echo "| idle SDL2 window, 60 presents a second | \$(cpu_share \$pid) % |"
wait \$pid
# accretor starts at speed 11; each F is one step faster.
for presses in 11 6 0; do
  SDL_AUDIODRIVER=dummy "$accretor" & pid=\$!
  sleep 2
  window=\$(xdotool search --sync --onlyvisible --name '^accretor\$' | head -1)
  for _ in \$(seq 1 \$presses); do xdotool key --window "\$window" f; done
  sleep 1
  echo "| accretor at speed \$((11 - presses)) | \$(cpu_share \$pid) % |"
  xdotool key --window "\$window" e
  wait \$pid
done
SCRIPT
  chmod +x "$work/animation.sh"
  echo
  echo "| window program | processor time |"
  echo "|---|---|"
  xvfb-run -a -s "-screen 0 1024x768x24" "$work/animation.sh"
fi

if "$python" -c "import matplotlib" 2> /dev/null; then
  hyperfine --warmup 1 --runs 3 --export-markdown "$work/matplotlib.md" \
    -n "skyplot labels" "$skyplot --export CROWDED.CHT --mode legends --force -o labels.png" \
    -n "matplotlib labels" "$python $here/matplotlib_chart.py --labels CROWDED.CHT labels-mpl.png"
  cat "$work/matplotlib.md"
fi
