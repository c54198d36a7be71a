/*
 * Builds the concrete slicer and turns any exception into null, so that none reaches the caller.
 */
#include "front/EngineFactory.h"

#include "front/SlicerImpl.h"

#include <cstdio>

namespace engine {

Slicer* EngineFactory::createSlicer()
{
    try {
        return new SlicerImpl;
    } catch (...) {
        std::printf("Fail To Create Slicer Instance!\n");
        std::fflush(stdout);
        return nullptr;
    }
}

} // namespace engine
