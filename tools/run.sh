#!/usr/bin/env bash
# Installs what is missing, builds, and opens marlview on the bundled sample gallery.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"$(nproc)" --target marlview tamblo
cd samples
exec ../build/marlview/marlview "$@"
