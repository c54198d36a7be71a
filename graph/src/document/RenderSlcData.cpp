/*
 * Turns sliced contour layers into compiled OpenGL display lists, and into per-layer groups of
 * nested contours used for picking. Construction makes the tessellator, then the bounds, then the
 * lists, then the groups; rendering replays the lists and compiles them again if there are none.
 * Each layer becomes a slab: the tessellator's callbacks issue GL vertices straight into the list
 * being compiled, and the walls are added as quad strips. Drawing and grouping use one filter for
 * contours, so a contour that is not drawn is not grouped either. The groups come from sorting
 * contours by box size and searching upwards for the nearest one that covers them.
 */
#include "RenderSlcData.h"

#include "FrameCut.h"
#include "Geometry2d.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace graph
{

namespace
{

using namespace geometry2d;
using Contour = std::vector<cwmesh::Vector2>;

const char* const sourceName = "src/RenderSlcData";

std::function<unsigned int()>& errorProbe()
{
    // One probe for the whole process, so setting it affects the compiling of each instance; while
    // it is empty, readError() asks OpenGL itself.
    static std::function<unsigned int()> probe;
    return probe;
}

GLenum readError()
{
    return errorProbe() ? errorProbe()() : glGetError();
}

// Contours of fewer than two points have no area and no wall: they take no part.
// A contour of fewer than two points, or with a point that is not a number or lies beyond any
// build plate, draws nothing and takes no part in picking: the polygon relations rescale their
// input to integers and overflow on such points.
constexpr float kFarthestPoint = 1.0e5f;

bool usable(const Contour& c)
{
    // A comparison with NaN is false, so the <= test rejects NaN as well as infinities; a
    // coordinate of exactly kFarthestPoint passes.
    return c.size() >= 2 && std::all_of(c.begin(), c.end(), [](const cwmesh::Vector2& p) {
               return std::fabs(p.x) <= kFarthestPoint && std::fabs(p.y) <= kFarthestPoint;
           });
}

// Coordinate values a layer puts into the lists.
std::size_t layerValues(const std::vector<Contour>& layer)
{
    // Must match what renderSurface() appends for one face, since the buffer is reserved from this
    // number: three values per point, the first point left out. A square stored as 5 points gives
    // 3 * 4 = 12.
    std::size_t n = 0;
    for (const Contour& c : layer)
        if (usable(c))
            n += 3 * (c.size() - 1);
    return n;
}

AABB2f contourBox(const Contour& c)
{
    AABB2f box;
    for (const cwmesh::Vector2& p : c)
        box.merge(p.x, p.y);
    return box;
}

Polygon toPolygon(const Contour& c)
{
    Polygon polygon;
    for (const cwmesh::Vector2& p : c)
        bg::append(polygon.outer(), Point(p.x, p.y));
    // Brings the ring to the orientation and closure the polygon type expects, so the covering
    // test does not depend on which way a contour runs.
    bg::correct(polygon);
    return polygon;
}

} // namespace

void RenderSlcData::setErrorProbe(std::function<unsigned int()> probe)
{
    errorProbe() = std::move(probe);
}

RenderSlcData::RenderSlcData(const std::shared_ptr<cwmesh::slc_data_t>& data) : m_data(data)
{
    m_tess = gluNewTess();
    if (!m_tess)
        throw std::runtime_error("gluNewTess");
    gluTessCallback(m_tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(glBegin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(glVertex3dv));
    gluTessCallback(m_tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(glEnd));
    calcAABB();
    // A constructor that throws never reaches the destructor, so the tessellator has to be freed
    // here before the exception goes on.
    try
    {
        generateDisplayList();
    }
    catch (...)
    {
        gluDeleteTess(m_tess);
        throw;
    }
    makePolygons();
}

RenderSlcData::~RenderSlcData()
{
    destoryDisplayList();
    gluDeleteTess(m_tess);
    std::printf("Destory RenderSlcData\n");
    std::fflush(stdout);
}

void RenderSlcData::render()
{
    // Also a second attempt after a failed compile: fail() leaves no lists behind, and the
    // constructor does not look at the returned error code.
    if (m_displayLists.empty())
        generateDisplayList();
    for (std::uint32_t id : m_displayLists)
    {
        // Asked before each list, so a cut takes effect between lists and the remaining ones stay
        // undrawn for this call.
        if (FrameCut::cut())
            return;
        glCallList(id);
    }
}

void RenderSlcData::destoryDisplayList()
{
    for (std::uint32_t id : m_displayLists)
        if (glIsList(id))
            glDeleteLists(id, 1);
    m_displayLists.clear();
}

void RenderSlcData::calcAABB()
{
    m_aabb = cwmesh::AABB::invalid;
    if (!m_data)
        return;
    // Only x and y matter in this loop; the z passed in is a filler, as both z bounds are set from
    // the layer count afterwards. With minZ 0, 10 layers of 0.5 end at 5.
    for (const auto& layer : m_data->layers)
        for (const Contour& c : layer)
            for (const cwmesh::Vector2& p : c)
                m_aabb.merge(cwmesh::Vector3(p.x, p.y, m_aabb.min.z));
    m_aabb.min.z = m_data->minZ;
    m_aabb.max.z = m_data->minZ + static_cast<float>(m_data->layers.size()) * m_data->layerThickness;
}

// Called only while no list is open. The lists go and the flag is set before the throw, so a
// caller catching std::bad_alloc finds that state already in place.
int RenderSlcData::fail(unsigned int error, int line, bool deleteLists)
{
    std::printf("[%s, %d]: OpenGL Error, ErrorCode = %d, ErrorString = %s\n", sourceName, line,
                static_cast<int>(error), reinterpret_cast<const char*>(gluErrorString(error)));
    std::fflush(stdout);
    if (deleteLists)
        destoryDisplayList();
    if (error == GL_OUT_OF_MEMORY)
    {
        m_unrenderable = true;
        throw std::bad_alloc();
    }
    return static_cast<int>(error);
}

int RenderSlcData::generateDisplayList()
{
    // Discards an error left by earlier GL calls so that it is not blamed on this compile. A probe
    // is asked here too: a run with a single list asks it three times, here, after glGenLists and
    // at the end.
    readError();
    destoryDisplayList();
    if (!m_data)
        return 0;
    double z = m_data->minZ;
    GLuint id = glGenLists(1);
    GLenum error = readError();
    // glGenLists can return 0 without an error being read; a substitute code keeps the result from
    // looking like success.
    if (error != GL_NO_ERROR || id == 0)
        return fail(error != GL_NO_ERROR ? error : GL_INVALID_OPERATION, 160, false);
    // Recorded before compiling, so that a later failure finds this list and deletes it.
    m_displayLists.push_back(id);
    glNewList(id, GL_COMPILE);
    std::size_t count = 0;
    std::vector<double> buffer;
    const double thickness = m_data->layerThickness;
    for (std::size_t k = 0; k < m_data->layers.size(); ++k)
    {
        const std::size_t n = layerValues(m_data->layers[k]);
        buffer.clear();
        // Room for one face is enough: renderSurface() empties the buffer after each face and
        // clear() keeps the capacity for the next.
        buffer.reserve(n);
        // Checked between layers, so a layer is never split and a list may pass the limit by its
        // last layer. With 12000 values per layer, the count is 24000 after two layers and the
        // third starts a new list.
        if (count > valuesPerList)
        {
            glEndList();
            id = glGenLists(1);
            error = readError();
            if (error != GL_NO_ERROR || id == 0)
                return fail(error != GL_NO_ERROR ? error : GL_INVALID_OPERATION, 181, true);
            m_displayLists.push_back(id);
            glNewList(id, GL_COMPILE);
            count = 0;
        }
        renderSurface(k, buffer, z, false);
        renderSurface(k, buffer, z + thickness, true);
        renderSide(k, thickness, z);
        // The same sum gave this slab's top, so the next slab's bottom meets it exactly.
        z += thickness;
        count += n;
    }
    glEndList();
    error = readError();
    if (error != GL_NO_ERROR)
        return fail(error, 204, true);
    return 0;
}

void RenderSlcData::renderSurface(std::size_t layer, std::vector<double>& buffer, double z, bool top)
{
    glNormal3d(0.0, 0.0, top ? 1.0 : -1.0);
    // The tessellator's default odd winding rule applies: a contour inside another cuts a hole and
    // one inside that hole is solid again, whatever their order or direction.
    gluTessBeginPolygon(m_tess, nullptr);
    for (const Contour& c : m_data->layers[layer])
    {
        if (!usable(c))
            continue;
        gluTessBeginContour(m_tess);
        // The last point repeats the first: the first is left out.
        for (std::size_t i = 1; i < c.size(); ++i)
        {
            // Reserved to the layer's size beforehand: the tessellator keeps these addresses.
            buffer.insert(buffer.end(), {c[i].x, c[i].y, z});
            double* v = &buffer[buffer.size() - 3];
            gluTessVertex(m_tess, v, v);
        }
        gluTessEndContour(m_tess);
    }
    gluTessEndPolygon(m_tess);
    // Only now may the values go, because the vertex callback can read them until the polygon has
    // ended.
    buffer.clear();
}

void RenderSlcData::renderSide(std::size_t layer, double thickness, double z)
{
    for (const Contour& c : m_data->layers[layer])
    {
        if (!usable(c))
            continue;
        const std::size_t n = c.size();
        glBegin(GL_QUAD_STRIP);
        for (std::size_t i = 0; i < n; ++i)
        {
            const cwmesh::Vector2& prev = c[i == 0 ? n - 1 : i - 1];
            // Normal of the edge arriving at this point, turned to the right of travel: from (0,0)
            // to (2,0) it is (0,-2), which faces out of a counter-clockwise contour and into the
            // opening of a clockwise hole.
            glNormal3d(c[i].y - prev.y, -(c[i].x - prev.x), 0.0);
            glVertex3d(c[i].x, c[i].y, z);
            glVertex3d(c[i].x, c[i].y, z + thickness);
        }
        glNormal3d(c[0].y - c[n - 1].y, -(c[0].x - c[n - 1].x), 0.0);
        glVertex3d(c[0].x, c[0].y, z);
        glVertex3d(c[0].x, c[0].y, z + thickness);
        glEnd();
    }
}

void RenderSlcData::makePolygons()
{
    // Sized first because the steps below check against it and write into it; without data it is
    // empty and the loop never touches m_data.
    m_layerPolygons.assign(m_data ? m_data->layers.size() : 0, LayerPolygonSet());
    for (std::size_t k = 0; k < m_layerPolygons.size(); ++k)
    {
        std::vector<LayerPolygon::Entry> sorted;
        makeSortedLayerPolygon(sorted, k);
        makeLayerPolygonTree(sorted, k);
    }
}

void RenderSlcData::makeSortedLayerPolygon(std::vector<LayerPolygon::Entry>& sorted, std::size_t layer)
{
    assert(layer < m_layerPolygons.size() && "layer");
    const auto& contours = m_data->layers.at(layer);
    sorted.clear();
    for (std::size_t i = 0; i < contours.size(); ++i)
        if (usable(contours[i]))
            sorted.push_back({static_cast<std::int32_t>(i), contourBox(contours[i])});
    // A box that contains another has a diagonal at least as long, so a parent is found later in
    // this order. The stable sort keeps equal sizes in file order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const LayerPolygon::Entry& a, const LayerPolygon::Entry& b) {
        return a.box.squaredDiagonal() < b.box.squaredDiagonal();
    });
}

