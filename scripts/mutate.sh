#!/usr/bin/env bash
# Plants the faults listed under tests/mutants/ one at a time and says which of them the tests
# let through. For each fault: the file's original text is replaced, the game and the tests are
# built (incrementally, in their own build folder), the content check and every test suite but
# the soaks run, and the file is put back. A fault no check fails on is a "survivor": some
# behaviour a player would notice is not tested. A developer's tool, not a gate: CI does not run
# it and it counts no tests.
#
# Usage: scripts/mutate.sh [options] [PATTERN...]
#   PATTERN       run only the faults whose name matches (shell patterns: "run/*",
#                 "*push-window*"); a name is AREA/NAME, AREA the file under tests/mutants/
#   --list        list the faults and whether each still applies; build and run nothing
#   --build DIR   the build folder (default build-mutate)
#   --no-baseline skip the first pass over the unchanged tree (it must pass, or every fault
#                 would look caught)
#   --every-test  run every suite to its end for each fault and name every test that fails
#                 (slower; without it the run of a fault stops at its first failing test)
#   -h, --help    this text
# Exit status: 0 when every fault ran was caught; 1 when one survived, no longer applies
# ("stale") or does not build; 2 for a bad option or a malformed fault file.
#
# The fault files (tests/mutants/*.mutants): "#" lines before the first fault are the file's
# own comments. A fault is
#   == NAME
#   # what a player would see (one or more lines)
#   file: path/from/the/repo/root
#   after: a text found once in the file (optional: the snippet is the first one after it)
#   - the original text, exactly (a snippet found once in the file; several "-" lines are
#   - consecutive lines of it, a bare "-" an empty line)
#   + its replacement (the same way; no "+" line deletes the snippet)
# The snippet is searched as text, not by line number, so a fault still applies after the code
# around it moves. One that is no longer found (or found twice, or its "after" text is not found
# once) is reported "stale": mend its text to the code as it is now.
set -uo pipefail
shopt -u patsub_replacement 2>/dev/null  # an "&" in a replacement is an "&"
cd "$(dirname "$0")/.."

BUILD=build-mutate
BASELINE=1
LIST=0
STOP=--stop-on-failure
SHOWN=3
PATTERNS=()
usage() { sed -n '/^# Usage/,/^# Exit status/p' "$0" | sed 's/^# \{0,1\}//' | sed '$d'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --list) LIST=1 ;;
    --build) [ $# -ge 2 ] || { echo "mutate.sh: --build needs a folder" >&2; exit 2; }; BUILD=$2; shift ;;
    --no-baseline) BASELINE=0 ;;
    --every-test) STOP="" SHOWN=1000 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "mutate.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) PATTERNS+=("$1") ;;
  esac
  shift
done
# The soaks are left out: they take minutes between them, and a fault should be caught by a test
# that names the behaviour it breaks.
SOAKS='(^|/)Soak\.'
JOBS=${JOBS:-8}    # the machine is shared: at most eight jobs (JOBS=N for fewer), for the build and for the tests
TEST_TIMEOUT=120  # a fault that hangs a test is caught by the timeout (the slowest takes 15 s)

# ---- reading the fault files ------------------------------------------------------------------

NAMES=() FILES=() AFTERS=() ORIGS=() REPLS=() NOTES=() WHERE=()
parse_error() { echo "mutate.sh: $1:$2: $3" >&2; exit 2; }

