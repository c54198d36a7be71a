/*
 * Looks for the flat region of a mesh whose plane has the vertices on or behind it, larger regions
 * being tried first. getLevelPlane runs the steps in a fixed order: pair triangles along edges,
 * flood them into regions of like normal, drop small regions, merge those on one plane, then rank
 * and test. One list of planes passes through the later steps and is changed in place, each step
 * relying on the order the one before left. The mesh is checked once at the start, and getPlanes
 * then indexes it without checks of its own.
 */
#include "MeshLevel.h"

#include <algorithm>
#include <cmath>

namespace cwmesh
{

namespace
{
void sortByArea(std::vector<MeshLevel::PlaneInfo>& planes)
{
    std::sort(planes.begin(), planes.end(),
              [](const MeshLevel::PlaneInfo& a, const MeshLevel::PlaneInfo& b) { return a.area > b.area; });
}

// Areas within 5 % of each other are ordered by the more downward-facing normal.
bool ranksBefore(const MeshLevel::PlaneInfo& a, const MeshLevel::PlaneInfo& b)
{
    // With 106 against 100 the area decides, as 106 exceeds 105; with 104 against 100 neither area
    // test holds and the lower normal z goes first.
    if (a.area > 1.05f * b.area)
        return true;
    if (1.05f * a.area < b.area)
        return false;
    return a.plane.normal.z < b.plane.normal.z;
}

// The ranking above is not transitive, which std::sort may answer by running off the
// range; insertion sort only ever compares neighbours inside it.
void sortByRank(std::vector<MeshLevel::PlaneInfo>& planes)
{
    // Areas 100, 104 and 108 show the gap: 108 beats 100, yet 104 ties with both. The result
    // therefore depends on the order coming in, which mergePlanes leaves by falling area.
    for (std::size_t i = 1; i < planes.size(); ++i)
    {
        for (std::size_t j = i; j > 0 && ranksBefore(planes[j], planes[j - 1]); --j)
            std::swap(planes[j], planes[j - 1]);
    }
}

// The search trusts its input only as far as the mesh is well formed.
bool isSearchable(const Mesh& mesh)
{
    const std::size_t triangles = mesh.indices.size() / 3;
    // Normals are per triangle, so there must be at least one for each.
    if (triangles == 0 || mesh.normals.size() < triangles)
        return false;
    const std::size_t vertexCount = mesh.vertices.size();
    for (std::size_t k = 0; k < triangles * 3; ++k)
    {
        if (mesh.indices[k] >= vertexCount)
            return false;
    }
    // A NaN coordinate would give NaN areas, which break the strict ordering std::sort needs in
    // sortByArea.
    for (const Vector3& p : mesh.vertices)
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    return true;
}
} // namespace

bool MeshLevel::getLevelPlane(const Mesh& mesh, Plane& plane)
{
    if (!isSearchable(mesh))
        return false;
    Adjacency adjacency;
    getAdjacents(mesh, adjacency);
    std::vector<PlaneInfo> planes;
    getPlanes(mesh, adjacency, planes);
    // Swapping with an empty vector gives the memory back before the later steps; clear() would
    // keep it.
    Adjacency().swap(adjacency);
    selLargePlanes(planes);
    mergePlanes(planes);
    const int winner = findLevelPlane(mesh, planes);
    // No plane qualified; the caller's plane is left as it was.
    if (winner < 0)
        return false;
    plane.normal = planes[winner].plane.normal;
    plane.d = planes[winner].plane.d;
    return true;
}

void MeshLevel::getAdjacents(const Mesh& mesh, Adjacency& adjacency)
{
    const std::size_t triangles = mesh.indices.size() / 3;
    adjacency.assign(triangles, {noNeighbour, noNeighbour, noNeighbour});
    // The edges still waiting for their reverse, kept per first vertex: a slice of `open`
    // from start[v] with used[v] entries, sized for every corner at v. A short scan there
    // answers what a hash map of directed edges would, in the same order of decisions.
    const std::uint32_t* idx = mesh.indices.data();
    // Sized by the indices themselves: this step is also called on meshes not yet checked.
    std::size_t vertexCount = 0;
    for (std::size_t k = 0; k < triangles * 3; ++k)
        vertexCount = std::max<std::size_t>(vertexCount, std::size_t(idx[k]) + 1);
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    // Counted one place further on, so that the running sum below turns counts into offsets:
    // vertices with 2, 1 and 3 corners give start 0, 2, 3, 6.
    for (std::size_t k = 0; k < triangles * 3; ++k)
        ++start[idx[k] + 1];
    for (std::size_t v = 1; v <= vertexCount; ++v)
        start[v] += start[v - 1];
    struct OpenEdge
    {
        std::uint32_t to;
        std::uint32_t face;
    };
    // Each corner begins exactly one edge, so the slice of a vertex cannot overflow into the next.
    std::vector<OpenEdge> open(triangles * 3);
    std::vector<std::uint32_t> used(vertexCount, 0);
    const auto find = [&](std::uint32_t from, std::uint32_t to) -> OpenEdge* {
        OpenEdge* first = open.data() + start[from];
        for (OpenEdge* e = first; e != first + used[from]; ++e)
        {
            if (e->to == to)
                return e;
        }
        return nullptr;
    };
    for (std::uint32_t f = 0; f < triangles; ++f)
    {
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t u = idx[3 * f + k];
            const std::uint32_t t = idx[3 * f + (k + 1) % 3];
            // Triangles wound alike run their shared edge in opposite directions: 0,1,2 leaves 1
            // to 2 open, and 2,1,3 brings 2 to 1 and finds it. The pair is then closed by moving
            // the last open entry of the slice into its place. An edge already open in the same
            // direction is not entered twice, so a search has one possible answer.
            if (OpenEdge* opposite = find(t, u))
            {
                makeAdjacent(adjacency, opposite->face, f);
                *opposite = open[start[t] + --used[t]];
            }
            else if (!find(u, t))
                open[start[u] + used[u]++] = {t, f};
        }
    }
}

