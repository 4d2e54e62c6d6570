; A maraca rhythm for maraca-rhythm.zun: every note is one shake.
; The maraca's raw output peaks at a few thousand; the amplifier of the
; instrument scales it by p4 / 10000.
;
;  p1  instrument (the score module's input i1)
;  p2  start, in beats
;  p3  duration, in beats (long enough for the shake to die away)
;  p4  loudness
;  p5  the gourd's resonance in Hz

t 0 132
; two bars of a son clave-like pattern, played twice
i1 0     0.9  1.0  3200
i1 0.5   0.9  0.5  3600
i1 1     0.9  0.8  3200
i1 1.5   0.9  0.5  3600
i1 2     0.9  1.0  3000
i1 2.75  0.9  0.6  3600
i1 3.5   0.9  0.8  3200
i1 4     0.9  1.0  3200
i1 4.5   0.9  0.5  3600
i1 5     0.9  0.8  3200
i1 5.5   0.9  0.5  3600
i1 6     0.9  1.0  3000
i1 6.75  0.9  0.6  3600
i1 7     0.9  0.8  3200
i1 7.5   0.9  1.0  2800
e
