#!/usr/bin/env bash
# tools/package.sh makes a .deb that lintian passes; its Depends are exactly the packages of the
# libraries the programs link, and console-data; SDL2, which the window display loads only when it
# is chosen, is recommended and neither linked nor a dependency; extracted into a temporary root (never
# installed), both programs run from there headless.
#   package_test.sh BUILD_DIR
# shellcheck source=tests/install/lib.sh
source "$(dirname "$0")/lib.sh"
build="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
need cpack dpkg-deb dpkg-shlibdeps lintian objdump ldd man
deb=$("$root/tools/package.sh" --build-dir "$build" --out "$work/out" 2> "$work/package.log") || {
  cat "$work/package.log" >&2
  echo "FAIL: tools/package.sh failed" >&2
  exit 1
}
grep -E "^[EW]: " "$work/package.log" || true

extracted="$work/root"
dpkg-deb -x "$deb" "$extracted"

# The packages that hold each library the programs link directly.
expected=console-data
for p in marlview tamblo; do
  exe="$extracted/usr/bin/$p"
  for lib in $(objdump -p "$exe" | awk '/NEEDED/ { print $2 }'); do
    path=$(ldd "$exe" | awk -v l="$lib" '$1 == l { print $3 }')
    [ -n "$path" ] || { fail "$p: $lib is not found"; continue; }
    owner=$(dpkg -S "$path" 2> /dev/null || dpkg -S "$(realpath "$path")") || { fail "no package has $path"; continue; }
    expected="$expected ${owner%%:*}"
  done
done
expected=$(tr ' ' '\n' <<< "$expected" | sort -u | tr '\n' ' ')
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u | tr '\n' ' ')
[ "$depends" = "$expected" ] || fail "Depends are '$depends', the programs need '$expected'"

# The library the window display loads: named in both programs, linked by neither, recommended.
sdl=libSDL2-2.0.so.0
for p in marlview tamblo; do
  exe="$extracted/usr/bin/$p"
  grep -qa "$sdl" "$exe" || fail "$p does not name $sdl, the library its window display loads"
  ! objdump -p "$exe" | awk '/NEEDED/ { print $2 }' | grep -q SDL || fail "$p links SDL2"
done
sdl_owner=$(dpkg -S "*/$sdl" 2> /dev/null | sed 's/[:,].*//' | sort -u | tr '\n' ' ') ||
  fail "no package has $sdl (tools/install-deps.sh installs it)"
recommends=$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u | tr '\n' ' ')
{ [ -n "$recommends" ] && [ "$recommends" = "$sdl_owner" ]; } ||
  fail "Recommends are '$recommends', the window display needs '$sdl_owner'"
# The completions it installs work with bash-completion, which it suggests.
dpkg-deb -f "$deb" Suggests | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx bash-completion ||
  fail "the package does not suggest bash-completion"
for field in Description Maintainer Section; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
for f in usr/share/doc/marlview/copyright usr/share/doc/marlview/changelog.Debian.gz \
  usr/share/man/man1/marlview.1.gz usr/share/man/man1/tamblo.1.gz; do
  [ -s "$extracted/$f" ] || fail "the package has no $f"
done
# Every file belongs to root, as a package's files must.
owners=$(dpkg-deb -c "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = "root/root" ] || fail "files owned by $owners"

run_installed_programs "$extracted/usr/bin" "$extracted/usr/share/marlview/samples" package
MANWIDTH=80 man -l "$extracted/usr/share/man/man1/tamblo.1.gz" | grep -q "dump-frames" ||
  fail "the packaged tamblo.1 does not render"
finish
