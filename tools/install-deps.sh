#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   tools/install-deps.sh run    what building and running the programs needs (tools/run.sh)
#   tools/install-deps.sh test   that, and what building and running every test needs (tools/test.sh)
# With no argument: test.
set -euo pipefail

# Compiler and build, zlib and libdeflate (PNG), libarchive (archives shown as folders), SDL2 (the window display),
# the VGA font and DOS code-page fonts of console-data, the VGA-style fonts of many scripts (the
# code pages' other glyphs) of console-setup-linux, the Amiga's font of fonts-amiga and FreeType to
# draw it.
run_packages=(
  build-essential cmake g++ pkg-config zlib1g-dev libdeflate-dev libarchive-dev libsdl2-dev console-data console-setup-linux
  fonts-amiga libfreetype-dev
)
# GoogleTest, Google Benchmark, JSON for the snapshot tests, clang and its sanitizer and fuzzer
# runtime, clang-format for tools/format.sh --check; tmux, Xvfb and its helpers, ImageMagick and
# openbox for the terminal and window tests; xterm and kitty (on Mesa's software OpenGL) for
# pictures in real terminals, rxvt-unicode for a terminal that sets its palette; ffmpeg and ansilove for the conformance tests; python3 for the
# sample and screen generators' checks; shellcheck and pyflakes3 for tools/lint.sh; emscripten (with node's acorn for its optimizer) and
# chromium for the web page and its tests, dpkg-dev (dpkg-source) to unpack the Debian sources of
# the page's libarchive and zlib.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang clang-format libclang-rt-14-dev
  tmux xvfb xauth xdotool x11-apps imagemagick openbox xterm kitty rxvt-unicode libgl1-mesa-dri libegl1
  ffmpeg ansilove python3 shellcheck pyflakes3
  lintian man-db groff-base dpkg-dev file
  emscripten node-acorn chromium
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
