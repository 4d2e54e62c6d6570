# Sourced by render_bench.sh after score.sh (it reuses that file's
# instrument and Csound text): the same instrument played by 10,000 notes
# over 60 seconds (about 125 sounding at once), and by 300,000 notes (one
# every 0.2 ms, 10 ms long), where loading the score weighs as much as
# playing it.

# score_large_case NAME COUNT STEP LENGTHS: COUNT notes, one every STEP
# seconds, lasting the lengths of the awk expression LENGTHS (of i).
score_large_case() {
  local name=$1 count=$2 step=$3 lengths=$4
  awk -v n="$count" -v s="$step" "BEGIN { for (i = 0; i < n; i++)
    printf \"i1 %.4f %.3f 0.004 %d\\n\", i * s, $lengths, 220 + (i * 37) % 660 }" > "$WORK/$name.sco"
  printf '%s\r\n' \
    'MODS 5' \
    'MOD mOut1 out (430 120 462 152)' \
    'IN mCscore2 -> sig' \
    'OUTPUT 60 44100 2 0 0 score-large.wav' \
    'MOD mCscore2 cscore (320 120 352 152)' \
    'IN mAmp3 -> i1' \
    "CSCO $name.sco 0 0" \
    "${SCORE_BENCH_INSTRUMENT[@]}" > "$WORK/$name.zun"
  NAMES+=("$name")
  PATCHES+=("$WORK/$name.zun")
  INSTRS+=("$SCORE_BENCH_CSOUND")
  SCORES[$((${#NAMES[@]} - 1))]="$(cat "$WORK/$name.sco")"
}
score_large_case score-10000 10000 0.006 "0.3 + (i % 10) * 0.1"
score_large_case score-300000 300000 0.0002 "0.01"
