// Removal of crossing faces: the face grid against a brute-force candidate search.
// The mesh is two overlapping spheres joined by a bridge of two faces over their tops,
// so that all faces form one connected group; the spheres cross along a circle.
// Each case builds its model outside the timed part and times removeSelfInterSectFace.
#include "../repair/tests/RepairFixtures.h"

#include "core/Intersect.h"
#include "core/SpatialHash.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <set>
#include <utility>

using namespace cwrepair;
using namespace repairtest;

namespace {

const float kRadius = 10.0f;

// Rings and segments of each sphere for about `faces` faces in all.
std::pair<int, int> sphereGrid(int faces)
{
    const int rings = std::max(8, int(std::lround(std::sqrt(double(faces) / 8.0))));
    return {rings, std::max(8, faces / (4 * rings))};
}

Mesh crossingSpheres(int faces)
{
    const auto [rings, segments] = sphereGrid(faces);
    Mesh m = uvSphere(rings, segments, kRadius);
    const uint32_t base = uint32_t(m.points.size());
    append(m, moved(uvSphere(rings, segments, kRadius), Vector3(kRadius, 0, 0)));
    // Vertex 0 is a sphere's north pole and vertex 1 the first corner of its first ring,
    // towards +x; the pole faces hold the sides pole - corner.
    m.tri(0, 1, base);
    m.tri(1, base + 1, base);
    return m;
}

// The brute-force peer: every pair of live, non-neighbouring faces of one group, boxes
// first, then the same pair test.
class BruteForceModel : public ModelRepairData
{
public:
    explicit BruteForceModel(const _s_mesh_data& d) : ModelRepairData(d) {}

protected:
    void searchCrossings(std::vector<Face*>& found) override
    {
        std::vector<Face*> live;
        std::vector<GridBox> boxes;
        for (Face* f : m_faces) {
            if (!f->isDeleted() && hasFinitePositions(*f, m_positions)) {
                live.push_back(f);
                boxes.push_back(faceBoundingBox(*f, m_positions));
            }
        }
        std::vector<char> crossed(live.size(), 0);
        for (std::size_t i = 0; i < live.size(); ++i)
            for (std::size_t j = i + 1; j < live.size(); ++j) {
                Face& f = *live[i];
                Face& c = *live[j];
                if (!boxes[i].overlaps(boxes[j]) || f.m_group != c.m_group || listContains(f.m_neighbors, c.m_id))
                    continue;
                bool any = false;
                recordCrossing(f, c, any);
                if (any)
                    crossed[i] = crossed[j] = 1;
            }
        for (std::size_t i = 0; i < live.size(); ++i)
            if (crossed[i])
                found.push_back(live[i]);
    }
};

// The crossing pairs a model's search finds, before anything is removed.
template <typename Model>
std::set<std::pair<int, int>> crossingPairs(const _s_mesh_data& d)
{
    struct Open : Model
    {
        using Model::Model;
        void search(std::vector<Face*>& found)
        {
            this->removeIsolateFace(10);
            this->searchCrossings(found);
        }
    } model(d);
    std::vector<Face*> found;
    model.search(found);
    std::set<std::pair<int, int>> pairs;
    for (const Face* f : model.getFaces())
        for (int32_t other : model.crossingsOf(*f))
            pairs.insert({std::min(f->m_id, other), std::max(f->m_id, other)});
    return pairs;
}

// Faces deleted must together cover the circle where the spheres cross: at least its
// length over the longest face side. At most every face near the circle goes.
std::pair<int, int> predictedDeletions(const Mesh& m)
{
    const double circle = 2.0 * 3.14159265358979 * kRadius * std::sqrt(3.0) / 2.0;
    double longest = 0.0;
    int near = 0;
    for (const auto& t : m.triangles) {
        double side = 0.0;
        for (int k = 0; k < 3; ++k)
            side = std::max(side, double((m.points[t[k]] - m.points[t[(k + 1) % 3]]).length()));
        longest = std::max(longest, side);
    }
    for (const auto& t : m.triangles) {
        const Vector3 c = (m.points[t[0]] + m.points[t[1]] + m.points[t[2]]) * (1.0f / 3.0f);
        const double x = c.x - kRadius / 2.0, r = std::hypot(double(c.y), double(c.z)) - kRadius * std::sqrt(3.0) / 2.0;
        near += std::hypot(x, r) < 2.0 * longest;
    }
    return {int(circle / longest), near};
}

template <typename Model>
void timeRemoval(benchmark::State& state, const Mesh& mesh)
{
    const _s_mesh_data d = mesh.data();
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Model model(d);
        state.ResumeTiming();
        deleted = model.removeSelfInterSectFace();
    }
    const double faces = double(mesh.triangles.size());
    state.counters["faces"] = faces;
    state.counters["deleted"] = deleted;
    state.counters["time_per_face"] =
        benchmark::Counter(faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const auto range = predictedDeletions(mesh);
    if (deleted < range.first || deleted > range.second)
        state.SkipWithError(("deleted " + std::to_string(deleted) + " faces, outside the predicted " +
                             std::to_string(range.first) + " to " + std::to_string(range.second))
                                .c_str());
}

void BM_SelfIntersectGrid(benchmark::State& state)
{
    timeRemoval<ModelRepairData>(state, crossingSpheres(int(state.range(0))));
}
BENCHMARK(BM_SelfIntersectGrid)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SelfIntersectBrute(benchmark::State& state)
{
    const Mesh mesh = crossingSpheres(int(state.range(0)));
    // Both searches must find the same pairs before their times mean anything.
    const auto grid = crossingPairs<ModelRepairData>(mesh.data());
    const auto brute = crossingPairs<BruteForceModel>(mesh.data());
    state.counters["pairs"] = double(grid.size());
    if (grid != brute || grid.empty()) {
        state.SkipWithError("the grid and the brute force found different crossing pairs");
        return;
    }
    timeRemoval<BruteForceModel>(state, mesh);
}
BENCHMARK(BM_SelfIntersectBrute)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