# Adds the fault read so far (P_* below) to the lists.
P_NAME="" P_FILE="" P_AFTER="" P_ORIG="" P_REPL="" P_NOTE="" P_HAVE_ORIG=0 P_HAVE_REPL=0 P_LINE=0 P_SRC=""
add_fault() {
  [ -n "$P_NAME" ] || return 0
  [ -n "$P_FILE" ] || parse_error "$P_SRC" "$P_LINE" "fault $P_NAME names no file"
  [ "$P_HAVE_ORIG" = 1 ] || parse_error "$P_SRC" "$P_LINE" "fault $P_NAME has no original text (\"- \" lines)"
  [ -n "$P_NOTE" ] || parse_error "$P_SRC" "$P_LINE" "fault $P_NAME does not say what a player would see (\"# \" lines)"
  local n
  for n in "${NAMES[@]}"; do
    [ "$n" != "$P_NAME" ] || parse_error "$P_SRC" "$P_LINE" "fault $P_NAME is listed twice"
  done
  NAMES+=("$P_NAME") FILES+=("$P_FILE") AFTERS+=("$P_AFTER") ORIGS+=("$P_ORIG") REPLS+=("$P_REPL")
  NOTES+=("$P_NOTE") WHERE+=("$P_SRC:$P_LINE")
}

