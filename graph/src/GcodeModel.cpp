/*
 * Turns parsed print moves into layers, draws them with OpenGL and answers time, filament and path
 * counts. setCommands builds the layers first, then the bounding box and the consumption figures,
 * so it must run before the two consumption getters. Input that is already split keeps its layers,
 * while a single path is cut into layers by height. The current layer is a count of layers to
 * draw: all of them once layers are built, none after a load that throws.
 */
#include "GcodeModel.h"

#include "ColorManager.h"
#include "Singleton.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace graph
{

namespace
{

// Also serves as the threshold below which a move counts as not extruding.
constexpr float heightTolerance = 0.001f;

bool sameHeight(float a, float b)
{
    return std::fabs(a - b) <= heightTolerance;
}

// A run of moves of one height, kept as indices into the flat list while layers are found.
struct Run
{
    float height;
    std::size_t begin;
    std::size_t count;
};

void setMaterial(const Color& c, float alpha)
{
    const GLfloat rgba[4] = {c.r, c.g, c.b, alpha};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
}

} // namespace

GcodeModel::GcodeModel(const std::string& name) : m_fileName(name) {}

// Fixes the box to -range..range in x and y and 0..range.z in z; setCommands then does not
// recompute it from the layers.
GcodeModel::GcodeModel(const std::string& name, const cwmesh::Vector3& range)
    : m_fileName(name), m_aabb({-range.x, -range.y, 0.0f}, {range.x, range.y, range.z}),
      m_aabbFromLayers(false)
{
}

int GcodeModel::setCommands(const std::vector<LayerCommand>& layers, bool compute, float time,
                            float filament2, float filament1)
{
    // A throw halfway could leave part of the layers built, so the list is emptied before the
    // exception goes on to the caller.
    try
    {
        initlize(layers);
    }
    catch (...)
    {
        clearLayerList();
        throw;
    }
    if (m_aabbFromLayers)
        calcAABB();
    // The parameters arrive as filament2, filament1 but are passed on as filament1, filament2.
    // With compute set, the given figures are ignored.
    m_gcodeConsume = compute ? std::make_unique<GcodeConsume>(layers)
                             : std::make_unique<GcodeConsume>(time, filament1, filament2);
    return 0;
}

void GcodeModel::initlize(const std::vector<LayerCommand>& layers)
{
    if (layers.empty())
        return;
    // A single path in a single layer says nothing about layer bounds, so they are found from the
    // heights of its moves.
    if (layers.size() == 1 && layers.front().paths.size() == 1)
    {
        initlize(layers.front().paths.front().moves);
        return;
    }
    m_layers.reserve(layers.size());
    for (const LayerCommand& in : layers)
    {
        if (in.paths.empty())
            continue;
        m_layers.emplace_back();
        m_layers.back().setPath(in.paths);
    }
    trimEmptyLayers();
}

void GcodeModel::initlize(const std::vector<G1Command>& moves)
{
    const std::size_t n = moves.size();
    std::size_t s = 0;
    while (s < n && std::fabs(static_cast<float>(moves[s].extrusion)) <= heightTolerance)
        ++s;
    if (s == n)
        return;
    // Keeps the one move before the first extruding move: if that is index 5, the scan starts at
    // 4. Index 0 has no predecessor.
    s = s > 0 ? s - 1 : 0;

    std::vector<std::vector<Run>> pending;
    float lastZ = 0.0f;
    bool dip = false;
    for (;;)
    {
        const float z = moves[s].position.z;
        std::size_t m = 1;
        while (s + m < n && sameHeight(moves[s + m].position.z, z))
            ++m;
        // The run that reaches the end is not stored here; s still marks its start for the tail
        // step after the loop.
        if (s + m >= n)
            break;
        if (!dip)
        {
            // With lastZ 0.2 and z 0.4 the layer is 0.2 thick. A negative step counts as 0.2. A
            // step within the tolerance of zero, or too far above maxLayerHeight, is dropped and
            // lastZ stays, so the next run is measured from the last kept height.
            float dz = z - lastZ;
            if (dz < 0.0f)
                dz = 0.2f;
            if (dz > heightTolerance && dz - GcodePath::maxLayerHeight <= heightTolerance)
            {
                pending.push_back({Run{dz, s, m}});
                lastZ = z;
            }
        }
        else if (!pending.empty())
        {
            // A dip (a move down inside a layer, as a Z hop makes) continues the layer it left.
            std::vector<Run>& layer = pending.back();
            // After a layer of height 0.2 at z 0.2, a hop too high to be kept and a return to 0.2
            // add a run of 0.2 + (0.2 - 0.2) = 0.2 to that layer.
            layer.push_back(Run{layer.back().height + (z - lastZ), s, m});
            lastZ = z;
        }
        // Decides how the next run is treated; the break above guarantees that s + m is a valid
        // index.
        dip = moves[s + m].position.z < z - heightTolerance;
        s += m;
    }

    // With last heights 0.3, 0.1, 0.2 and 0.2, the second layer's last run joins the first layer
    // with height 0.1 + 0.3 = 0.4, and the second entry is erased.
    if (pending.size() >= 4 && !sameHeight(pending[1].back().height, pending[2].back().height))
    {
        pending[0].push_back(pending[1].back());
        pending[0].back().height += pending[0].front().height;
        pending.erase(pending.begin() + 1);
    }

    m_layers.reserve(pending.size() + 1);
    for (const std::vector<Run>& runs : pending)
    {
        m_layers.emplace_back();
        for (const Run& r : runs)
            m_layers.back().addPath(r.height, &moves[r.begin], &moves[r.begin] + r.count);
    }
    // The final run becomes a layer only with at least two moves, and it is given lastZ instead of
    // a thickness.
    if (n - s >= 2)
    {
        m_layers.emplace_back();
        m_layers.back().setPath(&moves[s], moves.data() + n, lastZ);
    }
    trimEmptyLayers();
}

// Drops empty layers at both ends only; those in between stay, so the layers around them keep
// their spacing in the count.
void GcodeModel::trimEmptyLayers()
{
    const auto shown = [](const GcodeLayer& l) { return !l.isEmpty(); };
    const auto firstShown = std::find_if(m_layers.begin(), m_layers.end(), shown);
    m_layers.erase(m_layers.begin(), firstShown);
    // Searched after the first erase, which invalidates earlier iterators. The base of the reverse
    // iterator is one past the last shown layer; if none is shown, the list is already empty and
    // this erase does nothing.
    const auto lastShown = std::find_if(m_layers.rbegin(), m_layers.rend(), shown);
    m_layers.erase(lastShown.base(), m_layers.end());
    m_currentLayer = m_layers.size();
}

void GcodeModel::render(float alpha, ExtruderType extruder)
{
    beginRender(std::fabs(alpha - 1.0f) > 0.001f);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // A given extruder lends its colour to both sides; with ET_NONE each side keeps its own. The
    // segments drawn are the same either way.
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
    // Saves the caller's OpenGL state; endRender must follow to restore it and keep the attribute
    // stack balanced.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (translucent)
    {
        // Without depth writes, translucent faces do not hide the ones drawn after them.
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
    // With 3 layers, 5 becomes 3 and -1 becomes 0, which draws nothing.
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
    // Starts from the invalid box so that no earlier extent is merged in; without layers it stays
    // invalid.
    m_aabb = cwmesh::AABB::invalid;
    for (const GcodeLayer& l : m_layers)
        m_aabb.merge(l.getAABB());
}

void GcodeModel::clearLayerList()
{
    std::vector<GcodeLayer>().swap(m_layers);
    m_currentLayer = 0;
}

int GcodeModel::getPathCount(int n) const
{
    // Only -1 means all layers; other values are clamped, so -5 counts none and a value past the
    // end counts all.
    const std::size_t count =
        n == -1 ? m_layers.size() : static_cast<std::size_t>(std::clamp<long long>(n, 0, m_layers.size()));
    std::size_t sets = 0;
    for (std::size_t i = 0; i < count; ++i)
        sets += m_layers[i].modelPaths().size() + m_layers[i].supportPaths().size();
    return static_cast<int>(sets);
}

} // namespace graph
