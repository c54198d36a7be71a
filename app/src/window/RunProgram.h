#pragma once

// The whole program: the application object, the start-up boxes, the main window and its
// main loop. On return every thread the program started has ended and the toolkit is torn
// down; the result is the process's exit status.
int runProgram(int argc, char** argv);
