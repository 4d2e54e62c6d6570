# Sourced by render_bench.sh: a CSound Score playing 1,000 plucked-string
# notes over 60 seconds, beside Csound's `pluck` opcode (random fill,
# simple averaging) playing the same notes. Every note fills a new string
# at its start; a sample then costs one delay-line step per sounding note.

# The notes, as "start duration amplitude frequency": one every 0.06 s,
# lasting 0.3 to 1.2 s, so about a dozen sound at once.
pluck_bench_notes() {
  awk 'BEGIN { for (i = 0; i < 1000; i++)
    printf "%.2f %.1f 0.1 %d\n", i * 0.06, 0.3 + (i % 10) * 0.1, 110 + (i * 37) % 770 }'
}

pluck_bench_notes | awk '{ print "i1", $1, $2, $3, $4 }' > "$WORK/pluck-bench.sco"
printf '%s\r\n' \
  'MODS 3' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mCscore2 -> sig' \
  'OUTPUT 60 44100 2 0 0 pluck-bench.wav' \
  'MOD mCscore2 cscore (320 120 352 152)' \
  'IN mPluck3 -> i1' \
  'CSCO pluck-bench.sco 0 0' \
  'MOD mPluck3 pluck (200 120 232 152)' \
  'PLKI 0' \
  'PLKF p5' \
  'PLKD p3' \
  'PLKA p4' \
  'PLKd 20' > "$WORK/pluck-bench.zun"

NAMES+=("pluck-1000")
PATCHES+=("$WORK/pluck-bench.zun")
INSTRS+=("a1 pluck p4*32767, p5, p5, 0, 1
  out a1")
SCORES[$((${#NAMES[@]} - 1))]="$(pluck_bench_notes | awk '{ print "i1", $1, $2, $3, $4 }')"
