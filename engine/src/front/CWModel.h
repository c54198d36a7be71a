#ifndef ENGINE_CW_MODEL_H
#define ENGINE_CW_MODEL_H

#include <QString>

#include <cstdint>

namespace engine {

// What an input file of the slicer holds.
enum CWModelType : std::int32_t {
    Model = 0,   // model mesh, cwm file
    Support = 1, // support mesh, cwm file
    Slc = 2,     // stack of slice contours, SLC file
};

// One input file of the slicer, in command-line order.
struct CWModel {
    QString file;
    CWModelType type = Model;
    std::int32_t extruder = 0; // 0 right, 1 left
    std::int32_t sequence = 0; // models of equal sequence are printed together
};

} // namespace engine

#endif
