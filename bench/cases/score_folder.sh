# Sourced by render_bench.sh: the 1,000-note score of score.sh with its
# instrument kept in a patch file of its own and played through a Folder,
# so every note reads and loads that file. The same notes and instrument in
# Csound as for score-1000; the script prints this case's speed beside
# score-1000's.

folder_bench_notes() {
  awk 'BEGIN { for (i = 0; i < 1000; i++)
    printf "i1 %.2f %.1f 0.04 %d\n", i * 0.06, 0.3 + (i % 10) * 0.1, 220 + (i * 37) % 660 }'
}

folder_bench_notes > "$WORK/score-folder.sco"
# The instrument: its p-fields reach it through the Folder.
printf '%s\r\n' \
  'MODS 4' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mAmp2 -> sig' \
  'OUTPUT 2 22050 0 0 0 untitled.wav' \
  'MOD mAmp2 amp (200 120 232 152)' \
  'IN mOsc3 -> sig' \
  'IN mEnv4 -> ctl' \
  'AMPS p4 * ctl' \
  'AMPO 0' \
  'MOD mOsc3 osc (80 60 112 92)' \
  'OSCI 0' \
  'OSCF p5' \
  'OSCA 1' \
  'OSCP 0' \
  'MOD mEnv4 env (80 180 112 212)' \
  'ADSR 0.1 1 0.2 0.7 0.6 0.5 0.1' \
  'ADSRD p3' > "$WORK/score-voice.zun"
printf '%s\r\n' \
  'MODS 3' \
  'MOD mOut1 out (430 120 462 152)' \
  'IN mCscore2 -> sig' \
  'OUTPUT 60 44100 2 0 0 score-folder.wav' \
  'MOD mCscore2 cscore (320 120 352 152)' \
  'IN mFolder3 -> i1' \
  'CSCO score-folder.sco 0 0' \
  'MOD mFolder3 folder (200 120 232 152)' \
  "CSCO $WORK/score-voice.zun 0 0" > "$WORK/score-folder.zun"

NAMES+=("score-folder")
PATCHES+=("$WORK/score-folder.zun")
INSTRS+=("kenv linseg 0, p3*0.1, 1, p3*0.2, 0.7, p3*0.6, 0.5, p3*0.1, 0
  a1 oscil p4*32767*kenv, p5
  out a1")
SCORES[$((${#NAMES[@]} - 1))]="$(folder_bench_notes)"
COMPARE+=("score-folder score-1000")
