#!/usr/bin/env bash
# Batch rendering: eight example patches rendered by one zun-render with
# one run per core (-j, one process), against the same eight rendered one
# after another (one process each), taking turns over three rounds. Prints
# the best wall-clock time of each and their ratio. Nothing is asserted;
# the figures go in the README.
#
#   bench/batch_bench.sh [SECONDS]   (each patch rendered this long; default 20)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-release
SECONDS_OF_SOUND=${1:-20}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. bench/timing.sh

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2 --target zun-render >/dev/null
RENDER=$BUILD/cli/zun-render

PATCHES=(score-piece hammer-piano pluck-melody random-score maraca-rhythm filter-sweep folder-duet echo)
CORES=$(nproc)

batch() {
  (cd "$ROOT/examples" && "$RENDER" -j "$CORES" --out-dir "$WORK/batch" --duration "$SECONDS_OF_SOUND" --quiet \
    "${PATCHES[@]/%/.zun}")
}
serial() {
  for p in "${PATCHES[@]}"; do
    (cd "$ROOT/examples" && "$RENDER" "$p.zun" -o "$WORK/serial-$p.wav" --duration "$SECONDS_OF_SOUND" --quiet)
  done
}

best_batch="" best_serial=""
for _ in 1 2 3; do
  best_serial=$(lesser "$best_serial" "$(time_once serial)")
  best_batch=$(lesser "$best_batch" "$(time_once batch)")
done

# The batch must write what the one-patch renders write.
for p in "${PATCHES[@]}"; do
  cmp -s "$WORK/batch/$p.wav" "$WORK/serial-$p.wav" || echo "warning: $p.wav differs between the two ways"
done

printf "%d patches of %s s each, %d cores\n" "${#PATCHES[@]}" "$SECONDS_OF_SOUND" "$CORES"
printf "one after another  %7.2f s\n" "$best_serial"
printf "zun-render -j %-4d %7.2f s\n" "$CORES" "$best_batch"
printf "batch / one after another: %.2f\n" "$(echo "$best_batch / $best_serial" | bc -l)"
