; Two notes, a tempo change and a second section.
; p4 is the level the test instrument outputs.
i1 0 1 3
t 2 120
i1 2 2 5
s
i1 0.5 0.5 2 ; a trailing comment is read as p-fields
e
i1 0 100 9
