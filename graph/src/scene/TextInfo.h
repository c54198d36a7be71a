#pragma once

#include <QString>

#include <cstdint>

namespace graph
{

// One dimension text shown beside a gizmo while models are dragged. The anchor is in
// window pixels with the origin at the lower left; a null text is not shown.
struct TextInfo
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    QString text;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

} // namespace graph
