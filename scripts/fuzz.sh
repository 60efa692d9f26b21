#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (ASan + UBSan) and runs each for a bounded
# time. A crash, an abort, a broken invariant, a leak or a hang fails the run; what it found is
# left in BUILD/artifacts/ — copy it to fuzz/regressions/TARGET/ so tests/fuzz replays it.
# Usage: scripts/fuzz.sh [build-dir] [target...]     (FUZZ_SECONDS per target, default 60;
#        FUZZ_JOBS targets at a time, default one a core)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-fuzz}; shift || true
TARGETS=("$@"); [ ${#TARGETS[@]} -gt 0 ] || TARGETS=(save input content art submission)
SECONDS_EACH=${FUZZ_SECONDS:-60}

# clang and its runtime (libFuzzer, sanitizers) from Debian.
. scripts/apt-ensure.sh
ensure_packages clang-14 libclang-rt-14-dev

CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNDO_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# Seed corpora: the committed seeds and found inputs, plus the game's own files.
seed() {  # seed TARGET: fills $BUILD/corpus-TARGET (the fuzzer adds what it finds there)
  local t=$1 dir="$BUILD/corpus-$1"
  mkdir -p "$dir"
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
    [ -d "$d" ] && find "$d" -type f -exec cp {} "$dir/" \;
  done
  case $t in
    content)  # first byte: 0 scene, 1 template, 2 anim, 3 sound
      local k=0
      for sub in scenes templates anims sound; do
        for f in content/$sub/*.json; do
          { printf "%d" "$k"; cat "$f"; } > "$dir/$sub-$(basename "$f")"
        done
        k=$((k + 1))
      done ;;
    art)
      cp content/art/*.svg tests/engine/data/art/*.svg "$dir/" ;;
    save)
      cp tests/engine/data/build.json "$dir/not-a-save.json" ;;
    submission)  # a real climb's recording as a body
      python3 - "$dir/climb.json" <<'PY'
import json, sys
rec = open("fuzz/corpus/submission/climb.txt").read()
json.dump({"name": "Ada", "height": 229, "recording": rec}, open(sys.argv[1], "w"))
PY
      ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
mkdir -p "$BUILD/artifacts"
# Targets run side by side, one a core (FUZZ_JOBS to change), each for its own time.
JOBS=${FUZZ_JOBS:-$(nproc)}
fuzz_one() {  # fuzz_one TARGET: runs it, then prints its result; fails when it found something
  local t=$1
  if ! "$BUILD/fuzz/fuzz_$t" "$BUILD/corpus-$t" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=2560 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$BUILD/artifacts/$t-" >"$BUILD/fuzz_$t.log" 2>&1; then
    echo "fuzz_$t FAILED; the log is $BUILD/fuzz_$t.log, the input in $BUILD/artifacts/:"
    grep -E "ERROR|check failed|SUMMARY|Test unit written" "$BUILD/fuzz_$t.log" | head -8 || true
    return 1
  fi
  echo "fuzz_$t: $(grep -E "stat::number_of_executed_units" "$BUILD/fuzz_$t.log" | tail -1)"
  grep -E "cov:" "$BUILD/fuzz_$t.log" | tail -1 || true
}
status=0
pids=()
for t in "${TARGETS[@]}"; do
  seed "$t"
  echo "fuzz_$t: ${SECONDS_EACH}s"
  fuzz_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
