machineId=6
layer_height=@Variant(\0\0\0G\0\0\0\x1\0\0\0\x1\0\0\0\x2)
