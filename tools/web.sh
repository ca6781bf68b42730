#!/usr/bin/env bash
# The web page: marlview and tamblo built with Debian's emscripten into build-web/site/.
#   tools/web.sh                 install what is missing, build the site
#   tools/web.sh site            build the site with what is installed (the tests' way)
#   tools/web.sh serve [PORT]    build, then serve the site on 127.0.0.1 (default port 8731)
#   tools/web.sh test            build, then the page's tests in headless Chromium (tests/web/)
#   tools/web.sh bench           build, then transfer size, first screen time and FLI pacing
# Only Debian's own source packages of libarchive and zlib are downloaded, by apt-get, once: they are
# built with emcc into build-web/deps/ and kept there. Emscripten's ports (SDL2, zlib) are not used,
# and the console fonts (the VGA font, the code pages' and the 8x8 font) come from Debian's
# console-data and console-setup-linux packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${MARL_WEB_OUT:-build-web}  # the tests build into their own folder
site=$out/site
build_jobs=${MARL_WEB_JOBS:-$(nproc)}

packages=(emscripten nodejs node-acorn python3 console-data console-setup-linux gzip dpkg-dev xz-utils bzip2 cmake make)
# The libraries for the page are kept apart from any one build folder: the tests' builds use them too.
deps=${MARL_WEB_DEPS:-$root/build-web/deps}
# The Debian (bookworm) sources they are built from. A version bookworm no longer has gives way to
# the one it has now, with a warning; $deps/VERSIONS records what was built.
zlib_version=1:1.2.13.dfsg-1
libarchive_version=3.6.2-1+deb12u4
# Raised when the way the libraries are built changes, so that the kept ones are built again.
deps_recipe=1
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

# Debian's source packages, fetched with a private apt state (the machine's own sources stay as they
# are) and checked by apt against bookworm's signed index, then unpacked with Debian's patches.
fetch_sources() {
  local work=$1 apt_state=$1/apt
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$work/src"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main\n' \
    > "$apt_state/sources.list"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$apt_state/sources.list" -o Dir::Etc::SourceParts=/nonexistent
    -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache")
  "${apt[@]}" update
  local name version
  for name in zlib libarchive; do
    version=${name}_version
    (cd "$work/src" && "${apt[@]}" source --download-only "$name=${!version}") || {
      echo "warning: bookworm no longer has $name ${!version}; building the version it has now" >&2
      (cd "$work/src" && "${apt[@]}" source --download-only "$name")
    }
    dpkg-source -x "$work/src/${name}"_*.dsc "$work/src/$name"
  done
  rm -rf "$apt_state"
}

# A field of a source package's .dsc.
dsc_field() { sed -n "s/^$2: //p" "$1"/src/"$3"_*.dsc | head -n 1; }

# libarchive's configure runs some 280 checks one after another, each a compile and a link with
# emcc: 7 minutes on one core. Their results for one emscripten and one libarchive are kept in
# this file and loaded with cmake -C, so that none runs; the library built is the same byte for
# byte. For any other pair the checks run, and their results are written to $deps/ to be kept here.
checks=$root/tools/web-libarchive-checks.cmake
checks_for() { printf '# for: %s\n# for: libarchive %s\n' "$(emcc --version | head -n 1)" "$1"; }

# The checks' results from a configured libarchive's cache, as a file for cmake -C.
write_checks() {
  local cache=$1 version=$2
  {
    printf '# What libarchive'"'"'s configure finds under emscripten, for tools/web.sh (which says why).\n'
    checks_for "$version"
    grep ':INTERNAL=' "$cache" | grep -v -e '^CMAKE_' -e '-ADVANCED:' -e '^FIND_PACKAGE_MESSAGE_DETAILS_' |
      LC_ALL=C sort | sed 's/^\([^:]*\):INTERNAL=\(.*\)$/set(\1 "\2" CACHE INTERNAL "")/'
  }
}

