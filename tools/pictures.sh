#!/usr/bin/env bash
# Makes the README's pictures in docs/images/ with the programs themselves: headless snapshots of
# marlview, a frame tamblo writes, and one screenshot of marlview's window on a private Xvfb.
#   tools/pictures.sh [--check] [--build-dir DIR]
# --check makes them in a temporary directory and compares them with docs/images/: the headless
# pictures pixel for pixel; of the window screenshot, the window's inside pixel for pixel (the
# frame around it is the window manager's drawing, not ours).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
check=0
build=build
while [ $# -gt 0 ]; do
  case "$1" in
  --check) check=1; shift ;;
  --build-dir) build="$2"; shift 2 ;;
  *) echo "usage: tools/pictures.sh [--check] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done
for tool in Xvfb xdpyinfo openbox xdotool xprop xwininfo xwd convert compare identify; do
  command -v "$tool" > /dev/null || { echo "pictures.sh: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target programs > /dev/null
marlview="$root/$build/marlview/marlview"
tamblo="$root/$build/tamblo/tamblo"
[ "${build#/}" != "$build" ] && marlview="$build/marlview/marlview" && tamblo="$build/tamblo/tamblo"

work=$(mktemp -d)
xvfb_pid="" wm_pid="" program=""
cleanup() {
  local pid
  for pid in $program $wm_pid $xvfb_pid; do kill "$pid" 2> /dev/null || true; done
  # The next run needs the display number back.
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
out="$root/docs/images"
[ "$check" -eq 1 ] && out="$work/images"
mkdir -p "$out"

# The gallery as the programs see it, in a copy so nothing in samples/ can change.
cp -r samples "$work/gallery"

# marlview headless in the gallery: NAME, then the key script.
snapshot() {
  printf '%s' "$2" > "$work/$1.keys"
  local status=0
  (cd "$work/gallery" && "$marlview" --display=headless --keys="$work/$1.keys" --snapshot="$out/$1.png") ||
    status=$?
  # 124: the script ran out while the program waited for its next key, as each of these does.
  [ "$status" -eq 124 ] || { echo "pictures.sh: marlview ended with $status making $1" >&2; exit 1; }
}
to_skyline='<Down> <Down> <Down> <Down> <Down> <Down> <Down>'
snapshot browser '<Down> <Down> <Down> <Down> <Down>'
# SKYLINE.ANS after its scroll-in, a page back up.
snapshot viewer "$to_skyline <Enter> <wait 100000> <PgUp>"
# The viewing-mode field set to 320x200, then the same piece.
snapshot view-320x200 "<Right> <Up> <Left> $to_skyline <Enter> <wait 100000> <PgUp>"

# The Amiga-font piece as --render draws it, its ten rows.
"$marlview" --render="$work/amiga-topaz-screen.png" "$work/gallery/TOPAZ.ASC"
convert "$work/amiga-topaz-screen.png" -crop 640x160+0+0 +repage "png:$out/amiga-topaz.png"

(cd "$work/gallery" && "$tamblo" --dump-frames="$work/frames" ORBIT.FLI 0)
cp "$work/frames/0040.png" "$out/tamblo.png"

# The browser in a window at scale 1 on a private X server with a window manager, and the same
# keys headless: the window's inside must equal that snapshot.
window_keys=(Down Down Down Right)
window_script='<Down> <Down> <Down> <Right>'
display=:87
if [ -e /tmp/.X87-lock ]; then
  echo "pictures.sh: display $display is taken (another run of this script?)" >&2
  exit 1
fi
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
HOME="$work" openbox --sm-disable > /dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break; sleep 0.1; done
(cd "$work/gallery" && exec "$marlview" --display=window --scale=1) > "$work/window.log" 2>&1 &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^marlview' 2> /dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "pictures.sh: marlview's window did not appear: $(cat "$work/window.log")" >&2; exit 1; }
sleep 0.5
# Keys through XTEST, as from a real keyboard, to the window that has the focus.
xdotool windowfocus --sync "$window"
xdotool key --delay 100 "${window_keys[@]}"
sleep 0.5
# The inside of the window on the root window (xwininfo's, which counts the frame right).
info=$(xwininfo -id "$window")
field() { sed -n "s/^ *$1: *//p" <<< "$info"; }
X=$(field "Absolute upper-left X") Y=$(field "Absolute upper-left Y") WIDTH=$(field Width) HEIGHT=$(field Height)
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
xwd -silent -root -out "$work/root.xwd"
convert "xwd:$work/root.xwd" -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" \
  +repage "png24:$out/window.png"
xdotool windowfocus --sync "$window" key Escape
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || { echo "pictures.sh: marlview in the window ended with $status: $(cat "$work/window.log")" >&2; exit 1; }
inside="$((WIDTH))x$((HEIGHT))+$left+$top"
printf '%s' "$window_script" > "$work/window.keys"
(cd "$work/gallery" && "$marlview" --display=headless --keys="$work/window.keys" --snapshot="$work/window-headless.png") ||
  true
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != "0" ]; }
convert "$out/window.png" -crop "$inside" +repage "png24:$work/inside.png"
if differ "$work/inside.png" "$work/window-headless.png"; then
  echo "pictures.sh: the window does not show what the headless run shows" >&2
  exit 1
fi

# The gallery of samples/ (--gallery=DIR/, its wide piece whole) as headless Chromium shows its page, from its folder.
"$marlview" --columns=auto --gallery="$work/site/" "$root/samples" > /dev/null
chromium_args=(--headless --disable-gpu --no-first-run --hide-scrollbars --user-data-dir="$work/chromium"
  "--window-size=1000,700" --virtual-time-budget=5000)
[ "$(id -u)" -eq 0 ] && chromium_args+=(--no-sandbox)  # Chromium's sandbox refuses to run as root
chromium "${chromium_args[@]}" --screenshot="$work/gallery-shot.png" "file://$work/site/samples.html" \
  > "$work/chromium.log" 2>&1 || { echo "pictures.sh: chromium failed: $(cat "$work/chromium.log")" >&2; exit 1; }
convert "$work/gallery-shot.png" "png24:$out/gallery.png"

if [ "$check" -eq 0 ]; then
  echo "pictures in docs/images/: $(cd "$out" && ls)"
  exit 0
fi
bad=0
for picture in browser viewer view-320x200 tamblo gallery amiga-topaz; do
  if [ ! -f "$root/docs/images/$picture.png" ] || differ "$out/$picture.png" "$root/docs/images/$picture.png"; then
    echo "pictures.sh: docs/images/$picture.png is not what the programs make now" >&2
    bad=1
  fi
done
committed="$root/docs/images/window.png"
if [ ! -f "$committed" ] || [ "$(identify -format %wx%h "$committed")" != "$(identify -format %wx%h "$out/window.png")" ] ||
  ! convert "$committed" -crop "$inside" +repage "png24:$work/committed-inside.png" ||
  differ "$work/inside.png" "$work/committed-inside.png"; then
  echo "pictures.sh: docs/images/window.png is not what the window shows now" >&2
  bad=1
fi
[ "$bad" -eq 0 ] || { echo "run tools/pictures.sh to make them again" >&2; exit 1; }
echo "pictures: docs/images/ is up to date"
