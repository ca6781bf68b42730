#!/usr/bin/env bash
# One set of options: what each program's --help prints, its manual page and the bash completion
# list the same options, with the same choices.
#   options_test.sh MARLVIEW_EXE TAMBLO_EXE
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
need groff
root="$(cd "$(dirname "$0")/../.." && pwd)"
completion="$root/tools/completions/marlview.bash"

# One option a line: the name, then "=" and its argument when it takes one.
help_options() {
  "$1" --help | sed -n 's/^  \(--[a-z]\)/\1/p' | sed 's/  .*//; s/, /\n/g' | sort -u
}
man_options() {
  groff -man -Tutf8 -P-cbou "$1" | awk '
    /^[A-Z]/ { in_options = ($0 == "HOST OPTIONS" || $0 == "PROGRAM OPTIONS") }
    in_options && /^       --/ { print $1 }' | sort -u
}
completion_options() {
  bash -c 'source "$1"; COMP_LINE="$2 --"; COMP_POINT=${#COMP_LINE}; _marl_complete "$2"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1" | sort -u
}
# "--modern[=on|off]" is offered as "--modern=", as every option with a value.
name_of() { sed 's/\[\{0,1\}=.*/=/'; }

# --help prints "=VALUE" for an option whose argument it does not name: any argument matches.
same_option() {
  local from_help="$1" from_page="$2"
  [ "$from_help" = "$from_page" ] && return 0
  [ "${from_help%=VALUE}" != "$from_help" ] && [ "${from_help%%=*}" = "${from_page%%=*}" ] &&
    [ "${from_page#*=}" != "$from_page" ]
}

check_program() {
  local exe="$1" page="$2" name
  name=$(basename "$page" .1)
  help_options "$exe" > "$work/help"
  man_options "$page" > "$work/man"
  [ -s "$work/help" ] || fail "$name --help lists no options"
  [ -s "$work/man" ] || fail "$name.1 lists no options"
  local h m found
  while read -r h; do
    found=0
    while read -r m; do same_option "$h" "$m" && found=1; done < "$work/man"
    [ "$found" -eq 1 ] || fail "$name: --help has $h, the manual page does not (or names other choices)"
  done < "$work/help"
  while read -r m; do
    found=0
    while read -r h; do same_option "$h" "$m" && found=1; done < "$work/help"
    [ "$found" -eq 1 ] && continue
    fail "$name: the manual page has $m, --help does not (or names other choices)"
  done < "$work/man"

  # The completion offers exactly the options of the manual page.
  name_of < "$work/man" | sed 's/=$/=/' | sort -u > "$work/man-names"
  completion_options "$name" > "$work/completion"
  diff -u "$work/man-names" "$work/completion" > "$work/diff" ||
    fail "$name: completion and manual page differ: $(cat "$work/diff")"
}

check_program "$1" "$root/docs/man/marlview.1"
check_program "$2" "$root/docs/man/tamblo.1"
finish
