/*
 * Checks a batch request, picks the pipeline by support type and supplies the steps the pipelines
 * share: progress points, slicing and contact layout, filtering by the keep list, and unit
 * conversion. A line or pillar run appends to a copy of the caller's lists and swaps it in at the
 * end, so an exception on the way leaves the output alone. Stopping takes the same route: the flag
 * is held per thread while the run lasts, and a progress point that finds it set throws. Slices
 * and unit shapes sit in singletons that runs share.
 */
#include "SupportGeneratorImpl.h"

#include "ModelSliceData.h"
#include "Singleton.h"
#include "SupportLayout.h"
#include "SupportMesh.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace support
{

namespace
{
std::atomic<SupportGeneratorImpl::FailureHook> g_failureHook{nullptr};
// The stop flag of the run on this thread; the stages report progress on the calling thread.
thread_local const std::atomic<bool>* t_stop = nullptr;

// Not derived from std::exception, so a handler for that type between a progress point and
// generateSupport lets it pass.
struct StopRequested
{
};

// Sets the run's stop flag for the duration of a run.
class StopScope
{
public:
    // Remembers the enclosing run's flag, so a run started from a callback on the same thread puts
    // it back when it ends.
    explicit StopScope(const std::atomic<bool>* stop) : m_outer(t_stop) { t_stop = stop; }
    ~StopScope() { t_stop = m_outer; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* m_outer;
};
} // namespace

void SupportGeneratorImpl::setFailureHook(FailureHook hook)
{
    g_failureHook = hook;
}

void SupportGeneratorImpl::reach(cwmesh::ProgressCallback fn, void* user, int percent)
{
    // Leaves the stages the way a failure does, so the output stays as it was.
    if (t_stop && t_stop->load())
        throw StopRequested();
    // Loaded once into a local: a hook cleared by another thread between test and call cannot lead
    // to a call through null.
    if (const FailureHook hook = g_failureHook.load())
        hook(percent);
    if (fn)
        fn(percent, user);
}

// With 2 mesh models and 1 slice model the valid indices are 0 to 2: {2, 0} passes, {0, 0} and {3}
// fail. An empty list passes.
bool SupportGeneratorImpl::acceptKeepList(const std::vector<int>& keep, const ModelInfo& models)
{
    const std::size_t count = models.models.size() + models.slcModels.size();
    std::set<int> seen;
    for (int index : keep)
        if (index < 0 || static_cast<std::size_t>(index) >= count || !seen.insert(index).second)
            return false;
    return true;
}

int SupportGeneratorImpl::generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                                          const SupportParam& param, cwmesh::ProgressCallback fn, void* user,
                                          const std::atomic<bool>* stop)
{
    if (!isUsableSupportParam(param) || !acceptKeepList(keep, models))
        return GenerateRefused;
    // Has to live as long as the pipeline call, since reach finds the flag through the thread's
    // pointer; the destructor restores it on a throw too.
    const StopScope scope(stop);
    try
    {
        if (param.type == Line)
            return generateLineSupport(out, keep, models, param, fn, user);
        if (param.type == Pillar)
            return generatePillarSupport(out, keep, models, param, fn, user);
        return generateTreeSupport(out, keep, models, param, fn, user);
    }
    catch (const StopRequested&)
    {
        // Only a stop becomes a result code; what a hook or callback throws leaves this function
        // as an exception.
        return GenerateStopped;
    }
}

std::vector<SupportPath> SupportGeneratorImpl::makeContacts(const ModelInfo& models, const SupportParam& param,
                                                            const std::vector<int>& keep, cwmesh::ProgressCallback fn,
                                                            void* user, int sliceEnd, int layoutEnd)
{
    ModelSliceData* const cache = Singleton<ModelSliceData>::instance();
    reach(fn, user, 0);
    cache->sliceModel(models, param, fn, user, 0, sliceEnd);
    reach(fn, user, sliceEnd);
    // Boxes follow the mesh-first numbering, so a box's position equals its model's index.
    std::vector<cwmesh::AABB> boxes;
    boxes.reserve(models.models.size() + models.slcModels.size());
    for (const MeshInfo& model : models.models)
        boxes.push_back(model.aabb);
    for (const SlcInfo& model : models.slcModels)
        boxes.push_back(model.aabb);
    std::vector<SupportPath> paths;
    SupportLayout layout;
    layout.setProgressCallback(fn, user, sliceEnd, layoutEnd);
    layout.makeLayout(cache->sliceData(), param, boxes, paths);
    reach(fn, user, layoutEnd);
    filterSupportPath(paths, keep);
    reach(fn, user, layoutEnd + 2);
    return paths;
}

void SupportGeneratorImpl::initCircularShapes(SupportMesh& shapes, const SupportParam& param)
{
    shapes.initialize(param.type, param.postDiameter / 2.0f, param.tipDiameter / 2.0f, param.ballDiameter / 2.0f,
                      param.baseDiameter / 2.0f, param.segments);
}

SupportLists SupportGeneratorImpl::startResult(const SupportLists& out, const ModelInfo& models)
{
    // Lists already in out are carried over, and new supports are appended behind them; resize
    // adds empty lists or cuts surplus ones.
    SupportLists result = out;
    result.resize(models.models.size() + models.slcModels.size());
    return result;
}

void SupportGeneratorImpl::finishResult(SupportLists& result, SupportLists& out, const std::vector<int>& keep,
                                        cwmesh::ProgressCallback fn, void* user)
{
    filterStructures(result, keep);
    // Reported before the swap, so a stop or a throw at this last point still leaves out
    // untouched.
    reach(fn, user, 100);
    out.swap(result);
}

void SupportGeneratorImpl::filterSupportPath(std::vector<SupportPath>& paths, const std::vector<int>& keep)
{
    const std::set<int> kept(keep.begin(), keep.end());
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const SupportPath& path) { return kept.count(path.modelIndex) == 0; }),
                paths.end());
}