void MeshLevel::makeAdjacent(Adjacency& adjacency, std::uint32_t a, std::uint32_t b)
{
    // A neighbour goes into the first free slot, or over the last one when none is free.
    // getAdjacents matches each edge at most once, so it gives a triangle no more than three.
    auto addTo = [&adjacency](std::uint32_t owner, std::uint32_t neighbour) {
        auto& slots = adjacency[owner];
        auto slot = std::find(slots.begin(), slots.end(), noNeighbour);
        *(slot == slots.end() ? slots.end() - 1 : slot) = neighbour;
    };
    addTo(b, a);
    addTo(a, b);
}

float MeshLevel::getTriArea(const std::vector<Vector3>& vertices, const std::vector<std::uint32_t>& indices,
                            std::size_t i)
{
    const Vector3& a = vertices[indices[3 * i]];
    const Vector3& b = vertices[indices[3 * i + 1]];
    const Vector3& c = vertices[indices[3 * i + 2]];
    // `i` is the number of the triangle, not a position in indices. Legs of 3 and 4 at a right
    // angle give a cross product of length 12 and an area of 6.
    return 0.5f * (b - a).crossProduct(c - a).length();
}

void MeshLevel::getPlanes(const Mesh& mesh, const Adjacency& adjacency, std::vector<PlaneInfo>& planes)
{
    const std::size_t triangles = adjacency.size();
    std::vector<bool> visited(triangles, false);
    std::vector<std::uint32_t> stack;
    for (std::uint32_t seed = 0; seed < triangles; ++seed)
    {
        if (visited[seed])
            continue;
        // Neighbours are compared with the seed and not with the triangle they were reached from,
        // so a gently curved surface cannot drift into one region.
        const Vector3 seedNormal = mesh.normals[seed];
        visited[seed] = true;
        stack.push_back(seed);
        float total = 0.0f;
        float largestArea = 0.0f;
        std::uint32_t largest = seed;
        while (!stack.empty())
        {
            const std::uint32_t t = stack.back();
            stack.pop_back();
            const float area = getTriArea(mesh.vertices, mesh.indices, t);
            // The largest triangle gives the region its normal and point. largestArea must be
            // raised after this test, or `largest` would stay at the seed.
            if (area > largestArea)
                largest = t;
            for (std::uint32_t n : adjacency[t])
            {
                // The limit is an angle of about 0.26 degrees. A triangle with a zero normal fails
                // it against any seed and stays a region of its own.
                if (n != noNeighbour && !visited[n] && mesh.normals[n].dotProduct(seedNormal) > 0.99999f)
                {
                    // Marked when pushed, not when popped, so a triangle reached from two sides is
                    // counted once.
                    visited[n] = true;
                    stack.push_back(n);
                }
            }
            total += area;
            largestArea = std::max(largestArea, area);
        }
        PlaneInfo info;
        info.plane = Plane(mesh.normals[largest], mesh.vertices[mesh.indices[3 * largest]]);
        info.area = total;
        planes.push_back(info);
    }
}

