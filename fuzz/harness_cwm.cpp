/*
 * Loads each input as a .cwm mesh and checks the result.
 */
#include "MeshHarness.h"

CW_FUZZ_TARGET(cwm)
{
    return cwfuzz::loadMeshAs(data, size, "input.cwm");
}
