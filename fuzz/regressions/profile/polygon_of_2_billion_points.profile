layer_height=@Variant(\0\0\0G\x7f\xff\xff\xff)
