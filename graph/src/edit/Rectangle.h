#pragma once

namespace graph
{

// An axis-parallel rectangle of the plate plane, in millimetres.
struct Rectangle
{
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    float width() const { return maxX - minX; }
    float height() const { return maxY - minY; }
    float centerX() const { return (minX + maxX) * 0.5f; }
    float centerY() const { return (minY + maxY) * 0.5f; }
    Rectangle grown(float by) const { return {minX - by, minY - by, maxX + by, maxY + by}; }
    // Each one's minimum lies below the other's maximum by more than the tolerance on
    // both axes: rectangles that only touch do not overlap.
    bool overlaps(const Rectangle& o) const
    {
        return o.maxX - minX > 0.001f && maxX - o.minX > 0.001f && o.maxY - minY > 0.001f &&
               maxY - o.minY > 0.001f;
    }
    bool operator==(const Rectangle& o) const
    {
        return minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY;
    }
};

} // namespace graph
