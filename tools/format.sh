#!/usr/bin/env bash
# Formats the C++ sources with clang-format, or with --check only reports what would change.
# Generated sources (marlview/browser/screens_data.cpp) keep the generator's layout.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^marlview/browser/screens_data\.cpp$')
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror --style=file "${files[@]}"
    echo "format: ${#files[@]} files as .clang-format lays them out"
else
    clang-format -i --style=file "${files[@]}"
fi
