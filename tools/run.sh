#!/usr/bin/env bash
# Installs what is missing, builds, and opens marlview on the bundled sample gallery.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
# Only the programs: the tests and benchmarks need packages that running does not.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARL_TESTS=OFF -DMARL_BENCH=OFF > /dev/null
cmake --build build -j"$(nproc)" --target programs
cd samples
exec ../build/marlview/marlview "$@"
