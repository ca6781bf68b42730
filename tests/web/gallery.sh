#!/usr/bin/env bash
# A gallery in Debian's headless Chromium: builds the web page with emscripten (tools/web.sh site)
# into OUT for the gallery's live viewer, then tests/web/gallery_test.py.
#   tests/web/gallery.sh OUT MARLVIEW CORPUS
# A missing tool skips (status 77), except under CI where it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 3 ]; then
  echo "usage: $0 OUT MARLVIEW CORPUS" >&2
  exit 2
fi
out=$1 marlview=$2 corpus=$3
# shellcheck source=tests/web/needs_tools.sh
source "$here/needs_tools.sh"
needs_tools emcc chromium node python3 dpkg-source apt-get
MARL_WEB_OUT=$out "$root/tools/web.sh" site > "$out.log" 2>&1 || {
  cat "$out.log" >&2
  echo "FAIL: the web build failed" >&2
  exit 1
}
exec python3 "$here/gallery_test.py" "$out/site" "$marlview" "$corpus"