void MeshLevel::selLargePlanes(std::vector<PlaneInfo>& planes)
{
    sortByArea(planes);
    float total = 0.0f;
    for (const PlaneInfo& p : planes)
        total += p.area;
    // One percent of the total, capped at 25, but at least 0.2 percent: a total of 1000 gives 10,
    // 5000 gives 25 and 20000 gives 40. A finely rounded mesh may have no region that large, and
    // the list ends empty.
    const float threshold = std::max(0.002f * total, std::min(0.01f * total, 25.0f));
    // The list is sorted by falling area, so what follows the first small region is small too.
    const auto firstSmall =
        std::find_if(planes.begin(), planes.end(), [threshold](const PlaneInfo& p) { return p.area < threshold; });
    planes.erase(firstSmall, planes.end());
}

void MeshLevel::mergePlanes(std::vector<PlaneInfo>& planes)
{
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        if (!(planes[i].area > 0.0f))
            continue;
        for (std::size_t j = i + 1; j < planes.size(); ++j)
        {
            // The earlier plane is the larger of the two, thanks to the sort in selLargePlanes,
            // and its normal and distance stand for both. The area set to 0 marks the other as
            // taken.
            if (planes[j].area > 0.0f && planes[i].plane.normal.dotProduct(planes[j].plane.normal) > 0.99999f &&
                std::fabs(planes[i].plane.d - planes[j].plane.d) < 1e-4f)
            {
                planes[i].area += planes[j].area;
                planes[j].area = 0.0f;
            }
        }
    }
    // Merging changed the areas; sorting again also moves the emptied entries to the end, where
    // they are cut off.
    sortByArea(planes);
    const auto firstEmpty =
        std::find_if(planes.begin(), planes.end(), [](const PlaneInfo& p) { return p.area <= 0.0f; });
    planes.erase(firstEmpty, planes.end());
}

int MeshLevel::findLevelPlane(const Mesh& mesh, std::vector<PlaneInfo>& planes)
{
    for (PlaneInfo& p : planes)
    {
        // A bonus for regions facing almost exactly down: 80 counts as 120 and goes before an
        // upright region of 110. From here on area is a rank value, no longer a measured area.
        if (p.plane.normal.z < -0.9999999f)
            p.area *= 1.5f;
    }
    sortByRank(planes);
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        const Plane& plane = planes[i].plane;
        // No vertex may lie more than 0.005 in front of the plane, so a region inside a recess is
        // passed over. The first plane in rank that passes wins.
        const bool supports = std::all_of(mesh.vertices.begin(), mesh.vertices.end(),
                                          [&plane](const Vector3& p) { return plane.getDistance(p) <= 0.005f; });
        if (supports)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace cwmesh
