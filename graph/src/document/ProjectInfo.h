#pragma once

#include <cstdint>

namespace graph
{

// The 32-byte record after the thumbnails of a project file, kept in its stored layout.
struct ProjectInfo
{
    std::int32_t modelDataCount = 0;
    std::int32_t levelCount = 0;
    std::int32_t frameMode = 0;
    bool primeTowerShown = false;
    std::uint8_t padding[3] = {0, 0, 0};
    float primeTowerSize = 0.0f;
    float primeTowerThickness = 0.0f;
    float primeTowerX = 0.0f;
    float primeTowerY = 0.0f;
};

static_assert(sizeof(ProjectInfo) == 32, "the record is stored as it is held");

} // namespace graph
