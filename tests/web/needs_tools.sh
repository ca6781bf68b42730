# Sourced by the page's test scripts: `needs_tools TOOL...` ends the script with status 77
# (a skip) when a tool is missing, or ends it with status 1 under CI, where every tool must be had.
# shellcheck shell=bash
needs_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null && continue
    if [ "${CI:-}" = "true" ]; then
      echo "FAIL: $tool is missing (tools/install-deps.sh installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is missing (tools/install-deps.sh installs it)" >&2
    exit 77
  done
}
