#!/usr/bin/env bash
# Instruction counts (callgrind: the count does not change with the machine's load) of
#  - a steady climb frame: the recorded 20-minute climb (bench/data/climb.txt, the built-in
#    player at skill 5, never falling) replayed headless, instructions inside Engine::runFrame
#    divided by its 72,000 frames;
#  - a headless start: the whole process of `zundo --headless --frames 1` (loading screen), and
#    of the same in the climb (`--scene GamePlay`).
# With a second binary (a build of main, say) both are counted side by side and the ratio shown.
#
#   bench/instructions.sh [BINARY [BASELINE_BINARY]]     (default build/zundo)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/zundo}
base=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }

count() {  # OUT ARGS... : prints the instructions callgrind collected
  local out=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$out.log" || { cat "$out.log" >&2; exit 1; }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out.log"
}

frames=72000
measure() {  # BINARY TAG : prints "climb start startGameplay"
  local b=$1 tag=$2
  local climb start play
  climb=$(count "$work/$tag.climb" --toggle-collect='eng::Engine::runFrame(float)' "$b" --headless --content content \
    --input bench/data/climb.txt --frames $frames --save "$work/$tag-climb.json")
  start=$(count "$work/$tag.start" "$b" --headless --content content --frames 1 --save "$work/$tag-start.json")
  play=$(count "$work/$tag.play" "$b" --headless --content content --scene GamePlay --frames 1 --save "$work/$tag-play.json")
  echo "$((climb / frames)) $start $play"
}

read -r c s p < <(measure "$bin" new)
if [[ -n $base ]]; then
  read -r bc bs bp < <(measure "$base" base)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  printf '%-40s %14s %14s %7s\n' "" "this" "baseline" "ratio"
  printf '%-40s %14d %14d %7s\n' "instructions per steady climb frame" "$c" "$bc" "$(ratio "$c" "$bc")"
  printf '%-40s %14d %14d %7s\n' "headless start (loading screen)" "$s" "$bs" "$(ratio "$s" "$bs")"
  printf '%-40s %14d %14d %7s\n' "headless start (--scene GamePlay)" "$p" "$bp" "$(ratio "$p" "$bp")"
else
  printf '%-40s %14d\n' "instructions per steady climb frame" "$c"
  printf '%-40s %14d\n' "headless start (loading screen)" "$s"
  printf '%-40s %14d\n' "headless start (--scene GamePlay)" "$p"
fi
