# Wall-clock timing for the benchmark scripts (sourced, not run).
now() { date +%s.%N; }
# The wall-clock time of one run of a command, in seconds.
time_once() {
  local t0 t1
  t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  echo "$t1 - $t0" | bc -l
}
# The CPU seconds (user and system) of one run of a command, its children
# included.
cpu_once() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  echo "$t" | awk '{ printf "%.3f\n", $1 + $2 }'
}
# The lesser of two times; an empty first one counts as none.
lesser() {
  if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}
# Best of three wall-clock times of a command, in seconds.
best_of_three() {
  local best=""
  for _ in 1 2 3; do best=$(lesser "$best" "$(time_once "$@")"); done
  echo "$best"
}
