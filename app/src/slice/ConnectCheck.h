#pragma once

// Makes sure a current printer connection exists; true when one does. Stands in for the
// printer control's own check, which also lets the user connect or choose a printer: this
// one only tells the user, with a box, that there is none.
bool checkAndSetCurrent();
