#!/usr/bin/env bash
# The web page: marlview and tamblo built with Debian's emscripten into build-web/site/.
#   tools/web.sh                 install what is missing, build the site
#   tools/web.sh site            build the site with what is installed (the tests' way)
#   tools/web.sh serve [PORT]    build, then serve the site on 127.0.0.1 (default port 8731)
#   tools/web.sh test            build, then the page's tests in headless Chromium (tests/web/)
#   tools/web.sh bench           build, then transfer size, first screen time and FLI pacing
# Nothing is downloaded at build time: emscripten's ports (SDL2, zlib) are not used, and the VGA
# font comes from Debian's console-data package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${MARL_WEB_OUT:-build-web}  # the tests build into their own folder
site=$out/site

packages=(emscripten nodejs node-acorn python3 console-data gzip)
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  # Debian's emscripten runs its JavaScript optimizer with node and finds acorn in Debian's folder.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  mkdir -p "$out"
  emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=MinSizeRel > "$out/configure.log" 2>&1 || {
    cat "$out/configure.log" >&2
    exit 1
  }
  cmake --build "$out/cmake" -j"$(nproc)" --target marlview tamblo
  rm -rf "$site"
  mkdir -p "$site/gallery"
  cp "$out/cmake/marlview/marlview.js" "$out/cmake/marlview/marlview.wasm" "$site/"
  cp "$out/cmake/tamblo/tamblo.js" "$out/cmake/tamblo/tamblo.wasm" "$site/"
  cp platform/host/web/page/index.html platform/host/web/page/tamblo.html platform/host/web/page/page.js \
    platform/host/web/page/page.css "$site/"
  cp -r samples/. "$site/gallery/"
  # The page fetches the gallery by this list: every file, with its folders, in name order.
  (cd "$site/gallery" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) > "$site/gallery.txt"
  echo "Built $site"
}

case "${1:-build}" in
  build)
    install_missing "${packages[@]}"
    build
    ;;
  site) build ;;
  serve)
    install_missing "${packages[@]}"
    build
    port=${2:-8731}
    echo "Serving http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
    ;;
  test)
    install_missing "${packages[@]}" chromium
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build -j"$(nproc)" --target marlview tamblo
    exec tests/web/run.sh "$out" build/marlview/marlview build/tamblo/tamblo
    ;;
  bench)
    install_missing "${packages[@]}" chromium
    exec tests/web/run.sh "$out" build/marlview/marlview build/tamblo/tamblo --bench
    ;;
  *)
    echo "usage: $0 [build|site|serve [PORT]|test|bench]" >&2
    exit 2
    ;;
esac
