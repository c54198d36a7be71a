#pragma once

#include <QString>

// The pictures of the overlay widgets are compiled into this library as ":/menu-" + name,
// with "Press", "Hover" and "Disable" appended for the other looks of a button. The
// library is static: its pictures are registered on the first call.
void initOverlayImages();

// ":/menu-" + base + state, e.g. menuImage("back", "Press").
QString menuImage(const char* base, const char* state = "");
