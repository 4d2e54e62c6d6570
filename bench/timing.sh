# Wall-clock timing for the benchmark scripts (sourced, not run).
now() { date +%s.%N; }
# Best of three wall-clock times of a command, in seconds.
best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local t0 t1 dt
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    dt=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$dt < $best" | bc -l)" = 1 ]; then best=$dt; fi
  done
  echo "$best"
}
