; A plucked-string melody for pluck-melody.zun: every note is a fresh
; string (a new noise burst) in a copy of the instrument.
;
;  p1  instrument (the score module's input i1)
;  p2  start, in beats ("+" follows the previous note)
;  p3  duration, in beats: how long the string sounds
;  p4  amplitude (peak of the burst)
;  p5  frequency in Hz (a string played outside any note, as when the
;      patch starts, gets the Output module's 440)
;  p6  loss in decibels over the duration (more: a duller, shorter note)

t 0 100
i1 0    1    0.45  261.63  20
i1 +    1    .     329.63  20
i1 +    1    .     391.995 20
i1 +    1    .     523.25  20
i1 +    0.5  0.4   493.88  30
i1 +    0.5  .     391.995 30
i1 +    1    0.45  440.00  20
i1 +    2    0.5   349.23  15
; a chord under the last notes
i1 8    4    0.3   130.81  40
i1 8    4    0.3   195.998 40
i1 8    4    0.3   329.63  40
i1 8.5  1    0.4   523.25  25
i1 +    1    .     493.88  25
i1 +    2    0.45  523.25  12
e