# zlib (for ZIP's deflate) and libarchive for the page, static, into $deps: only the readers that
# need no other library (libarchive's own decoders, and zlib's), no tools, no tests.
build_libraries() {
  local work=$1
  fetch_sources "$work"
  (cd "$work/src/zlib" && CFLAGS=-Oz emconfigure ./configure --static --prefix="$work/zlib" &&
    emmake make -j"$build_jobs" libz.a && emmake make install)
  cp "$work/zlib/lib/libz.a" "$deps/lib/"
  cp "$work/zlib/include/zlib.h" "$work/zlib/include/zconf.h" "$deps/include/"
  local off=() feature
  for feature in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG \
    TAR CPIO CAT XATTR ACL ICONV TEST WERROR; do
    off+=("-DENABLE_$feature=OFF")
  done
  local version known=()
  version=$(dsc_field "$work" Version libarchive)
  if [ -f "$checks" ] && [ "$(sed -n '2,3p' "$checks")" = "$(checks_for "$version")" ]; then
    known=(-C "$checks")
  else
    echo "The kept results of libarchive's checks are for another emscripten or libarchive: running them"
  fi
  emcmake cmake "${known[@]}" -S "$work/src/libarchive" -B "$work/libarchive" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DENABLE_ZLIB=ON -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a" "${off[@]}"
  if [ ${#known[@]} -eq 0 ]; then
    write_checks "$work/libarchive/CMakeCache.txt" "$version" > "$deps/libarchive-checks.cmake"
    echo "Their results are in $deps/libarchive-checks.cmake: copied to $checks, they need not run again"
  fi
  cmake --build "$work/libarchive" -j"$build_jobs" --target archive_static
  cp "$work/libarchive/libarchive/libarchive.a" "$deps/lib/"
  cp "$work/src/libarchive/libarchive/archive.h" "$work/src/libarchive/libarchive/archive_entry.h" "$deps/include/"
}

# The libraries, unless $deps has them built by this recipe from these versions.
build_deps() {
  local stamp="recipe $deps_recipe for zlib $zlib_version, libarchive $libarchive_version"
  [ -f "$deps/lib/libarchive.a" ] && [ -f "$deps/lib/libz.a" ] && [ -f "$deps/VERSIONS" ] &&
    grep -qx "$stamp" "$deps/VERSIONS" && return 0
  echo "Building libarchive and zlib for the page into $deps (once; the log is $deps/build.log)"
  local work=$deps/work
  rm -rf "$work" "${deps:?}/lib" "$deps/include" "$deps/VERSIONS" "$deps/libarchive-checks.cmake"
  mkdir -p "$work" "$deps/lib" "$deps/include"
  # In the background so that its first failing step stops it: in a "|| ..." list bash would not.
  build_libraries "$work" > "$deps/build.log" 2>&1 &
  wait $! || {
    tail -n 40 "$deps/build.log" >&2
    echo "FAIL: building libarchive and zlib for the page (all of it: $deps/build.log)" >&2
    exit 1
  }
  printf 'zlib %s\nlibarchive %s\n%s\n' "$(dsc_field "$work" Version zlib)" \
    "$(dsc_field "$work" Version libarchive)" "$stamp" > "$deps/VERSIONS"
  rm -rf "$work"
  echo "Built: $(head -n 2 "$deps/VERSIONS" | tr '\n' ' ')"
  if [ -f "$deps/libarchive-checks.cmake" ]; then
    echo "libarchive's checks ran: copy $deps/libarchive-checks.cmake to $checks to skip them next time"
  fi
}

build() {
  # Debian's emscripten runs its JavaScript optimizer with node and finds acorn in Debian's folder.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  mkdir -p "$out" "$deps"
  # One build of the libraries at a time (the tests and a user's build may start together).
  exec 9> "$deps/.lock"
  flock 9
  build_deps
  flock -u 9
  # Optimised for speed: at -Os drawing each frame costs the page two and a half times the CPU, for
  # a program no smaller once compressed.
  emcmake cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=Release -DMARL_WEB_DEPS="$deps" \
    > "$out/configure.log" 2>&1 || {
    cat "$out/configure.log" >&2
    exit 1
  }
  cmake --build "$out/cmake" -j"$build_jobs" --target programs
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
    cmake --build build -j"$(nproc)" --target programs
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
