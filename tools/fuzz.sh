#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]: a fuzzing campaign. Builds the libFuzzer targets in build-fuzz, seeds each
# from samples/ and the corpus (fuzz/make_seeds.py; MARL_CORPUS_DIR, default ../shared/corpus), and
# runs them all in parallel for SECONDS each (default 600), at most FUZZ_JOBS at a time (default 6).
# What each target found to keep stays in build-fuzz/campaign/TARGET, a crash as
# build-fuzz/campaign/crash-*, logs as build-fuzz/campaign/*.log.
# With FUZZ_RUNS=N each target stops after N runs instead (SECONDS then only bounds the time).
# FUZZ_OUT=DIR keeps what is found in DIR instead: an empty DIR with FUZZ_JOBS=1 measures each
# target's rate alone, from its seeds.
# Exits non-zero when any target found a crash, a leak or a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${FUZZ_JOBS:-6}
corpus=${MARL_CORPUS_DIR:-../shared/corpus}
out=${FUZZ_OUT:-build-fuzz/campaign}

cmake --preset fuzz > /dev/null
cmake --build build-fuzz -j"$(nproc)" > /dev/null
rm -rf build-fuzz/seeds
python3 fuzz/make_seeds.py build-fuzz/seeds "$corpus"
mkdir -p "$out"

# Longest input per target: art and keys do their work in short stretches, and a short input keeps
# every run fast; fonts, pictures and archives need room for a whole file.
max_len() {
  case "$1" in
    fuzz_psf) echo 16384 ;;
    fuzz_sauce) echo 17000 ;;
    fuzz_png | fuzz_fli | fuzz_flc) echo 4096 ;;
    fuzz_png_deflate) echo 8192 ;;  # rows enough to repeat at a text line's distance
    fuzz_piece_*) echo 8192 ;;  # a font and palette come before (or after) the cells
    fuzz_archive) echo 8192 ;;
    fuzz_term_keys | fuzz_dos_names | fuzz_outputs) echo 512 ;;
    *) echo 1024 ;;
  esac
}

run_target() {
  local name=$1 extra=()
  mkdir -p "$out/$name" "build-fuzz/seeds/$name"
  case "$name" in fuzz_ansi_loader | fuzz_ansi_paths | fuzz_ansi_wide | fuzz_display) extra=(-dict=fuzz/ansi.dict) ;; esac
  [ -z "${FUZZ_RUNS:-}" ] || extra+=(-runs="$FUZZ_RUNS")
  if "build-fuzz/fuzz/$name" -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/" "${extra[@]}" \
    "$out/$name" "build-fuzz/seeds/$name" > "$out/$name.log" 2>&1; then
    echo "$name: $(grep -m1 stat::number_of_executed_units "$out/$name.log" | awk '{print $2}') runs," \
      "$(grep -m1 stat::average_exec_per_sec "$out/$name.log" | awk '{print $2}') per second, clean"
  else
    echo "$name: FAILED, see $out/$name.log"
    grep -E "^(==[0-9]+==ERROR|SUMMARY|artifact_prefix)" "$out/$name.log" | head -5 || true
    return 1
  fi
}
export -f run_target max_len
export seconds out FUZZ_RUNS

targets=()
for f in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$f")
  if [ -f "$f" ] && [ -x "$f" ] && [[ $name != *.* ]]; then targets+=("$name"); fi  # not the build's own files
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'
