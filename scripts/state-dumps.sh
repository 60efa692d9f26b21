#!/usr/bin/env bash
# State dumps of a set of scripted headless runs, to show that an engine change leaves every run
# as it was: record them with the binary before the change and with the one after, then compare.
#
#   scripts/state-dumps.sh BINARY OUTDIR            # writes OUTDIR/NAME.dump (and a screenshot)
#   scripts/state-dumps.sh --compare DIR1 DIR2      # one line per run: same or DIFFERENT; exit 1 if any differ
#
# The runs: the climb under a scripted thumb at 1/60 s; the built-in player in the climb at
# jittery 8-60 ms frames; the built-in player from the loading screen (menu, tutorial, climbs,
# play again) at 1/60, 1/120 s and jittery frames, and on a narrow phone; the tutorial alone at
# 1/30 s; the recorded 20-minute climb (bench/data/climb.txt); a screenshot of a climb's frame.
# Every run starts from a fresh progress file. Content comes from this checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --compare ]]; then
  [[ $# == 3 ]] || { echo "usage: $0 --compare DIR1 DIR2" >&2; exit 2; }
  bad=0
  for f in "$2"/*; do
    name=$(basename "$f")
    if cmp -s "$f" "$3/$name"; then echo "same       $name"; else echo "DIFFERENT  $name"; bad=1; fi
  done
  exit $bad
fi

[[ $# == 2 ]] || { echo "usage: $0 BINARY OUTDIR | --compare DIR1 DIR2" >&2; exit 2; }
bin=$(realpath "$1")
out=$2
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A thumb that taps every 0.4 s and swipes every 2.8 s.
thumb=$work/thumb.txt
for ((f = 30; f < 12000; f += 24)); do
  if (( (f / 24) % 7 == 0 )); then
    if (( (f / 168) % 2 )); then echo "$f swipe left"; else echo "$f swipe right"; fi
  else
    echo "$f tap"
  fi
done >"$thumb"

run() {  # NAME ARGS...
  local name=$1
  shift
  "$bin" --headless --content content --save "$work/$name.json" "$@" --dump "$out/$name.dump" >/dev/null 2>"$work/$name.err" ||
    { echo "$name: exit $?: $(head -3 "$work/$name.err")" >&2; return 1; }
}

pids=()
run thumb-climb --scene GamePlay --seed 1 --input "$thumb" --frames 12000 --dump-every 30 & pids+=($!)
run autoplay-climb-jitter --scene GamePlay --seed 2 --autoplay 3 --frame-dt 0.008:0.06 --frames 20000 --dump-every 40 & pids+=($!)
run autoplay-boot --seed 3 --autoplay --frames 40000 --dump-every 50 & pids+=($!)
run autoplay-boot-120hz --seed 4 --autoplay 2 --frame-dt 0.0083333 --frames 50000 --dump-every 100 & pids+=($!)
run autoplay-boot-jitter --seed 5 --autoplay 4 --frame-dt 0.008:0.06 --frames 30000 --dump-every 50 & pids+=($!)
run autoplay-boot-narrow --seed 6 --autoplay --screen 1080x2520 --frames 30000 --dump-every 50 & pids+=($!)
run tutorial-30hz --scene Tutorial --seed 7 --autoplay 1 --frame-dt 0.0333333 --frames 9000 --dump-every 20 & pids+=($!)
run recorded-climb --input bench/data/climb.txt --frames 72000 --dump-every 120 & pids+=($!)
"$bin" --headless --content content --save "$work/shot.json" --scene GamePlay --seed 8 --input "$thumb" --frames 900 \
  --screenshot "$out/climb-frame-900.png" >/dev/null 2>"$work/shot.err" & pids+=($!)
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
