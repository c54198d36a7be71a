#pragma once

// The control panel's pictures are compiled into this static library as ":/ctrl-" + name;
// they are registered on the first call.
void initCtrlPictures();
