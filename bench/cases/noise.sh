# White noise through a Butterworth band-pass, amplified.
NAMES+=("noise"); PATCHES+=("$ROOT/bench/cases/noise.zun")
INSTRS+=("an rand 0.5*32767
  abp butterbp an, 1000, 200
  out abp * 4")
