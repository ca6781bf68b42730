#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DMARL_WERROR=ON); fi
cmake --preset dev "${extra[@]}" > /dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 600
