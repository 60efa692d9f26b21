#!/usr/bin/env bash
# Window start: process start to the end of the first SDL_RenderPresent, under a private Xvfb
# (SDL_AUDIODRIVER=dummy), for the game's default start (the loading screen) and for
# `--scene GamePlay`, beside the floor: a bare SDL program that only opens a window and a
# renderer and presents once (bench/start/bare-window.c), with the renderer SDL picks by itself
# and with SDL's software renderer (what the game takes without a graphics card). An LD_PRELOAD
# shim (bench/start/present-shim.c) notes the time. Each program is started RUNS times, in turn,
# so the machine's load falls on all alike; the medians and the game's ratios are printed. With
# a second binary (a build of main) its figures are measured in the same turns.
#
#   bench/window-start.sh [BINARY [RUNS [BASELINE_BINARY]]]      (default build/zundo, 21 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(realpath "${1:-build/zundo}")
runs=${2:-21}
base=${3:+$(realpath "$3")}
work=$(mktemp -d)
xpid=
cleanup() {
  [[ -n $xpid ]] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 2; }
cc -O2 -shared -fPIC -o "$work/shim.so" bench/start/present-shim.c -ldl
cc -O2 -o "$work/floor" bench/start/bare-window.c $(pkg-config --cflags --libs sdl2)

exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xpid=$!
read -r -t 10 num <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$num" SDL_AUDIODRIVER=dummy
unset SDL_RENDER_DRIVER

once() {  # OUT PROGRAM ARGS... : one start, its first present in ms appended to OUT
  local out=$1
  shift
  rm -f "$work/t"
  ZUNDO_START_NS=$(date +%s%N) ZUNDO_PRESENT_OUT="$work/t" LD_PRELOAD="$work/shim.so" "$@" >/dev/null 2>&1 </dev/null || true
  if [[ -s $work/t ]]; then cat "$work/t" >>"$out"; else echo "no present from $*" >&2; fi
}
for ((i = 0; i < runs; ++i)); do
  once "$work/floor.ms" "$work/floor"
  once "$work/floorsw.ms" "$work/floor" software
  once "$work/boot.ms" "$bin" --content content --frames 1 --save "$work/save.json"
  once "$work/play.ms" "$bin" --content content --frames 1 --scene GamePlay --save "$work/save.json"
  if [[ -n $base ]]; then
    once "$work/bboot.ms" "$base" --content content --frames 1 --save "$work/save.json"
    once "$work/bplay.ms" "$base" --content content --frames 1 --scene GamePlay --save "$work/save.json"
  fi
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
f=$(median "$work/floor.ms")
fs=$(median "$work/floorsw.ms")
ratio() { awk -v a="$1" -v f="$2" 'BEGIN { printf "%.2f", a / f }'; }
printf '%-44s %9s %13s %13s
' "first present, median of $runs (ms)" "" "x floor" "x sw floor"
row() { printf '%-44s %9.1f %13s %13s
' "$1" "$2" "$(ratio "$2" "$f")" "$(ratio "$2" "$fs")"; }
row "bare SDL window, SDL's own renderer (floor)" "$f"
row "bare SDL window, software renderer" "$fs"
row "zundo (loading screen)" "$(median "$work/boot.ms")"
row "zundo --scene GamePlay" "$(median "$work/play.ms")"
if [[ -n $base ]]; then
  row "baseline (loading screen)" "$(median "$work/bboot.ms")"
  row "baseline --scene GamePlay" "$(median "$work/bplay.ms")"
fi