// The result follows the order of keep: lists of models 0, 1, 2 with keep {2, 0} become those of 2
// and 0. From then on a position is no longer a model index, so appending by modelIndex has to be
// finished.
void SupportGeneratorImpl::filterStructures(SupportLists& lists, const std::vector<int>& keep)
{
    SupportLists kept;
    kept.reserve(keep.size());
    for (int index : keep)
        kept.push_back(lists.at(static_cast<std::size_t>(index)));
    lists.swap(kept);
}

void SupportGeneratorImpl::clearCachedData()
{
    Singleton<ModelSliceData>::instance()->clear();
    Singleton<SupportMesh>::instance()->destory();
}

// 0.0126 mm becomes 12.6, then 13.1 with the half added, and ends as 13.
ClipperLib::cInt SupportGeneratorImpl::mmToMicron(float mm)
{
    // The product stays single precision and the half is added in double, so values
    // match the planners that round lengths the same way.
    return static_cast<ClipperLib::cInt>(static_cast<double>(mm * 1000.0f) + 0.5);
}

cwmesh::Vector3 SupportGeneratorImpl::convertPointToVector3(const SupportPoint& p, float layerHeight, float offset)
{
    return {static_cast<float>(p.x) / 1000.0f, static_cast<float>(p.y) / 1000.0f,
            layerToMM(p.layer, layerHeight, offset)};
}

// A height inside a layer gets that layer's index: with 0.2 mm layers, 1.5 mm gives 7.5 and so
// layer 7, which converts back to 1.4 mm. layerHeight must not be zero.
SupportPoint SupportGeneratorImpl::convertVector3ToPoint(const cwmesh::Vector3& v, float layerHeight)
{
    SupportPoint p;
    p.x = mmToMicron(v.x);
    p.y = mmToMicron(v.y);
    p.layer = static_cast<std::int32_t>(v.z / layerHeight);
    return p;
}

float SupportGeneratorImpl::layerToMM(std::int32_t layer, float layerHeight, float offset)
{
    return std::max(0.0f, static_cast<float>(layer) * layerHeight + offset);
}

// From (0, 0) on layer 10 to (1000, 500) on layer 0, layer 5 gives f = -5 / -10 = 0.5 and the
// point (500, 250). A layer beyond the ends is not clamped but extrapolated.
ClipperLib::IntPoint SupportGeneratorImpl::calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b,
                                                                  std::int32_t layer)
{
    // Equal layers would divide by zero below, and the early returns spare the end points a
    // rounding trip through float.
    if (layer == a.layer || a.layer == b.layer)
        return {a.x, a.y};
    if (layer == b.layer)
        return {b.x, b.y};
    const float f = static_cast<float>(layer - a.layer) / static_cast<float>(b.layer - a.layer);
    const auto along = [f](ClipperLib::cInt from, ClipperLib::cInt to) {
        return static_cast<ClipperLib::cInt>(static_cast<float>(to - from) * f + static_cast<float>(from));
    };
    return {along(a.x, b.x), along(a.y, b.y)};
}

} // namespace support
