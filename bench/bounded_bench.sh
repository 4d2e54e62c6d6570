#!/usr/bin/env bash
# Bounded runs: how soon zun-render stops after SIGINT while a run starts
# (a Random Score making 5,000,000 notes) and while each sample is costly
# (1,000,000 voices sounding at once), and what the delay whose length
# grows a thousand seconds per second costs for one second of sound (CPU
# seconds, peak memory). Nothing is asserted; the figures go in the README.
#
#   bench/bounded_bench.sh [BUILD]   (default: build-release, Release)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-$ROOT/build-release}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ "$BUILD" = "$ROOT/build-release" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target zun-render >/dev/null
fi
RENDER=$BUILD/cli/zun-render

# A Random Score of N notes at time 0, each a second long, playing one
# oscillator.
notes() {
  printf 'MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nIN mRscore2 -> sig\r\nOUTPUT %s 22050 2 0 0 out.wav\r\n' "$2"
  printf 'MOD mRscore2 rscore (320 120 352 152)\r\nIN mOsc3 -> i1\r\nRSCO 3\r\nRSCON %s\r\nRSCO1 1\r\nRSCO2 0\r\nRSCO3 %s\r\n' "$1" "$2"
  printf 'MOD mOsc3 osc (80 72 112 104)\r\nOSCI 0\r\nOSCF 220\r\nOSCA 0.000001\r\nOSCP 0\r\n'
}
notes 5000000 1000 > "$WORK/start.zun"
notes 1000000 1000 > "$WORK/heavy.zun"

# Starts a render, waits until `ready` holds, sends SIGINT and prints how
# long the process took to end, and its exit status.
stop_after() {
  local name=$1 ready=$2
  (cd "$WORK" && exec "$RENDER" "$name.zun" --quiet) 2>"$WORK/$name.log" &
  local pid=$!
  for _ in $(seq 1 6000); do
    if eval "$ready"; then break; fi
    sleep 0.01
  done
  local t0; t0=$(date +%s.%N)
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  local t1; t1=$(date +%s.%N)
  printf '%-44s %6.3f s after SIGINT, exit %d\n' "$3" "$(echo "$t1 - $t0" | bc)" "$status"
}

stop_after start 'sleep 1; true' "5,000,000 notes being made"
stop_after heavy '[ -s "$WORK/out.wav" ] && [ "$(stat -c %s "$WORK/out.wav")" -gt 1000 ]' "1,000,000 voices sounding"

printf 'MODS 3\r\nMOD mOut1 out (430 120 462 152)\r\nIN mDelay2 -> sig\r\nOUTPUT 1 44100 2 0 0 delay.wav\r\n' > "$WORK/delay.zun"
printf 'MOD mDelay2 delay (320 120 352 152)\r\nIN mExp3 -> sig\r\nDELF 1\r\nDELd t*1000\r\nDELa0 1.0\r\nDELa1 0.5\r\n' >> "$WORK/delay.zun"
printf 'MOD mExp3 exp (200 120 232 152)\r\nEXP sin(pi2 * 440 * t)\r\n' >> "$WORK/delay.zun"
(cd "$WORK" && /usr/bin/time -f "%U %S %M" -o time.txt "$RENDER" delay.zun --quiet)
read -r user sys peak < "$WORK/time.txt"
printf '%-44s %6.2f s CPU (%s user, %s system), peak %d MiB, samples md5 %s\n' \
  "a delay growing 1000 s per second, 1 s" "$(echo "$user + $sys" | bc)" "$user" "$sys" "$((peak / 1024))" \
  "$(tail -c +45 "$WORK/delay.wav" | md5sum | cut -d' ' -f1)"
