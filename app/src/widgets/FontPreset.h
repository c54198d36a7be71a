#pragma once

#include <array>

// The row of a per-preset size table: presets 0 and 1 have their own, any other value
// sizes like preset 2.
inline int presetRow(int preset) { return preset == 0 || preset == 1 ? preset : 2; }

// The entry of a three-row size table for a preset.
template <class T>
const T& byPreset(const std::array<T, 3>& table, int preset)
{
    return table[presetRow(preset)];
}

// The minimum width of an option dialog: 320, 480 and 640 pixels, as the presets' font sizes go.
inline int dialogMinWidth(int preset)
{
    static const std::array<int, 3> widths{320, 480, 640};
    return byPreset(widths, preset);
}

// The minimum width of the wider dialogs (support and prime-tower options, slicing): 350, 525
// and 700 pixels.
inline int wideDialogMinWidth(int preset)
{
    static const std::array<int, 3> widths{350, 525, 700};
    return byPreset(widths, preset);
}
