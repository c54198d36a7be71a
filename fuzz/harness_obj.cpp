/*
 * Loads each input as a .obj mesh and checks the result.
 */
#include "MeshHarness.h"

CW_FUZZ_TARGET(obj)
{
    return cwfuzz::loadMeshAs(data, size, "input.obj");
}
