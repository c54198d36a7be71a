#pragma once

#include <cfloat>

namespace graph
{

// A box in the plane; a default box is empty (minimum +FLT_MAX, maximum -FLT_MAX), so that
// merging into it starts from nothing.
struct AABB2f
{
    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;

    bool isEmpty() const { return minX > maxX || minY > maxY; }
    // Sides count as inside.
    bool contains(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
    bool contains(const AABB2f& o) const { return o.minX >= minX && o.maxX <= maxX && o.minY >= minY && o.maxY <= maxY; }
    float squaredDiagonal() const { return (maxX - minX) * (maxX - minX) + (maxY - minY) * (maxY - minY); }
    void merge(const AABB2f& o)
    {
        minX = o.minX < minX ? o.minX : minX;
        minY = o.minY < minY ? o.minY : minY;
        maxX = o.maxX > maxX ? o.maxX : maxX;
        maxY = o.maxY > maxY ? o.maxY : maxY;
    }
    void merge(float x, float y)
    {
        minX = x < minX ? x : minX;
        minY = y < minY ? y : minY;
        maxX = x > maxX ? x : maxX;
        maxY = y > maxY ? y : maxY;
    }
};

} // namespace graph
