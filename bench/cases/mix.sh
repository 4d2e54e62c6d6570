# Sourced by render_bench.sh: 50 sine oscillators of different pitches mixed
# (two mixers of 25, then a third), beside Csound playing 50 notes of one
# sine instrument for the whole minute.
{
  printf 'MODS 54\r\nMOD mOut1 out (430 120 462 152)\r\nIN mMix2 -> sig\r\n'
  printf 'OUTPUT 60 44100 2 0 0 mix-50.wav\r\n'
  printf 'MOD mMix2 mix (320 120 352 152)\r\nIN mMix3 -> sig\r\nIN mMix4 -> sig\r\n'
  for half in 3 4; do
    printf 'MOD mMix%d mix (200 120 232 152)\r\n' "$half"
    for ((k = 0; k < 25; k++)); do printf 'IN mOsc%d -> sig\r\n' $(((half - 3) * 25 + k + 5)); done
  done
  for ((k = 0; k < 50; k++)); do
    printf 'MOD mOsc%d osc (80 60 112 92)\r\nOSCI 0\r\nOSCF %d\r\nOSCA 0.01\r\nOSCP 0\r\n' $((k + 5)) $((110 + k * 17))
  done
} > "$WORK/mix-50.zun"
NAMES+=("mix-50"); PATCHES+=("$WORK/mix-50.zun")
INSTRS+=("a1 oscil 0.01*32767, p4
  out a1")
SCORES[$((${#NAMES[@]} - 1))]="$(awk 'BEGIN { for (k = 0; k < 50; k++) printf "i1 0 60 %d\n", 110 + k * 17 }')"
