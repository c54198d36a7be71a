#include "PlateReach.h"

#include "config/PrintRoom.h"

#include <algorithm>
#include <array>
#include <limits>

namespace cwslicer
{

namespace
{

// Rounding of placed corners does not make a fitting part overflow.
constexpr float kEdgeTolerance = 0.001f;

struct Extent
{
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = -std::numeric_limits<float>::max(), y1 = x1;

    bool empty() const { return x0 > x1; }
    void take(float x, float y)
    {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    void take(const Extent& e)
    {
        if (!e.empty())
            take(e.x0, e.y0), take(e.x1, e.y1);
    }
    // Whether, grown by `reach`, it passes the edge of the plate.
    bool beyond(float reach, float halfX, float halfY) const
    {
        const float r = reach - kEdgeTolerance;
        return !empty() && (x0 - r < -halfX || x1 + r > halfX || y0 - r < -halfY || y1 + r > halfY);
    }
};

// A part's extent seen from above, and that of what of it lies at or below `top`.
struct PartExtents
{
    Extent whole, first;
};

PartExtents extentsOf(const PlatePart& part, float top)
{
    PartExtents e;
    std::vector<cwmesh::Vector3> placed;
    placed.reserve(part.mesh->vertices.size());
    for (const cwmesh::Vector3& v : part.mesh->vertices)
        placed.push_back(part.placement * v);
    const std::vector<std::uint32_t>& indices = part.mesh->indices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        if (indices[i] >= placed.size() || indices[i + 1] >= placed.size() || indices[i + 2] >= placed.size())
            continue;
        const std::array<cwmesh::Vector3, 3> t = {placed[indices[i]], placed[indices[i + 1]], placed[indices[i + 2]]};
        for (int k = 0; k < 3; ++k)
        {
            const cwmesh::Vector3& a = t[k];
            const cwmesh::Vector3& b = t[(k + 1) % 3];
            e.whole.take(a.x, a.y);
            if (a.z <= top)
                e.first.take(a.x, a.y);
            // Where an edge crosses the first layer's top.
            if ((a.z <= top) != (b.z <= top))
            {
                const float f = (top - a.z) / (b.z - a.z);
                e.first.take(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));
            }
        }
    }
    return e;
}

bool isModel(const PlatePart& part) { return part.mesh && part.kind != PlatePartKind::SupportRegion; }

} // namespace

PlateOverflow laidBeyondPlate(const slicer_config_t& config, const std::vector<PlatePart>& parts, float sizeX,
                              float sizeY)
{
    float lowest = std::numeric_limits<float>::max();
    for (const PlatePart& part : parts)
        if (isModel(part))
            for (const cwmesh::Vector3& v : part.mesh->vertices)
                lowest = std::min(lowest, (part.placement * v).z);
    const float top = lowest + config.firstLayerHeight;
    const float halfX = sizeX / 2, halfY = sizeY / 2;
    const float raft = raftReach(config), brim = brimReach(config), wall = wallOuterReach(config);
    // Supports the backend lays itself stand under the whole model, its raft under them.
    const bool supportedWhole = config.fullSupport.enable;

    PlateOverflow raftOrBrim, onWall;
    Extent all, allBases;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (!isModel(parts[i]) || parts[i].kind != PlatePartKind::Model)
            continue;
        const PartExtents e = extentsOf(parts[i], top);
        const Extent& base = supportedWhole && raft > 0.0f ? e.whole : e.first;
        if (raft > 0.0f && base.beyond(raft, halfX, halfY))
            raftOrBrim.laid = LaidBeyond::Raft, raftOrBrim.parts.push_back(i);
        else if (brim > 0.0f && base.beyond(brim, halfX, halfY))
            raftOrBrim.laid = LaidBeyond::Brim, raftOrBrim.parts.push_back(i);
        all.take(e.whole);
        allBases.take(base);
        onWall.parts.push_back(i);
    }
    if (raftOrBrim.laid != LaidBeyond::None)
        return raftOrBrim;
    // The wall may stand round the raft or the brim rather than the models.
    if (wall > 0.0f && (all.beyond(wall, halfX, halfY) || allBases.beyond(std::max(raft, brim) + wall, halfX, halfY)))
    {
        onWall.laid = LaidBeyond::Wall;
        return onWall;
    }
    return {};
}

} // namespace cwslicer
