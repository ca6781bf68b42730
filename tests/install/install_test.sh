#!/usr/bin/env bash
# cmake --install into a temporary prefix: every file where it belongs, both programs run from
# there (nothing looks for the source tree), the manual pages render, the completions load.
#   install_test.sh BUILD_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build="$1"
need cmake man groff
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log" >&2; exit 1; }

for f in bin/marlview bin/tamblo share/man/man1/marlview.1.gz share/man/man1/tamblo.1.gz \
  share/marlview/samples/COMET.ANS share/marlview/samples/ORBIT.FLI share/marlview/samples/MORE/TILES.ANS \
  share/doc/marlview/README.md share/doc/marlview/copyright share/doc/marlview/docs/tamblo.md \
  share/bash-completion/completions/marlview share/bash-completion/completions/tamblo; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
{ [ -x "$prefix/bin/marlview" ] && [ -x "$prefix/bin/tamblo" ]; } || fail "the programs are not executable"
# Every file of the gallery, byte for byte.
diff -r "$(dirname "$0")/../../samples" "$prefix/share/marlview/samples" > /dev/null ||
  fail "the installed gallery differs from samples/"

# No path of the source or build tree is built into the programs.
src=$(cd "$(dirname "$0")/../.." && pwd)
for p in marlview tamblo; do
  if grep -qaF -e "$src/samples" -e "$src/docs" "$prefix/bin/$p"; then
    fail "$p holds a path into the source tree"
  fi
done

# Run from the prefix, with the build tree out of reach: moved away under another name.
moved="$work/elsewhere"
mv "$prefix" "$moved"
run_installed_programs "$moved/bin" "$moved/share/marlview/samples" install

# Both pages render without a warning and hold every section a user looks for.
for page in marlview tamblo; do
  file="$moved/share/man/man1/$page.1.gz"
  warnings=$(zcat "$file" | groff -man -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "$page.1: groff warns: $warnings"
  text=$(MANWIDTH=100 man -l "$file" 2> "$work/man.err") || fail "$page.1: man -l failed: $(cat "$work/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "HOST OPTIONS" "PROGRAM OPTIONS" KEYS "KEY SCRIPTS" SNAPSHOTS \
    "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section" <<< "$text" || fail "$page.1: no $section section"
  done
done

# The installed completion loads and completes an option's values.
reply=$(bash -c 'source "$1"; COMP_LINE="tamblo --display=h"; COMP_POINT=${#COMP_LINE}; COMP_WORDBREAKS=" "
  _marl_complete tamblo; echo "${COMPREPLY[*]}"' _ "$moved/share/bash-completion/completions/tamblo")
[ "$reply" = "--display=headless" ] || fail "completion of --display=h gave '$reply'"
finish
