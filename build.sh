#!/usr/bin/env bash
# Sets up a Debian machine, builds both programs, and then either starts
# skyplot on the bundled sample charts or runs the whole test suite.
#
#   ./build.sh run     install what is missing, build, start skyplot in examples/
#   ./build.sh web     install what is missing, build both programs for a web
#                      page into build-web/ (serve it with
#                      python3 -m http.server -d build-web)
#   ./build.sh test    install what is missing, build (the web page too), run
#                      every test, then the whole suite again built with
#                      AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
jobs="${LYRAN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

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
  libgif-dev emscripten chromium python3-websocket
  lintian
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

# A pass that finds no tests fails: a build folder configured without them
# must never pass for a tested one.
run_tests() {
  local dir="$1"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 --no-tests=error
}

# The browser build: the generators built for this machine, then both programs
# with Debian's emscripten into build-web/.
build_web() {
  cmake -S . -B build-web-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DLYRAN_BUILD_TESTS=OFF \
    -DLYRAN_BUILD_BENCH=OFF
  cmake --build build-web-host -j "$jobs" --target psf2cpp make_glyph_font make_dot_masks
  # Debian puts emscripten's JavaScript modules where a node from elsewhere
  # does not look.
  export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
  emcmake cmake -S . -B build-web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLYRAN_HOST_TOOLS_DIR="$here/build-web-host/tools" -DLYRAN_WEB_OUTPUT_DIR="$here/build-web"
  cmake --build build-web-cmake -j "$jobs"
}

case "${1:-}" in
  run)
    install_missing
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DLYRAN_BUILD_TESTS=OFF -DLYRAN_BUILD_BENCH=OFF
    cd examples
    exec ../build/skyplot/skyplot
    ;;
  web)
    install_missing
    build_web
    echo "The page is in build-web/: python3 -m http.server -d build-web"
    ;;
  test)
    install_missing
    build_web
    # Everything the tests need is set here: the build folder keeps what an
    # earlier run set (run turns the tests and benchmarks off).
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DLYRAN_SANITIZE=OFF \
      -DLYRAN_BUILD_TESTS=ON -DLYRAN_BUILD_BENCH=ON -DLYRAN_BUILD_SDL=ON \
      -DLYRAN_WEB_TESTS=ON -DLYRAN_WEB_DIR="$here/build-web"
    run_tests build
    echo "== the same suite with AddressSanitizer and UndefinedBehaviorSanitizer =="
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLYRAN_SANITIZE=ON \
      -DLYRAN_BUILD_TESTS=ON -DLYRAN_BUILD_BENCH=OFF -DLYRAN_BUILD_SDL=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize
    ;;
  *)
    echo "usage: ./build.sh run | web | test" >&2
    exit 2
    ;;
esac
