#!/usr/bin/env bash
# Renders a whole art archive to PNG, as one would a real one, and says how fast it went: makes the
# archive with tools/make_archive.py unless it is there, renders every pack in it with one run of
# marlview --render=OUT/ on the cores CORES names, then once more with --render-skip-existing.
#   tools/render_archive.sh ARCHIVE OUT [PACKS]
# PACKS (default 4,000) is how many packs a new archive gets; MARLVIEW names the program
# (default build/marlview/marlview), CORES the cores (default 0-3, as taskset -c takes them).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
archive="${1:?usage: $0 ARCHIVE OUT [PACKS]}"
out="${2:?usage: $0 ARCHIVE OUT [PACKS]}"
packs="${3:-4000}"
marlview="${MARLVIEW:-$root/build/marlview/marlview}"
cores="${CORES:-0-3}"

if [ ! -d "$archive" ]; then
  python3 "$root/tools/make_archive.py" "$archive" --packs "$packs"
fi
mapfile -t files < <(find "$archive" -type f | sort)
echo "${#files[@]} packs, $(du -sh "$archive" | cut -f1) in $archive"

# One run: its summary line, then wall seconds, CPU seconds and peak memory.
run() {
  local times
  times=$(mktemp)
  /usr/bin/time -o "$times" -f "%e %U %S %M" taskset -c "$cores" "$marlview" --render="$out/" "$@" "${files[@]}" |
    tail -n 1
  read -r wall user sys peak < "$times"
  rm -f "$times"
  echo "  $wall s, CPU $(echo "$user + $sys" | bc) s, peak $((peak / 1024)) MiB"
}

echo "First run on cores $cores:"
run
echo "Rerun, skipping outputs newer than their pack:"
run --render-skip-existing