read_faults() {
  local f n line t
  shopt -s nullglob
  local list=(tests/mutants/*.mutants)
  shopt -u nullglob
  [ ${#list[@]} -gt 0 ] || { echo "mutate.sh: no fault files in tests/mutants/" >&2; exit 2; }
  for f in "${list[@]}"; do
    n=0 P_NAME="" P_SRC=$f
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      case "$line" in
        "== "*)
          add_fault
          P_NAME=$(basename "$f" .mutants)/${line#== } P_FILE="" P_AFTER="" P_ORIG="" P_REPL="" P_NOTE=""
          P_HAVE_ORIG=0 P_HAVE_REPL=0 P_LINE=$n
          [[ ${line#== } =~ ^[A-Za-z0-9._-]+$ ]] ||
            parse_error "$f" "$n" "a fault's name is letters, digits, '.', '_' and '-': \"${line#== }\""
          ;;
        "#"*) [ -z "$P_NAME" ] || { t=${line#\#}; P_NOTE+="${P_NOTE:+ }${t# }"; } ;;
        "") ;;
        "file: "*) [ -n "$P_NAME" ] || parse_error "$f" "$n" "text before the first \"== NAME\" line"; P_FILE=${line#file: } ;;
        "after: "*) [ -n "$P_NAME" ] || parse_error "$f" "$n" "text before the first \"== NAME\" line"; P_AFTER=${line#after: } ;;
        "-"|"- "*)
          [ -n "$P_NAME" ] || parse_error "$f" "$n" "text before the first \"== NAME\" line"
          [ "$P_HAVE_REPL" = 0 ] || parse_error "$f" "$n" "an original line after the replacement"
          t=${line#-}; t=${t# }
          if [ "$P_HAVE_ORIG" = 1 ]; then P_ORIG+=$'\n'"$t"; else P_ORIG=$t P_HAVE_ORIG=1; fi ;;
        "+"|"+ "*)
          [ -n "$P_NAME" ] || parse_error "$f" "$n" "text before the first \"== NAME\" line"
          t=${line#+}; t=${t# }
          if [ "$P_HAVE_REPL" = 1 ]; then P_REPL+=$'\n'"$t"; else P_REPL=$t P_HAVE_REPL=1; fi ;;
        *) parse_error "$f" "$n" "not a fault line: \"$line\"" ;;
      esac
    done < "$f"
    add_fault
    P_NAME=""
  done
}

# How many times the literal text $2 is found in $1.
occurrences() {
  local rest=$1 count=0
  while [[ $rest == *"$2"* ]]; do
    count=$((count + 1))
    rest=${rest#*"$2"}
  done
  echo $count
}

# The whole file, trailing newlines included, into the variable named $2.
slurp() { IFS= read -r -d '' "$2" < "$1"; true; }

# "" when fault $1 applies; else why not.
staleness() {
  local i=$1 content count
  [ -f "${FILES[$i]}" ] || { echo "its file ${FILES[$i]} is gone"; return; }
  slurp "${FILES[$i]}" content
  if [ -n "${AFTERS[$i]}" ]; then
    count=$(occurrences "$content" "${AFTERS[$i]}")
    [ "$count" = 1 ] || { echo "its \"after\" text is found $count times in ${FILES[$i]}"; return; }
    content=${content#*"${AFTERS[$i]}"}
    [[ $content == *"${ORIGS[$i]}"* ]] || echo "its original text is not found after its \"after\" text in ${FILES[$i]}"
    return
  fi
  count=$(occurrences "$content" "${ORIGS[$i]}")
  [ "$count" = 1 ] || echo "its original text is found $count times in ${FILES[$i]}"
}

# The file's text with fault $1 planted (the first snippet after the "after" text, if any).
planted_text() {
  local i=$1 content head=""
  slurp "${FILES[$i]}" content
  if [ -n "${AFTERS[$i]}" ]; then
    head=${content%%"${AFTERS[$i]}"*}${AFTERS[$i]}
    content=${content#*"${AFTERS[$i]}"}
  fi
  printf '%s%s' "$head" "${content/"${ORIGS[$i]}"/"${REPLS[$i]}"}"
}

selected() {
  [ ${#PATTERNS[@]} -eq 0 ] && return 0
  local p
  for p in "${PATTERNS[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $p ]] && return 0
  done
  return 1
}

read_faults
CHOSEN=()
for i in "${!NAMES[@]}"; do selected "${NAMES[$i]}" && CHOSEN+=("$i"); done
[ ${#CHOSEN[@]} -gt 0 ] || { echo "mutate.sh: no fault matches ${PATTERNS[*]}" >&2; exit 2; }

if [ "$LIST" = 1 ]; then
  for i in "${CHOSEN[@]}"; do
    why=$(staleness "$i")
    status=ok
    [ -z "$why" ] || status=stale
    printf '%-8s %s\n         %s\n' "$status" "${NAMES[$i]}" "${why:-${NOTES[$i]}}"
  done
  exit 0
fi

# ---- planting and putting back ----------------------------------------------------------------

mkdir -p "$BUILD"
exec 9> "$BUILD/mutate.lock"
flock -n 9 || { echo "mutate.sh: another run is using $BUILD" >&2; exit 2; }
SAVED=$BUILD/mutate-saved   # the original of the file being mutated, and the mutant's own text
LOGS=$BUILD/mutate-logs
mkdir -p "$LOGS"

# Puts the planted file back, but only over the mutant's own text: a file edited meanwhile is
# left as it is, with a word where its original is.
put_back() {
  [ -f "$SAVED/path" ] || return 0
  local path now planted
  path=$(cat "$SAVED/path")
  slurp "$path" now
  slurp "$SAVED/planted" planted
  if [ "$now" == "$planted" ]; then
    cp "$SAVED/original" "$path"   # a fresh time stamp: the next build compiles the original again
  else
    echo "mutate.sh: $path changed while a fault was planted in it; its original is in $SAVED/original" >&2
    return 1
  fi
  rm -f "$SAVED/path" "$SAVED/planted" "$SAVED/original"
}
trap 'put_back' EXIT
trap 'echo; echo "mutate.sh: interrupted"; exit 130' INT
trap 'exit 143' TERM
if [ -f "$SAVED/path" ]; then
  echo "mutate.sh: an earlier run was killed with a fault planted in $(cat "$SAVED/path"); putting it back"
  put_back || exit 1
fi
mkdir -p "$SAVED"

plant() {
  local i=$1
  cp "${FILES[$i]}" "$SAVED/original"
  planted_text "$i" > "$SAVED/planted"
  printf '%s' "${FILES[$i]}" > "$SAVED/path"
  cp "$SAVED/planted" "${FILES[$i]}"
}

# ---- building and checking --------------------------------------------------------------------

configure() {
  [ -f "$BUILD/build.ninja" ] && return 0
  echo "configuring $BUILD"
  # No benchmarks: they test nothing and only add links.
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    > "$LOGS/configure.log" 2>&1 || { cat "$LOGS/configure.log"; echo "mutate.sh: cmake failed" >&2; exit 1; }
}
build() { cmake --build "$BUILD" -j"$JOBS" > "$1" 2>&1; }

# Ninja and ctest take Ctrl-C themselves and exit as if they had failed, so the shell's own trap
# may not run: their logs say so, and the run stops there rather than count the fault as caught.
stop_if_interrupted() {
  if grep -qs -e 'interrupted by user' -e '(INTERRUPT)' -e '\*\*\*Interrupt' "$@"; then
    echo
    echo "mutate.sh: interrupted"
    exit 130
  fi
}

# Runs the content check and the suites; prints what failed (nothing when everything passed).
check() {
  local log=$1
  if ! "$BUILD/zundo" --check-content --content content > "$log.content" 2>&1; then
    echo "the content check: $(head -1 "$log.content")"
    return
  fi
  (cd "$BUILD" && ctest -j"$JOBS" --timeout "$TEST_TIMEOUT" $STOP -E "$SOAKS" --output-on-failure) \
    > "$log" 2>&1 && return
  local failed
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 (\2)/p' "$log" | head -"$SHOWN" | paste -sd, - | sed 's/,/, /g')
  echo "${failed:-ctest failed (see $log)}"
}

seconds() { date +%s; }
T0=$(seconds)
configure
if [ "$BASELINE" = 1 ]; then
  echo "baseline: building and checking the unchanged tree"
  rm -f "$LOGS"/baseline*
  build "$LOGS/baseline-build.log" || { stop_if_interrupted "$LOGS/baseline-build.log"; tail -20 "$LOGS/baseline-build.log"; echo "mutate.sh: the tree does not build" >&2; exit 1; }
  why=$(check "$LOGS/baseline.log")
  stop_if_interrupted "$LOGS/baseline.log"
  [ -z "$why" ] || { echo "mutate.sh: the unchanged tree fails: $why" >&2; exit 1; }
fi

CAUGHT=() SURVIVED=() STALE=() BROKEN=()
k=0
for i in "${CHOSEN[@]}"; do
  k=$((k + 1))
  name=${NAMES[$i]}
  tag="[$k/${#CHOSEN[@]}]"
  why=$(staleness "$i")
  if [ -n "$why" ]; then
    echo "$tag STALE     $name: $why (${WHERE[$i]})"
    STALE+=("$i")
    continue
  fi
  t=$(seconds)
  log="$LOGS/${name//\//_}.log"
  rm -f "$log" "$log.build" "$log.content"
  plant "$i"
  if ! build "$log.build"; then
    stop_if_interrupted "$log.build"
    put_back || exit 1
    echo "$tag NO BUILD  $name (see $log.build)"
    BROKEN+=("$i")
    continue
  fi
  by=$(check "$log")
  stop_if_interrupted "$log"
  put_back || exit 1
  if [ -n "$by" ]; then
    echo "$tag caught    $name  $(( $(seconds) - t ))s, by $by"
    CAUGHT+=("$i")
  else
    echo "$tag SURVIVED  $name  $(( $(seconds) - t ))s"
    SURVIVED+=("$i")
  fi
done

echo
echo "${#CHOSEN[@]} faults in $(( $(seconds) - T0 ))s: ${#CAUGHT[@]} caught, ${#SURVIVED[@]} survived, ${#STALE[@]} stale, ${#BROKEN[@]} do not build"
for i in "${SURVIVED[@]}"; do
  printf 'survivor %s (%s)\n  %s\n' "${NAMES[$i]}" "${WHERE[$i]}" "${NOTES[$i]}"
done
for i in "${STALE[@]}" "${BROKEN[@]}"; do
  printf 'mend     %s (%s)\n' "${NAMES[$i]}" "${WHERE[$i]}"
done
[ ${#SURVIVED[@]} -eq 0 ] && [ ${#STALE[@]} -eq 0 ] && [ ${#BROKEN[@]} -eq 0 ]
