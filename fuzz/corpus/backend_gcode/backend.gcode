; generated
M104 S200 T0
;CW_TOOL -1 0
M108 T0
; printing object seq0 id:0 copy 0
;CW_LAYER 0.3
G1 Z.3 F420
G1 X1 Y1 F7200
;TYPE:Perimeter
G1 X5 Y1 E0.5 F1200
;TYPE:Support material
G1 X5 Y5 E0.25
;TYPE:Perimeter
G1 X1 Y5 E0.25 ; comment dropped
;CW_TOOL 0 1
M108 T1
G1 X3 Y3 E1.0
; stop printing object seq0 id:0 copy 0
;CW_LAYER 0.5
; printing object seq1 id:1 copy 0
G1 Z.5
G1 X4 Y4 E1.0
; stop printing object seq1 id:1 copy 0
