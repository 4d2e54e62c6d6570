#!/usr/bin/env bash
# Renders every case of bench/cases/ for 60 seconds at 44100 samples per
# second with zun-render and the same sounds with Csound, and prints the
# whole-process CPU seconds (user and system) of each, best of three, and
# Zun's time as a fraction of Csound's, computing every sample (ksmps = 1)
# and in blocks of 32 (ksmps = 32). bench/instr_bench.sh counts their
# instructions instead. Then the log flood: the sine patch with a link from
# a module it lacks, which reports "Missing Input" on every sample, with its
# log on, beside the same patch without that link. Nothing is asserted; the
# figures go in bench/README.md.
#
#   bench/render_bench.sh            (builds a Release zun-render first)
#   bench/render_bench.sh flood      (the log flood only; no Csound needed)
#
# Csound comes from the Debian package `csound`; it is installed when missing.
set -euo pipefail
# The cases are read in byte order of their file names (score_large.sh uses
# what score.sh sets), and bc and printf write decimal points.
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-release
SECONDS_OF_SOUND=60
RATE=44100
ONLY=${1:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

. bench/case_list.sh
[ "$ONLY" != flood ] && install_csound

build_release_render
# ZUN_BEFORE=PATH adds a column for another zun-render (an older build), so
# before and after are timed in one sitting; ZUN_CASES="a b" times only the
# cases named.
BEFORE=${ZUN_BEFORE:-}

. bench/timing.sh
speed() { echo "scale=1; $SECONDS_OF_SOUND / $1" | bc -l; }

declare -A ZUN_SPEED=()
[ "$ONLY" = flood ] && NAMES=()
[ ${#NAMES[@]} -gt 0 ] && printf "%-14s %9s %9s %11s %12s %9s %9s\n" "case (s)" "before" "zun" "csound k=1" "csound k=32" "zun/k=1" "zun/k=32"
for i in "${!NAMES[@]}"; do
  name=${NAMES[$i]}
  case_wanted "$name" || continue
  for k in 1 32; do write_csd "$i" $k "$WORK/$name-$k.csd"; done
  # The renderers take turns in each of the three rounds, so a machine
  # shared with others slows them alike; each keeps its best time.
  zun_args=("${PATCHES[$i]}" -o "$WORK/$name.wav" --duration $SECONDS_OF_SOUND --rate $RATE --quiet)
  tb="" tz="" t1="" t32=""
  for _ in 1 2 3; do
    [ -n "$BEFORE" ] && tb=$(lesser "$tb" "$(cpu_once "$BEFORE" "${zun_args[@]}")")
    tz=$(lesser "$tz" "$(cpu_once "$RENDER" "${zun_args[@]}")")
    t1=$(lesser "$t1" "$(cpu_once csound "$WORK/$name-1.csd")")
    t32=$(lesser "$t32" "$(cpu_once csound "$WORK/$name-32.csd")")
  done
  [ -z "$tb" ] && tb="-"
  row=("$tz" "$t1" "$t32")
  r1=$(echo "scale=2; ${row[0]} / ${row[1]}" | bc -l)
  r32=$(echo "scale=2; ${row[0]} / ${row[2]}" | bc -l)
  [ "$tb" != "-" ] && tb=$(printf "%.2f" "$tb")
  printf "%-14s %9s %9.2f %11.2f %12.2f %9s %9s\n" "$name" "$tb" "${row[0]}" "${row[1]}" "${row[2]}" "$r1" "$r32"
  ZUN_SPEED[$name]=$(speed "$tz")
done
for pair in "${COMPARE[@]}"; do
  set -- $pair
  [ -n "${ZUN_SPEED[$1]:-}" ] && [ -n "${ZUN_SPEED[$2]:-}" ] &&
    printf "%s takes %s times as long as %s\n" "$1" "$(echo "scale=2; ${ZUN_SPEED[$2]} / ${ZUN_SPEED[$1]}" | bc -l)" "$2"
done

# The log flood: the sine patch with one more link into its Output module,
# from a module the patch lacks, so every sample logs "Missing Input". The
# log is on (stderr goes to /dev/null, or to a file to count its lines);
# whole-process wall-clock time, best of three, as above.
tr -d '\r' < "$ROOT/examples/sine.zun" > "$WORK/clean.txt"
sed 's/$/\r/' "$WORK/clean.txt" > "$WORK/clean.zun"
sed '/^MOD mOut1 /a IN mGone9 -> sig' "$WORK/clean.txt" | sed 's/$/\r/' > "$WORK/flood.zun"
printf "\n%-24s %8s %12s %12s %8s %10s\n" "log flood at 22050/s" "seconds" "clean x RT" "flood x RT" "ratio" "log lines"
for dur in 1 60; do
  row=()
  for p in clean flood; do
    t=$(best_of_three "$RENDER" "$WORK/$p.zun" -o "$WORK/$p.wav" --duration $dur --rate 22050)
    row+=("$(echo "scale=1; $dur / $t" | bc -l)")
  done
  "$RENDER" "$WORK/flood.zun" -o "$WORK/flood.wav" --duration $dur --rate 22050 >/dev/null 2>"$WORK/flood.log"
  lines=$(wc -l < "$WORK/flood.log")
  ratio=$(echo "scale=2; ${row[1]} / ${row[0]}" | bc -l)
  printf "%-24s %8s %12s %12s %8s %10s\n" "missing source" "$dur" "${row[0]}" "${row[1]}" "$ratio" "$lines"
done
