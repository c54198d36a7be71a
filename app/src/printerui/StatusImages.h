#pragma once

#include <QString>

// The pictures of the printer status cards and their button are compiled into this
// library as ":/status-" + name, with "Press" and "Hover" appended for the other looks.
// The library is static: its pictures are registered on the first call.
void initStatusImages();

// ":/status-" + base + state, e.g. statusImage("pause", "Press").
QString statusImage(const char* base, const char* state = "");
