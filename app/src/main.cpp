/*
 * Hands the command line to runProgram(), whose result becomes the exit code.
 */
#include "window/RunProgram.h"

int main(int argc, char** argv) { return runProgram(argc, argv); }
