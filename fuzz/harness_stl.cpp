/*
 * Hands the input bytes to the shared mesh loader under an .stl name.
 */
#include "MeshHarness.h"

CW_FUZZ_TARGET(stl)
{
    return cwfuzz::loadMeshAs(data, size, "input.stl");
}
