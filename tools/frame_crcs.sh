#!/usr/bin/env bash
# Writes tests/tamblo/frame_crcs.txt anew: the checksum of every frame of the samples, the corpus's
# animations and the FLI fixtures, from ffmpeg's decoding once the player agrees with it on every
# frame. Needs ffmpeg, the corpus and a build with tests (BUILD, by default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target test_conformance
MARL_WRITE_FRAME_CRCS=1 "$build/tests/test_conformance" --gtest_filter='ffmpeg_conformance.the_frame_table_is_ffmpegs_frames'
git diff --stat -- tests/tamblo/frame_crcs.txt
