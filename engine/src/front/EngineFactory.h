#ifndef ENGINE_ENGINE_FACTORY_H
#define ENGINE_ENGINE_FACTORY_H

namespace engine {

class Slicer;

class EngineFactory {
public:
    // A new slicer owned by the caller; null, with a line on standard output, when it
    // cannot be made.
    Slicer* createSlicer();
};

} // namespace engine

#endif
