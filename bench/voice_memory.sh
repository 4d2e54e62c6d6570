#!/usr/bin/env bash
# The memory a sounding note takes: the 1,000-note score's instrument (an
# oscillator times an envelope, see cases/score.sh) played by N notes that
# all start at 0, rendered for 10 ms, for growing N. Prints the peak
# resident size of each run and the bytes per voice between the last two
# runs (the instrument copies and their bookkeeping; the score's notes are
# in it too). Nothing is asserted; the figures go in the README.
#
#   bench/voice_memory.sh [BUILD]     (default build-release, built first)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
BUILD=${1:-$PWD/build-release}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ -z "${1:-}" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target zun-render >/dev/null
fi
RENDER=$BUILD/cli/zun-render

printf "%-10s %14s %16s\n" "voices" "peak RSS MB" "bytes per voice"
prev_n=0 prev_kb=0
for n in 1000 10000 100000; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "i1 0 1 0.00001 %d\n", 220 + (i * 37) % 660 }' > "$WORK/all.sco"
  printf '%s\r\n' \
    'MODS 5' \
    'MOD mOut1 out (430 120 462 152)' \
    'IN mCscore2 -> sig' \
    'OUTPUT 0.01 44100 2 0 0 all.wav' \
    'MOD mCscore2 cscore (320 120 352 152)' \
    'IN mAmp3 -> i1' \
    "CSCO $WORK/all.sco 0 0" \
    'MOD mAmp3 amp (200 120 232 152)' \
    'IN mOsc4 -> sig' \
    'IN mEnv5 -> ctl' \
    'AMPS p4 * ctl' \
    'AMPO 0' \
    'MOD mOsc4 osc (80 60 112 92)' \
    'OSCI 0' \
    'OSCF p5' \
    'OSCA 1' \
    'OSCP 0' \
    'MOD mEnv5 env (80 180 112 212)' \
    'ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1' \
    'ADSRD p3' > "$WORK/all.zun"
  kb=$(/usr/bin/time -f %M "$RENDER" "$WORK/all.zun" -o "$WORK/all.wav" --quiet 2>&1 >/dev/null | tail -1)
  per=""
  [ "$prev_n" -gt 0 ] && per=$(( (kb - prev_kb) * 1024 / (n - prev_n) ))
  printf "%-10s %14s %16s\n" "$n" "$(echo "scale=1; $kb / 1024" | bc -l)" "$per"
  prev_n=$n prev_kb=$kb
done
