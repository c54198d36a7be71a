#include "GcodeModel.h"

#include "ColorManager.h"
#include "HugePageResource.h"
#include "Singleton.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <future>

namespace graph
{

namespace
{

constexpr float heightTolerance = 0.001f;

bool sameHeight(float a, float b)
{
    return std::fabs(a - b) <= heightTolerance;
}

// The moves of one layer of a flat move list, kept as indices while layers are found.
struct Run
{
    float height;
    std::size_t begin;
    std::size_t count;
};

bool drawsSegment(const G1Command& from, const G1Command& to, float height)
{
    GcodePath probe;
    return probe.setPath(from, to, height) && !probe.isHidden();
}

void setMaterial(const Color& c, float alpha)
{
    const GLfloat rgba[4] = {c.r, c.g, c.b, alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
}

} // namespace

GcodeModel::GcodeModel(const std::string& name) : m_fileName(name) {}

GcodeModel::GcodeModel(const std::string& name, const cwmesh::Vector3& range)
    : m_fileName(name), m_aabb({-range.x, -range.y, 0.0f}, {range.x, range.y, range.z}),
      m_aabbFromLayers(false)
{
}

int GcodeModel::setCommands(const std::vector<LayerCommand>& layers, bool compute, float time,
                            float filament2, float filament1)
{
    // The estimate reads the same moves as the preview and nothing else: it is worked out on a
    // thread of its own meanwhile (or here, when no thread can be started).
    std::future<std::unique_ptr<GcodeConsume>> estimate;
    if (compute)
        estimate = std::async(std::launch::async | std::launch::deferred,
                              [&layers] { return std::make_unique<GcodeConsume>(layers); });
    try
    {
        initlize(layers);
        m_gcodeConsume =
            compute ? estimate.get() : std::make_unique<GcodeConsume>(time, filament1, filament2);
    }
    catch (...)
    {
        clearLayerList();
        throw;
    }
    reportFlatSegments();
    if (m_aabbFromLayers)
        calcAABB();
    return 0;
}

void GcodeModel::initlize(const std::vector<LayerCommand>& layers)
{
    if (layers.empty())
        return;
    if (layers.size() == 1 && layers.front().paths.size() == 1)
    {
        const PathCommand& path = layers.front().paths.front();
        initlize(path.moves, path.height);
        return;
    }
    std::size_t moves = 0;
    std::vector<const LayerCommand*> laid;
    std::vector<Printed> printed;
    laid.reserve(layers.size());
    printed.reserve(layers.size());
    for (const LayerCommand& in : layers)
    {
        if (in.paths.empty())
            continue;
        const PathCommand& first = in.paths.front();
        Printed p;
        p.stated = first.ratio > 0.0f ? first.height / first.ratio : first.height;
        for (const PathCommand& path : in.paths)
        {
            moves += path.moves.size();
            p.take(path.moves.data(), path.moves.data() + path.moves.size());
        }
        laid.push_back(&in);
        printed.push_back(p);
    }
    const std::vector<Placed> placed = place(printed);
    std::pmr::memory_resource* memory = segmentMemory(moves);
    m_layers.reserve(placed.empty() ? 0 : placed.back().layer + 1);
    for (std::size_t i = 0; i < laid.size(); ++i)
    {
        if (placed[i].layer >= m_layers.size())
            m_layers.emplace_back(memory);
        m_layers.back().setPath(laid[i]->paths, placed[i].thickness[LayerThickness::MODEL],
                                placed[i].thickness[LayerThickness::SUPPORT]);
    }
    trimEmptyLayers();
}

void GcodeModel::initlize(const std::vector<G1Command>& moves, float defaultHeight)
{
    // A layer is opened by a move that draws at a new height; travels, lifts and retractions
    // stay in the layer they happen in, so a z-hop never opens one. Each layer starts at the
    // move before its opener and ends where the next layer starts.
    std::vector<Run> runs;
    float layerZ = 0.0f;
    float height = defaultHeight;
    for (std::size_t i = 1; i < moves.size(); ++i)
    {
        const G1Command& from = moves[i - 1];
        const G1Command& to = moves[i];
        if (!(to.extrusion > from.extrusion) || (!runs.empty() && sameHeight(to.position.z, layerZ)))
            continue;
        const float dz = to.position.z - layerZ;
        // A step down (objects printed one after another) or up by more than a layer keeps
        // the height of the layer before.
        const float h =
            dz > heightTolerance && dz - GcodePath::maxLayerHeight <= heightTolerance ? dz : height;
        // Supports printed in layers of their own may lie a hair above the model's: whether
        // the move draws is judged at a layer's thickness, not at that step.
        if (from.isModel != to.isModel || !drawsSegment(from, to, std::max(h, height)))
            continue;
        if (!runs.empty())
            runs.back().count = i - runs.back().begin;
        runs.push_back(Run{h, i - 1, moves.size() - (i - 1)});
        layerZ = to.position.z;
        height = h;
    }
    std::vector<Printed> printed(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        printed[i].stated = runs[i].height;
        printed[i].take(moves.data() + runs[i].begin, moves.data() + runs[i].begin + runs[i].count);
    }
    const std::vector<Placed> placed = place(printed);
    std::pmr::memory_resource* memory = segmentMemory(moves.size());
    m_layers.reserve(m_layers.size() + (placed.empty() ? 0 : placed.back().layer + 1));
    const std::size_t before = m_layers.size();
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        if (before + placed[i].layer >= m_layers.size())
            m_layers.emplace_back(memory);
        const G1Command* first = moves.data() + runs[i].begin;
        m_layers.back().addPath(placed[i].thickness[LayerThickness::MODEL],
                                placed[i].thickness[LayerThickness::SUPPORT], first, first + runs[i].count);
    }
    m_currentLayer = m_layers.size();
}

void GcodeModel::Printed::take(const G1Command* first, const G1Command* last)
{
    for (const G1Command* m = first; m + 1 < last; ++m)
    {
        const G1Command& from = m[0];
        const G1Command& to = m[1];
        const int kind = to.isModel ? LayerThickness::MODEL : LayerThickness::SUPPORT;
        if (present[kind] || from.isModel != to.isModel || !(to.extrusion > from.extrusion) ||
            from.extruder != to.extruder || (to.position - from.position).length() <= heightTolerance)
            continue;
        present[kind] = true;
        z[kind] = to.position.z;
        if (present[LayerThickness::MODEL] && present[LayerThickness::SUPPORT])
            return;
    }
}

std::vector<GcodeModel::Placed> GcodeModel::place(const std::vector<Printed>& printed)
{
    // A layer of supports printed between two of the model's belongs with the model layer over
    // it: the slider steps through the layers a user counts, and each step shows nothing above
    // the model layer it names. Supports in a gap of the model, on a raft or under a model
    // floating above the plate keep layers of their own.
    using Kind = LayerThickness::Kind;
    LayerThickness thickness;
    std::vector<Placed> placed(printed.size());
    std::vector<std::size_t> held;
    bool modelBefore = false;
    std::size_t next = 0;
    for (std::size_t i = 0; i < printed.size(); ++i)
    {
        const Printed& p = printed[i];
        Placed& out = placed[i];
        const bool supportFirst =
            p.present[Kind::SUPPORT] && (!p.present[Kind::MODEL] || p.z[Kind::SUPPORT] < p.z[Kind::MODEL]);
        for (const Kind kind :
             {supportFirst ? Kind::SUPPORT : Kind::MODEL, supportFirst ? Kind::MODEL : Kind::SUPPORT})
            out.thickness[kind] = p.present[kind] ? thickness.next(kind, p.z[kind], p.stated) : 0.0f;
        for (const Kind kind : {Kind::MODEL, Kind::SUPPORT})
            if (!p.present[kind])
                out.thickness[kind] = p.present[1 - kind] ? out.thickness[1 - kind] : p.stated;
        if (p.present[Kind::SUPPORT] && !p.present[Kind::MODEL] && modelBefore)
        {
            held.push_back(i);
            continue;
        }
        const bool joined = p.present[Kind::MODEL] && thickness.continued(Kind::MODEL);
        for (std::size_t h : held)
            placed[h].layer = joined ? next : next++;
        held.clear();
        out.layer = next++;
        modelBefore = modelBefore || p.present[Kind::MODEL];
    }
    for (std::size_t h : held)
        placed[h].layer = next++;
    return placed;
}

std::pmr::memory_resource* GcodeModel::segmentMemory(std::size_t moves)
{
    // A move makes at most one segment: one block holds them all.
    if (!m_segmentMemory)
        m_segmentMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(
            std::max<std::size_t>(moves, 64) * sizeof(GcodePath), HugePageResource::instance());
    return m_segmentMemory.get();
}

void GcodeModel::reportFlatSegments() const
{
    std::size_t flat = 0;
    for (const GcodeLayer& l : m_layers)
        flat += l.flatCount();
    // One line for the file: printed per segment, it would flood the log.
    if (flat > 0)
        std::printf("GcodeModel: %zu segments of %s have no height\n", flat, m_fileName.c_str());
}

void GcodeModel::trimEmptyLayers()
{
    const auto shown = [](const GcodeLayer& l) { return !l.isEmpty(); };
    const auto firstShown = std::find_if(m_layers.begin(), m_layers.end(), shown);
    m_layers.erase(m_layers.begin(), firstShown);
    const auto lastShown = std::find_if(m_layers.rbegin(), m_layers.rend(), shown);
    m_layers.erase(lastShown.base(), m_layers.end());
    m_currentLayer = m_layers.size();
}

void GcodeModel::render(float alpha, ExtruderType extruder)
{
    beginRender(std::fabs(alpha - 1.0f) > 0.001f);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const ExtruderType right = extruder != ET_NONE ? extruder : ET_RIGHT;
    const ExtruderType left = extruder != ET_NONE ? extruder : ET_LEFT;
    const std::size_t drawn =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_currentLayer, m_layers.size()));
    struct Pass
    {
        const Color& color;
        ExtruderType segments;
        bool model;
    };
    const Pass passes[4] = {
        {colors->getGcodeModelColor(right), ET_RIGHT, true},
        {colors->getGcodeModelColor(left), ET_LEFT, true},
        {colors->getGcodeSupportColor(right), ET_RIGHT, false},
        {colors->getGcodeSupportColor(left), ET_LEFT, false},
    };
    for (const Pass& pass : passes)
    {
        setMaterial(pass.color, alpha);
        for (std::size_t i = 0; i < drawn; ++i)
        {
            if (pass.model)
                m_layers[i].renderModel(pass.segments);
            else
                m_layers[i].renderSupport(pass.segments);
        }
    }
    endRender();
}

