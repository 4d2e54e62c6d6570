# Sourced by render_bench.sh and instr_bench.sh (first, by its name): the
# sine and FM examples beside Csound's oscil.
NAMES+=("sine"); PATCHES+=("$ROOT/examples/sine.zun")
INSTRS+=("a1 oscil 0.5*32767, 440
  out a1")
NAMES+=("fm"); PATCHES+=("$ROOT/examples/fm.zun")
INSTRS+=("amod oscil 220, 110
  a1 oscil 0.5*32767, 440 + amod
  out a1")
