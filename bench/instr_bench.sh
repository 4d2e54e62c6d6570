#!/usr/bin/env bash
# Counts the instructions of every case of bench/cases/ under callgrind,
# whole process, 60 seconds of sound at 44100 samples per second: Zun's
# zun-render (Release) beside Csound at ksmps = 32 and ksmps = 1. Prints the
# counts in millions, Zun's per output sample and Zun's count as a fraction
# of each of Csound's. Instruction counts hold still on a shared machine,
# unlike times. Under callgrind a run takes some fifty times as long, so:
#
#   bench/instr_bench.sh                          (every case)
#   ZUN_CASES="sine fm mix-50" bench/instr_bench.sh
#   ZUN_KSMPS=32 bench/instr_bench.sh             (Csound at ksmps 32 only)
#   ZUN_BEFORE=/tmp/zun-render-base bench/instr_bench.sh   (a column for an older build)
#
# Needs valgrind; Csound comes from the Debian package `csound`.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-release
SECONDS_OF_SOUND=60
RATE=44100
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
KSMPS=${ZUN_KSMPS:-32 1}
BEFORE=${ZUN_BEFORE:-}

command -v valgrind >/dev/null 2>&1 || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
. bench/case_list.sh
install_csound

build_release_render

# count COMMAND...: the instructions callgrind counts for the whole process.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$WORK/cg.out" "$@" >/dev/null 2>"$WORK/cg.log" || true
  grep -o 'Collected : [0-9]*' "$WORK/cg.log" | awk '{ print $3 }'
}
millions() { echo "scale=0; $1 / 1000000" | bc -l; }

samples=$((SECONDS_OF_SOUND * RATE))
printf "%-14s %10s %10s %8s" "case (M instr)" "before" "zun" "per smp"
for k in $KSMPS; do printf " %10s %9s" "csound k=$k" "zun/k=$k"; done
printf "\n"
for i in "${!NAMES[@]}"; do
  name=${NAMES[$i]}
  case_wanted "$name" || continue
  zun_args=("${PATCHES[$i]}" -o "$WORK/$name.wav" --duration $SECONDS_OF_SOUND --rate $RATE --quiet)
  before="-"
  [ -n "$BEFORE" ] && before=$(millions "$(count "$BEFORE" "${zun_args[@]}")")
  zun=$(count "$RENDER" "${zun_args[@]}")
  printf "%-14s %10s %10s %8s" "$name" "$before" "$(millions "$zun")" "$(echo "scale=1; $zun / $samples" | bc -l)"
  for k in $KSMPS; do
    write_csd "$i" "$k" "$WORK/$name-$k.csd"
    cs=$(count csound "$WORK/$name-$k.csd")
    printf " %10s %9s" "$(millions "$cs")" "$(echo "scale=2; $zun / $cs" | bc -l)"
  done
  printf "\n"
done
