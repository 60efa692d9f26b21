#!/usr/bin/env bash
# What one more falling rock costs a frame, at about 10 rocks and at about 150, in the game
# (bench/bench_rocks.cpp: the recorded climb with K times the rocks, K = 1 ... 128) and in a Godot 3
# peer (bench/godot/rocks.gd: the same kind of scene, ROCKS rigid bodies), where godot3-server is
# installed (Debian's godot3-server). The cost of a rock is the slope of CPU time per frame over
# the rocks falling, between two neighbouring sizes: K 4 -> 8 (about 8 -> 17 rocks) and K 64 -> 128
# (about 135 -> 270). The game's time is Google Benchmark's CPU time of its frames; Godot's is
# the process's user + system time for FRAMES frames less that of a start (one core each, with
# taskset). With --instructions the game's slopes are also counted with callgrind (instructions
# inside Engine::runFrame; slow: a few minutes).
#
#   bench/rock-cost.sh [--instructions] [BENCH_BINARY]      (default build/zundo_bench)
set -euo pipefail
cd "$(dirname "$0")/.."
instructions=0
if [[ ${1:-} == --instructions ]]; then
  instructions=1
  shift
fi
bench=$(realpath "${1:-build/zundo_bench}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")

"${pin[@]}" "$bench" --benchmark_filter='BM_RockLanes/' --benchmark_format=json >"$work/game.json" 2>/dev/null
if ((instructions)); then
  for k in 4 8 64 128; do
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.$k" --toggle-collect='eng::Engine::runFrame(float)' \
      "$bench" --benchmark_filter="BM_RockLanes/$k/" >/dev/null 2>"$work/cg.$k.log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/cg.$k.log" >"$work/ir.$k"
  done
fi

godot=""
if command -v godot3-server >/dev/null; then
  frames=20000
  cpu() {  # ROCKS FRAMES: user + system seconds
    /usr/bin/time -f '%U %S' -o "$work/t" "${pin[@]}" godot3-server --path bench/godot --fixed-fps 60 -s rocks.gd "$1" "$2" \
      >/dev/null 2>&1 </dev/null
    awk '{ print $1 + $2 }' "$work/t"
  }
  for n in 8 17 135 270; do
    echo "$n $(cpu "$n" 1) $(cpu "$n" "$frames")" >>"$work/godot.txt"
  done
  godot="$work/godot.txt"
fi

python3 - "$work/game.json" "$instructions" "$work" "$godot" <<'EOF'
import json, sys, os
game, instr, work, godot = sys.argv[1], sys.argv[2] == "1", sys.argv[3], sys.argv[4]
runs = {}
for b in json.load(open(game))["benchmarks"]:
    k = int(b["name"].split("/")[1])
    runs[k] = (b["rocks"], b["cpu_time"])  # microseconds a frame
def slope(a, b):
    (ra, ta), (rb, tb) = runs[a], runs[b]
    return (tb - ta) / (rb - ra)
print("%-8s %10s %14s" % ("K", "rocks", "us a frame"))
for k in sorted(runs):
    print("%-8d %10.1f %14.2f" % (k, runs[k][0], runs[k][1]))
lo, hi = slope(4, 8), slope(64, 128)
print()
print("cost of one more rock (us a frame)   at ~10 rocks   at ~150 rocks   150 / 10")
print("%-36s %14.3f %15.3f %10.2f" % ("zundo", lo, hi, hi / lo))
if instr:
    frames = 21200  # the bench's warm-up and its timed frames
    ir = {k: int(open(os.path.join(work, "ir.%d" % k)).read()) / frames for k in (4, 8, 64, 128)}
    ilo = (ir[8] - ir[4]) / (runs[8][0] - runs[4][0])
    ihi = (ir[128] - ir[64]) / (runs[128][0] - runs[64][0])
    print("%-36s %14.0f %15.0f %10.2f" % ("zundo (instructions)", ilo, ihi, ihi / ilo))
if godot:
    g = {}
    for line in open(godot):
        n, start, run = line.split()
        g[int(n)] = (float(run) - float(start)) / 20000 * 1e6
    glo = (g[17] - g[8]) / 9
    ghi = (g[270] - g[135]) / 135
    print("%-36s %14.3f %15.3f %10.2f" % ("godot 3 (peer)", glo, ghi, ghi / glo))
    print("%-36s %14.2f %15.2f" % ("zundo / godot", lo / glo, hi / ghi))
EOF
