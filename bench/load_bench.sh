#!/usr/bin/env bash
# Loads and saves ladder patches (each mixer fed by the next two, written in
# reverse order, the shape whose cycle checks once walked every path) of
# growing size with `zun-render --save-patch`, and prints the best of three
# wall-clock times. Linear cycle checks keep the time near that of a patch
# of the same size without links. Nothing is asserted.
#
#   bench/load_bench.sh            (builds a Release zun-render first)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$PWD/build-release
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target zun-render >/dev/null
RENDER=$BUILD/cli/zun-render

# ladder RUNGS FILE
ladder() {
  local rungs=$1
  {
    printf 'MODS %d\r\nMOD mOut1 out (0 0 32 32)\r\nIN r1 -> sig\r\n' $((rungs + 1))
    for ((k = rungs; k >= 1; k--)); do
      printf 'MOD r%d mix (0 0 32 32)\r\n' "$k"
      if ((k + 1 <= rungs)); then printf 'IN r%d -> sig\r\n' $((k + 1)); fi
      if ((k + 2 <= rungs)); then printf 'IN r%d -> sig\r\n' $((k + 2)); fi
    done
  } > "$2"
}

. bench/timing.sh

printf "%-8s %10s %12s\n" "rungs" "bytes" "load+save ms"
for rungs in 25 50 100 255; do
  ladder "$rungs" "$WORK/ladder.zun"
  t=$(best_of_three "$RENDER" "$WORK/ladder.zun" --save-patch "$WORK/saved.zun" --quiet)
  printf "%-8s %10s %12.1f\n" "$rungs" "$(wc -c < "$WORK/ladder.zun")" "$(echo "$t * 1000" | bc -l)"
done
