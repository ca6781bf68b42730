#!/usr/bin/env bash
# The page's mktime against the browser's (tests/web/local_time_test.cpp) in zones whose offsets
# change at the hour, at the half hour, at 2:45 and at midnight, and one with no daylight saving.
#   tests/web/local_time.sh OUT
# A missing tool skips (status 77), except under CI where it fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: $0 OUT}
# shellcheck source=tests/web/needs_tools.sh
source "$here/needs_tools.sh"
needs_tools emcc node
# Debian's emscripten runs its JavaScript optimizer with node and finds acorn in Debian's folder.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$out"
# One file for node: the wasm inside the script, not fetched beside it.
emcc -std=c++20 -O2 -Wall -Werror -sENVIRONMENT=node -sSINGLE_FILE "$root/platform/dos/web_mktime.cpp" \
  "$here/local_time_test.cpp" \
  -o "$out/local_time.js"
status=0
for zone in America/New_York Australia/Lord_Howe Pacific/Chatham America/Sao_Paulo Asia/Kolkata; do
  TZ=$zone node "$out/local_time.js" || { echo "FAIL: in $zone" >&2; status=1; }
done
exit $status
