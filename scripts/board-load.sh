#!/usr/bin/env bash
# The climb board's load test on loopback (bench/board/load.py): RUNS real climbs recorded by the
# game (short ones: a thumb that taps now and then, distinct seeds, at 1/30 s frames), sent by
# CLIENTS concurrent clients to three zundo-board processes on a throwaway PostgreSQL cluster,
# one SIGKILLed half-way; then the same on SQLite with one process. Fails if any accepted run is
# lost, undecided or decided more than once; prints the figures docs/board.md quotes.
# Usage: scripts/board-load.sh [build-dir]      (RUNS=1000 CLIENTS=50 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${RUNS:-1000}
CLIENTS=${CLIENTS:-50}
scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target zundo zundo-board

WORK=$(mktemp -d /tmp/zundo-board-load-XXXXXX)
. scripts/pg-throwaway.sh
cleanup() { pg_throwaway_stop; rm -rf "$WORK"; }
trap cleanup EXIT

# The climbs: two sessions of back-to-back climbs (PLAY AGAIN by the Enter key), each climb from
# a seed of its own.
python3 -c "
for f in range(20, 10**6, 17): print(f, 'key enter' if f % 2 else 'tap')" > "$WORK/thumb.txt"
per=$(( (RUNS + 1) / 2 ))
for half in 1 2; do
  mkdir -p "$WORK/climbs$half"
  echo '{"version": 1, "int": {"hasPlayed": 1, "tutorialDone": 1}, "float": {}}' > "$WORK/progress$half.json"
  "$BUILD/zundo" --content content --headless --scene GamePlay --seed $((1000 + half)) --frame-dt 0.033333333 \
    --frames $((per * 300)) --input "$WORK/thumb.txt" --save "$WORK/progress$half.json" --climbs "$WORK/climbs$half" &
done
wait
echo "board load: $(ls "$WORK"/climbs1 "$WORK"/climbs2 | grep -c climb-) climbs recorded"
CLIMBS=("$WORK/climbs1" "$WORK/climbs2")

pg_throwaway_start
python3 bench/board/load.py --board "$BUILD/zundo-board" --db "$PG_URL" --servers 3 --workers 2 \
  --climbs "${CLIMBS[@]}" --clients "$CLIENTS" --runs "$RUNS" --content content --kill --label postgresql --logs "$WORK"
# Exactly once, none lost: one result written per run, every accepted id stored.
psql -X -A -t -q "$PG_URL" -c "SELECT COUNT(*), COUNT(*) FILTER (WHERE status = 'verified'), MAX(verify_count), MIN(verify_count) FROM runs" |
  awk -F'|' -v n="$RUNS" '{ printf "  database: %d runs, %d verified, results per run %d to %d\n", $1, $2, $4, $3;
                            if ($1 != n || $2 != n || $3 != 1 || $4 != 1) { print "  FAULT: not every run decided exactly once"; exit 1 } }'
python3 - "$WORK/accepted-postgresql.json" "$PG_URL" <<'PY'
import json, subprocess, sys
ids = set(json.load(open(sys.argv[1]))["accepted"])
stored = set(subprocess.run(["psql", "-X", "-A", "-t", "-q", sys.argv[2], "-c", "SELECT id FROM runs"],
                            capture_output=True, text=True, check=True).stdout.split())
lost = ids - stored
print(f"  every accepted run stored: {not lost}")
sys.exit(1 if lost else 0)
PY
pg_throwaway_stop

python3 bench/board/load.py --board "$BUILD/zundo-board" --db "sqlite:$WORK/board.db" --servers 1 --workers 2 \
  --climbs "${CLIMBS[@]}" --clients "$CLIENTS" --runs "$RUNS" --content content --label sqlite --logs "$WORK"
python3 - "$WORK/board.db" "$RUNS" <<'PY'
import sqlite3, sys
n, v, hi, lo = sqlite3.connect(sys.argv[1]).execute(
    "SELECT COUNT(*), SUM(status = 'verified'), MAX(verify_count), MIN(verify_count) FROM runs").fetchone()
print(f"  database: {n} runs, {v} verified, results per run {lo} to {hi}")
sys.exit(0 if n == v == int(sys.argv[2]) and hi == lo == 1 else 1)
PY
