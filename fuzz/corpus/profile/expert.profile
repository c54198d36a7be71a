[General]
machineId=6
nozzleSize=@Variant(\0\0\0\x87>\xcc\xcc\xcd)
profileName=my PLA
layer_height=@Variant(\0\0\0\x87>L\xcc\xcd)
wall_line_count=3
support_enable=true