// Here parent and child are positions in sorted, not contour indices. The cheap box test spares
// most unrelated pairs the polygon conversion; covered_by also accepts contours that touch or
// coincide.
bool RenderSlcData::isParent(const std::vector<LayerPolygon::Entry>& sorted, std::size_t layer, std::size_t parent,
                             std::size_t child) const
{
    assert(layer < m_layerPolygons.size() && "layer");
    const LayerPolygon::Entry& p = sorted[parent];
    const LayerPolygon::Entry& c = sorted[child];
    if (!p.box.contains(c.box))
        return false;
    const auto& contours = m_data->layers.at(layer);
    try
    {
        return bg::covered_by(toPolygon(contours[c.index]), toPolygon(contours[p.index]));
    }
    catch (const std::exception&)
    {
        // Coordinates too far apart for the relation's integer rescaling: not nested.
        return false;
    }
}

// Takes the list as makeSortedLayerPolygon() leaves it. For an outer ring 0, a hole 1 in it and an
// island 2 in the hole, the parents are -1, 0 and 1, and the groups become {0, 1} and {2}.
void RenderSlcData::makeLayerPolygonTree(const std::vector<LayerPolygon::Entry>& sorted, std::size_t layer)
{
    const std::size_t contourCount = m_data->layers.at(layer).size();
    // The parent of each contour by index, -1 for a root; the smallest covering contour wins.
    std::vector<std::int32_t> parent(contourCount, -1);
    std::vector<const LayerPolygon::Entry*> byIndex(contourCount, nullptr);
    for (std::size_t i = 0; i < sorted.size(); ++i)
    {
        byIndex[sorted[i].index] = &sorted[i];
        // Looking only at later entries rules out cycles: of two identical contours 0 and 1, 0
        // gets 1 as its parent and 1 stays a root.
        for (std::size_t j = i + 1; j < sorted.size(); ++j)
        {
            if (isParent(sorted, layer, j, i))
            {
                parent[sorted[i].index] = sorted[j].index;
                break;
            }
        }
    }
    // A root's group holds itself and its holes; a hole's group holds its islands. The root
    // leads its group whatever its index, so that picks take it as the outer ring even when
    // a file lists a hole before its outer contour.
    std::vector<std::vector<std::int32_t>> groups(contourCount);
    for (std::size_t c = 0; c < contourCount; ++c)
    {
        // Null marks a contour that was filtered out; its parent is still -1, so without this test
        // it would pass for a root.
        if (!byIndex[c])
            continue;
        // With a hole at index 0 and its outer ring at 1, group 1 already holds 0 when the ring
        // arrives; inserting at the front gives {1, 0}.
        if (parent[c] < 0)
            groups[c].insert(groups[c].begin(), static_cast<std::int32_t>(c));
        else
            groups[static_cast<std::size_t>(parent[c])].push_back(static_cast<std::int32_t>(c));
    }
    LayerPolygonSet& set = m_layerPolygons[layer];
    set = LayerPolygonSet();
    for (const auto& group : groups)
    {
        if (group.empty())
            continue;
        LayerPolygon polygon;
        for (std::int32_t c : group)
        {
            polygon.entries.push_back(*byIndex[c]);
            polygon.box.merge(byIndex[c]->box);
        }
        set.box.merge(polygon.box);
        set.polygons.push_back(std::move(polygon));
    }
}

} // namespace graph
