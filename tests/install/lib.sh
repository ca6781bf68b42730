# shellcheck shell=bash
# Shared by the install tests: temporary directories, needed tools, failures.
# Sourced; the test's own arguments follow in "$@".
set -euo pipefail

skip_status=77
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A missing tool skips the test, except under CI where it fails.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null && continue
    if [ "${CI:-}" = "true" ]; then
      echo "FAIL: $tool is missing (tools/install-deps.sh installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit "$skip_status"
  done
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# Runs both programs headless from BIN_DIR with the gallery in SAMPLES, in a directory outside the
# source tree, and checks what they show.
run_installed_programs() {
  local bin="$1" samples="$2" label="$3" status
  local run="$work/run-$label"
  mkdir -p "$run"
  cp -r "$samples" "$run/gallery"
  printf '<Down> <Down> <Enter> <wait 100000> <Esc>' > "$run/keys"
  status=0
  (cd "$run/gallery" && env -i PATH=/usr/bin:/bin "$bin/marlview" --display=headless --keys="$run/keys" \
    --snapshot="$run/browser.txt" > "$run/out" 2> "$run/err") || status=$?
  [ "$status" -eq 124 ] || fail "$label: marlview ended with $status, not 124 at the end of its keys: $(cat "$run/err")"
  grep -q "COMET.ANS" "$run/browser.txt" || fail "$label: marlview's list does not show the gallery"
  grep -q "Viewing Mode" "$run/browser.txt" || fail "$label: marlview's status bar is missing"
  (cd "$run/gallery" && "$bin/marlview" --render="$run/skyline.png" SKYLINE.ANS 2> "$run/err") ||
    fail "$label: marlview --render failed: $(cat "$run/err")"
  [ "$(head -c 8 "$run/skyline.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    fail "$label: marlview --render wrote no PNG"
  (cd "$run/gallery" && "$bin/tamblo" --dump-frames="$run/frames" ORBIT.FLI 0 2> "$run/err") ||
    fail "$label: tamblo --dump-frames failed: $(cat "$run/err")"
  { [ -s "$run/frames/0001.png" ] && [ "$(stat -c %s "$run/frames/0001.raw")" -eq 64768 ]; } ||
    fail "$label: tamblo wrote no frames"
  "$bin/marlview" --version | grep -q "^marlview [0-9]" || fail "$label: marlview --version"
  "$bin/tamblo" --version | grep -q "^tamblo [0-9]" || fail "$label: tamblo --version"
}
