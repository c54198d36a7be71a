#ifndef ENGINE_GHEADER_FLAGS_H
#define ENGINE_GHEADER_FLAGS_H

namespace engine {

// What a printer file holds, as the slicing run found it; packed into the header's flags word
// by Utils::getGxHeaderFlags.
struct GHeaderFlags {
    bool rightExtruderUsed = false;
    bool leftExtruderUsed = false;
    bool raft = false;
    bool support = false;
    bool duplicatePrint = false;
    bool mirrorPrint = false;
};

} // namespace engine

#endif
