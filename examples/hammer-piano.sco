; A hammered instrument for hammer-piano.zun. The score's instrument holds
; two Hammer Actuators: the first strikes key p5 of bank 0 when the note
; begins, the second damps it just before the note ends (the bank's
; sustain pedal is up). Each of the bank's 128 keys plays its own copy of
; the triangle oscillator linked into the bank, at the key's pitch.
;
;  p1  instrument (the score module's input i1)
;  p2  start, in beats
;  p3  duration, in beats: how long the key is held
;  p4  velocity, 0 to 127
;  p5  key, as a MIDI note number (60 is middle C)

t 0 120
i1 0    1    100  60
i1 1    1    90   64
i1 2    1    90   67
i1 3    3    110  72
i1 3    3    70   48
i1 6    0.5  80   71
i1 6.5  0.5  80   69
i1 7    0.5  80   67
i1 7.5  0.5  80   65
i1 8    4    110  64
i1 8    4    80   60
i1 8    4    70   55
i1 8    4    70   48
e
