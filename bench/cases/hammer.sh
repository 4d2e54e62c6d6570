# Sourced by render_bench.sh: a Hammer Bank of 128 keys, struck at the start
# by a score (a Hammer Actuator in its instrument, one very short note per
# key), of which 64 (or 8) then sound for the whole minute with the bank's
# waveform expression and a slow decay; the other keys are silent. Beside
# them, Csound playing as many sine notes with the same exponential decay.
# The two cases show that a silent key costs next to nothing: the time per
# sample follows the sounding keys.

# hammer_bench_case NAME KEYS: KEYS keys struck, from key 32 upwards.
hammer_bench_case() {
  local name=$1 keys=$2
  awk -v n="$keys" 'BEGIN { for (k = 0; k < n; k++) printf "i1 0 0.01 100 %d\n", 32 + k }' > "$WORK/$name.sco"
  printf '%s\r\n' \
    'MODS 4' \
    'MOD mOut1 out (430 120 462 152)' \
    'IN mHammerbank2 -> sig' \
    'IN mCscore3 -> sig' \
    'OUTPUT 60 44100 2 0 0 hammer-bench.wav' \
    'MOD mHammerbank2 hammerbank (320 60 352 92)' \
    'HAMB' \
    'HAMBN 0' \
    'HAMBF cpsmidi(k)' \
    'HAMBA 0.01' \
    'HAMBAt 0.05' \
    'HAMBD 0.9' \
    'HAMBS 1.0' \
    'HAMBW sin(t*2*pi)' \
    'MOD mCscore3 cscore (320 180 352 212)' \
    'IN mHammeract4 -> i1' \
    "CSCO $name.sco 0 0" \
    'MOD mHammeract4 hammeract (200 180 232 212)' \
    'HAMA' \
    'HAMAN 0' \
    'HAMAK p5' \
    'HAMAT 1' \
    'HAMAV p4/128' \
    'HAMAU 1' > "$WORK/$name.zun"
  NAMES+=("$name")
  PATCHES+=("$WORK/$name.zun")
  INSTRS+=("kenv expseg 0.0001, 0.05, p4/128, 59.95, p4/128*0.9^59.95
  a1 oscili 0.01*32767*kenv, cpsmidinn(p5)
  out a1")
  SCORES[$((${#NAMES[@]} - 1))]="$(awk -v n="$keys" 'BEGIN { for (k = 0; k < n; k++) printf "i1 0 60 100 %d\n", 32 + k }')"
}
hammer_bench_case hammer-64 64
hammer_bench_case hammer-8 8

# hammer-8-held: 8 keys struck at the start and held for 10 seconds (a
# second note on each key damps it at 10 s; no sustain), with the waveform
# sin(t*2*pi), beside Csound playing 8 oscils of 10 s under an exponential
# envelope. The minute's other 50 seconds are silence for both.
awk 'BEGIN { for (k = 0; k < 8; k++) printf "i1 0 0.01 100 %d 1\ni1 10 0.01 100 %d 0\n", 32 + k, 32 + k }' \
  > "$WORK/hammer-8-held.sco"
sed -e 's/^HAMBS 1.0/HAMBS 0/' -e 's/^HAMAU 1/HAMAU p6/' -e 's/hammer-8\.sco/hammer-8-held.sco/' \
  "$WORK/hammer-8.zun" > "$WORK/hammer-8-held.zun"
NAMES+=("hammer-8-held")
PATCHES+=("$WORK/hammer-8-held.zun")
INSTRS+=("kenv expseg 0.0001, 0.05, p4/128, 9.95, p4/128*0.9^9.95
  a1 oscili 0.01*32767*kenv, cpsmidinn(p5)
  out a1")
SCORES[$((${#NAMES[@]} - 1))]="$(awk 'BEGIN { for (k = 0; k < 8; k++) printf "i1 0 10 100 %d\n", 32 + k }')
f0 $SECONDS_OF_SOUND"
