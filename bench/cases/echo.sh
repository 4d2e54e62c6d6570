# A sine through the delay with feedback: y = x + 0.5 y[n - 0.25 s].
NAMES+=("echo"); PATCHES+=("$ROOT/bench/cases/echo.zun")
INSTRS+=("a1 oscil 0.5*32767, 440
  adel delayr 0.25
  aout = a1 + 0.5 * adel
  delayw aout
  out aout")
