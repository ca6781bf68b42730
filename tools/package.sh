#!/usr/bin/env bash
# Builds the Debian package of marlview and tamblo with CPack and checks it with lintian.
#   tools/package.sh [--build-dir DIR] [--out DIR]
# Default: a Release build in build-package/, the .deb in out/. Prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-package"
out=out
while [ $# -gt 0 ]; do
  case "$1" in
  --build-dir) build="$2"; shift 2 ;;
  --out) out="$2"; shift 2 ;;
  *) echo "usage: tools/package.sh [--build-dir DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done
for tool in cpack dpkg-shlibdeps dpkg-deb lintian; do
  command -v "$tool" > /dev/null || { echo "package.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done

# The programs alone: no tests and no benchmarks. The build's progress goes to standard error, as
# standard output carries only the package's path.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset package -B "$build" >&2
fi
cmake --build "$build" -j"$(nproc)" --target programs marl_gzipped >&2
mkdir -p "$out"
out=$(cd "$out" && pwd)
(cd "$build" && cpack -G DEB -B "$out/cpack" > "$out/cpack.log") || { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/cpack/marlview_*.deb)
mv "$deb" "$out/"
deb="$out/$(basename "$deb")"
rm -rf "$out/cpack"

# Errors fail the package; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
