#!/usr/bin/env bash
# The scripts checked as the C++ is by the compiler:
#   tools/lint.sh shell    shellcheck over the shell scripts of tools/, .ci/ and tests/
#   tools/lint.sh python   pyflakes over every Python tool
# With no argument: both. A missing checker skips (status 77), or fails under CI=true.
set -euo pipefail
cd "$(dirname "$0")/.."
skip=77

# The checker `tool` is there, or the run ends: skipped, or failed under CI.
need() {
  command -v "$1" > /dev/null && return 0
  echo "lint: $1 is not installed (tools/install-deps.sh test installs it)" >&2
  [ "${CI:-}" = "true" ] && exit 1
  exit "$skip"
}

shell_scripts() {
  find tools tests -name '*.sh' -type f
  echo .ci/run
}

python_scripts() {
  find tools tests bench fuzz platform marlview tamblo -name '*.py' -type f
}

check_shell() {
  need shellcheck
  # -x follows the files a script sources (named from the top of the tree, where this runs).
  shell_scripts | sort | xargs shellcheck -x
  echo "lint: $(shell_scripts | wc -l) shell scripts pass shellcheck"
}

check_python() {
  need pyflakes3
  python_scripts | sort | xargs pyflakes3
  echo "lint: $(python_scripts | wc -l) Python scripts pass pyflakes"
}

case "${1:-all}" in
  shell) check_shell ;;
  python) check_python ;;
  all)
    check_shell
    check_python
    ;;
  *)
    echo "usage: $0 [shell|python]" >&2
    exit 2
    ;;
esac
