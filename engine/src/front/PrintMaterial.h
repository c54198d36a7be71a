#ifndef ENGINE_PRINT_MATERIAL_H
#define ENGINE_PRINT_MATERIAL_H

#include <cstdint>

namespace engine {

// The material loaded in one extruder. The dialogs store the application's material number
// unchanged, so the values follow its catalogue; only the low byte reaches the printer file.
enum PrintMaterial : std::int32_t {
    MaterialABS = 0,
    MaterialPLA = 1,
    MaterialHIPS = 2,
    MaterialConductivePLA = 3,
    MaterialFlexible = 4,
    MaterialPC = 5,
    MaterialPA = 6,
    MaterialPETG = 7,
    MaterialPVA = 8,
    MaterialASA = 9,
    MaterialUnset = 255
};

} // namespace engine

#endif
