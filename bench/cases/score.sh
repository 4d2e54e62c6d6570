# Sourced by render_bench.sh: a CSound Score playing 1,000 notes over 60
# seconds, each note an oscillator times an envelope, beside the same
# instrument and notes in Csound. Note starts weigh as much as the signal
# path here: every note copies its instrument. Then the same score with the
# instrument kept in a patch file of its own and played through a Folder,
# so every note also reads and loads that file; the script prints the two
# speeds side by side.

# The notes, as "start duration amplitude frequency": one every 0.06 s,
# lasting 0.3 to 1.2 s, so about a dozen sound at once.
score_bench_notes() {
  awk 'BEGIN { for (i = 0; i < 1000; i++)
    printf "%.2f %.1f 0.04 %d\n", i * 0.06, 0.3 + (i % 10) * 0.1, 220 + (i * 37) % 660 }'
}

# The instrument's modules; mAmp3 is the one a score or an Output plays.
SCORE_BENCH_INSTRUMENT=(
  'MOD mAmp3 amp (200 120 232 152)'
  'IN mOsc4 -> sig'
  'IN mEnv5 -> ctl'
  'AMPS p4 * ctl'
  'AMPO 0'
  'MOD mOsc4 osc (80 60 112 92)'
  'OSCI 0'
  'OSCF p5'
  'OSCA 1'
  'OSCP 0'
  'MOD mEnv5 env (80 180 112 212)'
  'ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1'
  'ADSRD p3'
)

score_bench_notes | awk '{ print "i1", $1, $2, $3, $4 }' > "$WORK/score-bench.sco"
printf '%s\r\n' \
  'MODS 5' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mCscore2 -> sig' \
  'OUTPUT 60 44100 2 0 0 score-bench.wav' \
  'MOD mCscore2 cscore (320 120 352 152)' \
  'IN mAmp3 -> i1' \
  'CSCO score-bench.sco 0 0' \
  "${SCORE_BENCH_INSTRUMENT[@]}" > "$WORK/score-bench.zun"

# The instrument as a patch of its own; its p-fields reach it through the
# Folder. The Folder names it by its full path, so no note looks twice.
printf '%s\r\n' \
  'MODS 4' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mAmp3 -> sig' \
  'OUTPUT 2 22050 0 0 0 untitled.wav' \
  "${SCORE_BENCH_INSTRUMENT[@]}" > "$WORK/score-voice.zun"
printf '%s\r\n' \
  'MODS 3' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mCscore2 -> sig' \
  'OUTPUT 60 44100 2 0 0 score-folder.wav' \
  'MOD mCscore2 cscore (320 120 352 152)' \
  'IN mFolder3 -> i1' \
  'CSCO score-bench.sco 0 0' \
  'MOD mFolder3 folder (200 120 232 152)' \
  "CSCO $WORK/score-voice.zun 0 0" > "$WORK/score-folder.zun"

# The same four segments as the envelope: fractions of the note's length.
SCORE_BENCH_CSOUND="kenv linseg 0, p3*0.1, 1, p3*0.2, 0.7, p3*0.6, 0.5, p3*0.1, 0
  a1 oscil p4*32767*kenv, p5
  out a1"
for variant in score-1000:score-bench score-folder:score-folder; do
  NAMES+=("${variant%%:*}")
  PATCHES+=("$WORK/${variant#*:}.zun")
  INSTRS+=("$SCORE_BENCH_CSOUND")
  SCORES[$((${#NAMES[@]} - 1))]="$(score_bench_notes | awk '{ print "i1", $1, $2, $3, $4 }')"
done
COMPARE+=("score-folder score-1000")
