;layer:0.3
M104 S200 T0
G90
G1 X0 Y0 Z0.3 F3000
G1 X10 Y0 E1 F1200
;support-start:
G1 X10 Y10 E2
;support-end:
M108 T1
G1 X0 Y10 E3
;extrude_ratio:0.9
;layer:0.2
G1 Z0.5
G1 X0 Y0 E4
G92 E0
M108 T0
G1 X5 Y5 E0.5
