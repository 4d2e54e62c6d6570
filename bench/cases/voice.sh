# An enveloped, filtered voice: a sawtooth through a low-pass Butterworth
# filter, shaped by an attack-decay-sustain-release envelope over the run.
NAMES+=("voice"); PATCHES+=("$ROOT/bench/cases/voice.zun")
INSTRS+=("aenv linseg 0, 3, 1, 9, 0.7, 36, 0.5, 12, 0
  aph phasor 220
  asaw = (2 * aph - 1) * 0.5 * 32767
  alp butterlp asaw, 1500
  out alp * aenv * 0.8")
