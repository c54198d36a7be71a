#pragma once

// The size tables by font preset are shared with the printer panels.
#include "widgets/FontPreset.h"
