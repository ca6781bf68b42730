#!/usr/bin/env bash
# The layers run one way, in the includes and in the link graph:
#   platform: text <- dos <- pc <- picture <- host
#   marlview: ansi <- display <- browser <- shell, with convert beside browser above display
#   the programs and their tests use the core and its pictures, never a host; only the
#   executables (and what drives the hosts themselves) link one.
# The includes are read from the sources; the link graph is CMake's own (--graphviz) for the tree
# configured afresh in a scratch folder. Prints each include or link that breaks the order and
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
complain() {
    echo "check-layers: $*" >&2
    status=1
}

# A folder and the folders its sources may include headers of (its own among them).
core="platform/text platform/dos platform/pc"
rooms=(
    "platform/text: platform/text"
    "platform/dos: platform/text platform/dos"
    "platform/pc: $core"
    "platform/picture: $core platform/picture"
    "marlview/ansi: $core platform/picture marlview/ansi"
    "marlview/display: $core platform/picture marlview/ansi marlview/display"
    "marlview/browser: $core platform/picture marlview/ansi marlview/display marlview/browser"
    "marlview/convert: $core platform/picture marlview/ansi marlview/display marlview/convert"
    "marlview/shell: $core platform/picture marlview/ansi marlview/display marlview/browser marlview/convert marlview/shell"
    "tamblo: $core platform/picture tamblo"
)
# The tests of these folders run them through the core: no host header either.
core_tests="tests/text tests/dos tests/pc tests/picture tests/ansi tests/display tests/browser tests/convert tests/shell
tests/tamblo"

# Each "file:line:folder" a folder's sources include from.
includes_of() {
    grep -rnoE '#include "(platform/[a-z]+|marlview/[a-z]+|tamblo)/' "$@" --include='*.cpp' --include='*.h' \
        --include='*.in' | sed -E 's/#include "//; s#/$##' || true
}

check_includes() {
    local room folder allowed file line used
    for room in "${rooms[@]}"; do
        folder="${room%%:*}"
        allowed=" ${room#*: } "
        while IFS=: read -r file line used; do
            if [[ "$allowed" != *" $used "* ]]; then
                complain "$file:$line includes $used/, which $folder/ may not use"
            fi
        done < <(includes_of "$folder")
    done
    # shellcheck disable=SC2086 # the list is of plain folder names
    while IFS=: read -r file line used; do
        if [ "$used" = platform/host ]; then
            complain "$file:$line includes a host header: its folder's tests run on the core"
        fi
    done < <(includes_of $core_tests)
}

# A target and the targets it must never link, directly or through another.
link_rules=(
    "pc_text: pc_dos pc_machine pc_picture pc_host"
    "pc_dos: pc_machine pc_picture pc_host"
    "pc_machine: pc_picture pc_host"
    "pc_core: pc_picture pc_host"
    "pc_picture: pc_host"
    "marl_ansi: marl_display marl_browser marl_convert marl_shell tamblo_lib"
    "marl_display: marl_browser marl_convert marl_shell tamblo_lib"
    "marl_browser: marl_convert marl_shell tamblo_lib"
    "marl_convert: marl_browser marl_shell tamblo_lib"
    "marl_shell: tamblo_lib"
    "tamblo_lib: marl_ansi marl_display marl_browser marl_convert marl_shell"
)
# The only targets that may link a host: the two programs, the demo of the hosts, the completion's
# writer, the tests of the hosts and of the real binaries, benchmarks and fuzz targets.
host_linkers='^(pc_host|marlview|tamblo|pc_demo|make_completion|test_host|test_e2e|test_conformance|bench_.*|fuzz_.*)$'

# "target reached" for every target and each target it links, directly or not, from CMake's graph.
# Edges to executables are build-order dependencies (add_dependencies), not links: left out.
reached_from() {
    awk '
        /^ *"node[0-9]+" \[ label = "[^"]*", shape = / {
            node = $1; gsub(/"/, "", node)
            match($0, /label = "[^"]*"/); name[node] = substr($0, RSTART + 9, RLENGTH - 10)
            match($0, /shape = [a-z]*/); shape[node] = substr($0, RSTART + 8, RLENGTH - 8)
        }
        $2 == "->" {
            from = $1; to = $3; gsub(/"/, "", from); gsub(/"/, "", to)
            if (shape[to] != "egg") links[from] = links[from] " " to
        }
        function reach(start, at,   n, parts, i) {
            n = split(links[at], parts, " ")
            for (i = 1; i <= n; i++)
                if (!((start, parts[i]) in seen)) {
                    seen[start, parts[i]] = 1
                    print name[start], name[parts[i]]
                    reach(start, parts[i])
                }
        }
        END { for (node in name) { print name[node], "-"; reach(node, node) } }
    ' "$1"
}

check_links() {
    if ! command -v cmake > /dev/null; then
        complain "cmake is needed to read the link graph"
        return
    fi
    local scratch
    scratch="$(mktemp -d)"
    # shellcheck disable=SC2064 # the folder is known now
    trap "rm -rf '$scratch'" RETURN
    if ! cmake -S . -B "$scratch/build" -DMARL_TESTS=ON -DMARL_BENCH=ON --graphviz="$scratch/graph.dot" \
        > "$scratch/configure.log" 2>&1; then
        complain "the tree does not configure, so its link graph is unknown: $(tail -n 3 "$scratch/configure.log")"
        return
    fi
    reached_from "$scratch/graph.dot" | sort -u > "$scratch/reached"
    local rule target forbidden
    for rule in "${link_rules[@]}"; do
        target="${rule%%:*}"
        if ! grep -q "^$target " "$scratch/reached"; then
            complain "no target $target in the link graph to check"
        fi
        for forbidden in ${rule#*:}; do
            if grep -qx "$target $forbidden" "$scratch/reached"; then complain "$target links $forbidden"; fi
        done
    done
    while read -r target; do
        if ! [[ "$target" =~ $host_linkers ]]; then complain "$target links pc_host"; fi
    done < <(awk '$2 == "pc_host" { print $1 }' "$scratch/reached")
    if ! grep -q "^pc_host " "$scratch/reached"; then complain "no target pc_host in the link graph to check"; fi
}

check_includes
check_links
if [ "$status" -eq 0 ]; then echo "check-layers: includes and links run one way"; fi
exit "$status"
