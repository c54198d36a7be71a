#pragma once

#include "back/TextId.h"

#include "config/slicer_config_t.h"

#include <QString>

#include <optional>

class QWidget;

// The settings the slicing backend refuses before it begins, checked while the user can
// still change them: the backend prints no layer that is as high as its path is wide, and
// no first layer higher than that. A refused run would only end in a failure box.
// Full infill it fills in lines only; there the pattern changes nothing, so it is set.
class SliceLimits
{
public:
    // One height field the backend would refuse, with the path width it is measured by.
    struct Breach
    {
        TextId field; // the label of the height field
        float height;
        float pathWidth;
    };

    // The first height the backend would refuse; none when it takes both.
    static std::optional<Breach> check(float layerHeight, float firstLayerHeight, float pathWidth);
    // With a warning box on `parent` that names the field; false when one was shown.
    static bool accept(QWidget* parent, float layerHeight, float firstLayerHeight, float pathWidth);
    // The box's text.
    static QString message(const Breach& breach);
    // Brings settings the backend refuses, and that mean the same in a form it takes, into
    // that form.
    static void correct(cwslicer::slicer_config_t& config);
};
