#!/usr/bin/env bash
# The web page's tests (or with --bench, its benchmark) in Debian's headless Chromium: builds the
# site with emscripten (tools/web.sh site) into OUT, then drives it.
#   tests/web/run.sh OUT MARLVIEW TAMBLO [--bench]
# MARLVIEW and TAMBLO are the native programs, whose headless snapshots the page must equal.
# A missing tool skips (status 77), except under CI where it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 3 ]; then
  echo "usage: $0 OUT MARLVIEW TAMBLO [--bench]" >&2
  exit 2
fi
out=$1 marlview=$2 tamblo=$3

# dpkg-source and apt-get fetch and unpack the sources of the page's libarchive and zlib.
# shellcheck source=tests/web/needs_tools.sh
source "$here/needs_tools.sh"
needs_tools emcc chromium node python3 dpkg-source apt-get

MARL_WEB_OUT=$out "$root/tools/web.sh" site > "$out.log" 2>&1 || {
  cat "$out.log" >&2
  echo "FAIL: the web build failed" >&2
  exit 1
}
if [ "${4:-}" = "--bench" ]; then
  exec python3 "$root/bench/web_bench.py" "$out/site"
fi
exec python3 "$here/web_test.py" "$out/site" "$marlview" "$tamblo"
