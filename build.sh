#!/usr/bin/env bash
# Sets up a Debian machine, builds both programs, and then either starts
# skyplot on the bundled sample charts or runs the whole test suite.
#
#   ./build.sh run     install what is missing, build, start skyplot in examples/
#   ./build.sh test    install what is missing, build, run every test, then the
#                      whole suite again built with AddressSanitizer and
#                      UndefinedBehaviorSanitizer
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
jobs="$(nproc 2>/dev/null || echo 2)"

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev console-setup-linux
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick python3 python3-pil
  clang libclang-rt-14-dev
  liberfa-dev libcsv-dev stellarium-data
  libcups2-dev cups cups-daemon cups-client cups-filters
  libcairo2-dev libpaper-dev fonts-dejavu-core poppler-utils librsvg2-bin
  desktop-file-utils appstream dpkg-dev
)

install_missing() {
  local missing=()
  local p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  local dir="$1"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

case "${1:-}" in
  run)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DLYRAN_BUILD_TESTS=OFF -DLYRAN_BUILD_BENCH=OFF
    cd examples
    exec ../build/skyplot/skyplot
    ;;
  test)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    run_tests build
    echo "== the same suite with AddressSanitizer and UndefinedBehaviorSanitizer =="
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLYRAN_SANITIZE=ON -DLYRAN_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize
    ;;
  *)
    echo "usage: ./build.sh run | test" >&2
    exit 2
    ;;
esac
