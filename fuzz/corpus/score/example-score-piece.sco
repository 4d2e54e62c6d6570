; A short piece for the CSound Score module of score-piece.zun.
;
;  p1  instrument (the score module's input i1)
;  p2  start, in beats       ("+" follows the previous note)
;  p3  duration, in beats    (also the envelope's length)
;  p4  amplitude             ("." repeats the previous note's value)
;  p5  pitch, octave.semitone (8.00 is middle C, 8.09 the A of 440 Hz)

; First section, at the default 60 beats a minute: a rising arpeggio
; and a chord.
i1 0    0.5  0.5   8.00
i1 +    0.5  .     8.04
i1 +    0.5  .     8.07
i1 +    1.5  0.55  9.00
i1 3.5  2.5  0.25  8.00
i1 3.5  2.5  .     8.05
i1 3.5  2.5  .     8.09

; Second section, twice as fast: the melody comes back down.
s
t 0 120
i1 0    1    0.5   9.00
i1 +    1    .     8.11
i1 +    1    .     8.09
i1 +    1    .     8.07
i1 +    2    0.45  8.05
i1 6    2    0.3   8.00
i1 6    2    0.3   8.07
e
