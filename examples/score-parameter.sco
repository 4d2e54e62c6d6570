; The score of score-parameter.zun: the instrument's Score Parameter
; (P# 5) takes p5, the pitch in Hz, at the start of every note.
;
;  p1  instrument    p2  start    p3  duration    p4  amplitude    p5  pitch

i1 0    0.5  0.5  262
i1 +    0.5  .    294
i1 +    0.5  .    330
i1 +    0.5  .    349
i1 +    1    .    392
i1 3    1    0.4  262
i1 3    1    .    330
e
