#!/usr/bin/env bash
# The layers run one way: the platform core and the programs include no host header. Prints each
# include that breaks this and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rn '#include "platform/host/' platform/pc platform/dos platform/text platform/picture; then
    echo "check-layers: the platform core includes a host header" >&2
    exit 1
fi
if grep -rn '#include "platform/host/' marlview tamblo; then
    echo "check-layers: a program includes a host header" >&2
    exit 1
fi
echo "check-layers: platform core and programs include no host header"
