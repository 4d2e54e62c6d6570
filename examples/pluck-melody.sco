; A plucked-string melody for pluck-melody.zun: every note is a fresh
; string (a new noise burst) in a copy of the instrument.
;
;  p1  instrument (the score module's input i1)
;  p2  start, in beats ("+" follows the previous note)
;  p3  duration, in beats: how long the string sounds
;  p4  amplitude (peak of the burst)
;  p5  pitch, octave.semitone (8.00 is middle C)
;  p6  loss in decibels over the duration (more: a duller, shorter note)

t 0 100
i1 0    1    0.45  8.00  20
i1 +    1    .     8.04  20
i1 +    1    .     8.07  20
i1 +    1    .     9.00  20
i1 +    0.5  0.4   8.11  30
i1 +    0.5  .     8.07  30
i1 +    1    0.45  8.09  20
i1 +    2    0.5   8.05  15
; a chord under the last notes
i1 8    4    0.3   7.00  40
i1 8    4    0.3   7.07  40
i1 8    4    0.3   8.04  40
i1 8.5  1    0.4   9.00  25
i1 +    1    .     8.11  25
i1 +    2    0.45  9.00  12
e
