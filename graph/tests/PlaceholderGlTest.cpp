#include "GlTest.h"