void GcodeModel::beginRender(bool translucent)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (translucent)
    {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
        glDepthMask(GL_TRUE);
}

void GcodeModel::endRender()
{
    glPopAttrib();
}

void GcodeModel::setCurrentLayer(int n)
{
    m_currentLayer = n < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(n), m_layers.size());
}

float GcodeModel::getTimeConsume() const
{
    assert(m_gcodeConsume && "m_gcodeConsume");
    return m_gcodeConsume->getTimeConsume();
}

float GcodeModel::getExtrusionConsume(const ExtruderType& e) const
{
    assert(m_gcodeConsume && "m_gcodeConsume");
    return m_gcodeConsume->getExtrusionConsume(e);
}

void GcodeModel::calcAABB()
{
    m_aabb = cwmesh::AABB::invalid;
    for (const GcodeLayer& l : m_layers)
        m_aabb.merge(l.getAABB());
}

void GcodeModel::clearLayerList()
{
    std::vector<GcodeLayer>().swap(m_layers);
    m_segmentMemory.reset();
    m_currentLayer = 0;
}

int GcodeModel::getPathCount(int n) const
{
    const std::size_t count =
        n == -1 ? m_layers.size() : static_cast<std::size_t>(std::clamp<long long>(n, 0, m_layers.size()));
    std::size_t sets = 0;
    for (std::size_t i = 0; i < count; ++i)
        sets += m_layers[i].modelPaths().size() + m_layers[i].supportPaths().size();
    return static_cast<int>(sets);
}

} // namespace graph
