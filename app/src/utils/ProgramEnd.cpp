/*
 * Holds the one flag the whole program shares, false until begin() sets it.
 */
#include "utils/ProgramEnd.h"

std::atomic<bool> ProgramEnd::s_begun{false};
