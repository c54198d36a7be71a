/*
 * Turns the layers of a resin slice into print figures and a stack of slabs drawn with OpenGL
 * display lists. The constructor takes the layers, works out time, resin and box, and tessellates
 * the parts. The first render() compiles one list per layer and then frees the geometry; later
 * calls replay the lists up to the current layer. Running a list moves the matrix up by one layer
 * height, so lists have to be called in order from the first.
 */
#include "SvgModel.h"

#include "ColorManager.h"
#include "FrameCut.h"
#include "GluPoly2Tri.h"
#include "Singleton.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace graph
{

namespace
{

// Exposure of a layer not counting the time it takes to move to the next one, seconds.
constexpr float layerOverhead = 10.7f;

// Draws through the vertex array currently set. A negative count is taken as 0 and one reaching
// past the end is cut: {3, 0, 1, 2, 5, 7} draws three indices, then one.
void drawRuns(GLenum mode, const std::vector<std::int32_t>& runs)
{
    // Runs are a count followed by that many indices.
    for (std::size_t i = 0; i < runs.size();)
    {
        const auto count = static_cast<std::size_t>(std::max(runs[i], 0));
        const std::size_t available = std::min(count, runs.size() - i - 1);
        if (available > 0)
            glDrawElements(mode, static_cast<GLsizei>(available), GL_UNSIGNED_INT, &runs[i + 1]);
        i += 1 + count;
    }
}

} // namespace

// initSvgVals has to come first, since the other two read m_layers, which it fills.
SvgModel::SvgModel(const std::string& path, svg_file_t& file) : m_fileName(path)
{
    initSvgVals(file);
    initAabb();
    initPolyIndex();
}

// Needs the GL context the lists were made in. m_layerCount still tells how many there are,
// although m_layers is empty by then.
SvgModel::~SvgModel()
{
    if (m_firstList != 0)
        glDeleteLists(static_cast<GLuint>(m_firstList), static_cast<GLsizei>(m_layerCount));
}

void SvgModel::initSvgVals(svg_file_t& file)
{
    const float n = static_cast<float>(file.layers.size());
    const float attach = static_cast<float>(file.attachLayer);
    const float buildIn = static_cast<float>(file.buildInLayer);
    const float ta = file.attachTime;
    const float tb = file.baseTime;
    float t = layerOverhead * n;
    if (file.attachLayer < file.layers.size())
    {
        t += attach * ta;
        const float rest = n - attach;
        if (file.buildInLayer == 0)
            t += rest * tb; // no ramp: every later layer takes the base time
        else
        {
            // The exposure falls linearly from the attach time to the base time.
            const float step = (ta - tb) / buildIn;
            // Ramp layers take the base time plus a shrinking number of steps. With 100 layers, 5
            // attach layers at 30 s, a ramp of 8 and a base of 6 s, step is 3: the ramp adds 3 *
            // (8 + 7 + ... + 1) = 108 s to 95 * 6 = 570 s.
            if (rest > buildIn)
            {
                t += buildIn * (step * (buildIn + 1.0f)) * 0.5f;
                t += rest * tb;
            }
            else
                t += step * (rest + 1.0f) * rest * 0.5f + tb * rest;
        }
    }
    else
        t += n * ta;
    m_printTime = t / 60.0f;

    float area = 0.0f;
    for (const svg_layer_t& layer : file.layers)
        area += layer.area;
    m_resinAmount = static_cast<float>(area * 0.1 * file.layerHeight);
    m_currentLayer = 0;
    m_layerCount = file.layers.size();
    m_layerHeight = file.layerHeight;
    m_layers = std::move(file.layers);
    file.layers.clear();
}

void SvgModel::initAabb()
{
    m_aabb = cwmesh::AABB::invalid;
    for (const svg_layer_t& layer : m_layers)
        for (const svg_part_t& part : layer.parts)
            for (const svg_point_t& p : part.points)
            {
                m_aabb.min.x = std::min(m_aabb.min.x, p.x);
                m_aabb.min.y = std::min(m_aabb.min.y, p.y);
                m_aabb.max.x = std::max(m_aabb.max.x, p.x);
                m_aabb.max.y = std::max(m_aabb.max.y, p.y);
            }
}

void SvgModel::initPolyIndex()
{
    cwmesh::GluPoly2Tri tessellator(cwmesh::GluPoly2Tri::oddWindingRule);
    m_triangles.assign(m_layers.size(), {});
    m_fans.assign(m_layers.size(), {});
    m_strips.assign(m_layers.size(), {});
    std::vector<double> coordinates;
    std::vector<double> added;
    for (std::size_t l = 0; l < m_layers.size(); ++l)
    {
        std::vector<svg_part_t>& parts = m_layers[l].parts;
        m_triangles[l].resize(parts.size());
        m_fans[l].resize(parts.size());
        m_strips[l].resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
        {
            svg_part_t& part = parts[i];
            coordinates.clear();
            for (const svg_point_t& p : part.points)
                coordinates.insert(coordinates.end(), {p.x, p.y, 0.0});
            added.clear();
            tessellator.getIndex(coordinates.data(), static_cast<std::uint32_t>(part.points.size()),
                                 part.contourEnds, added, m_triangles[l][i], m_fans[l][i], m_strips[l][i]);
            // Added points come as x, y, z and go behind the contour points, so existing indices
            // and contourEnds stay valid; z is dropped.
            for (std::size_t k = 0; k + 2 < added.size(); k += 3)
                part.points.push_back({static_cast<float>(added[k]), static_cast<float>(added[k + 1])});
        }
    }
}

void SvgModel::clear()
{
    std::vector<svg_layer_t>().swap(m_layers);
    decltype(m_triangles)().swap(m_triangles);
    decltype(m_fans)().swap(m_fans);
    decltype(m_strips)().swap(m_strips);
}

void SvgModel::render()
{
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT);
    const Color& c = Singleton<ColorManager>::instance()->getGcodeModelColor(ET_RIGHT);
    const GLfloat rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
    // The first call draws while it compiles. If no lists could be made, m_firstList stays 0 and
    // the geometry is kept, so the next call tries again.
    if (m_firstList == 0)
        compileLists();
    else
    {
        // Only lists that exist: the number drawn is set from outside without a bound.
        const std::uint64_t drawn = std::min(m_currentLayer, m_layerCount);
        for (std::uint64_t i = 0; i < drawn && !FrameCut::cut(); ++i)
            glCallList(static_cast<GLuint>(m_firstList + static_cast<std::int64_t>(i)));
    }
    glPopAttrib();
    glPopMatrix();
}

bool SvgModel::compileLists()
{
    // Errors left by earlier GL calls would otherwise end the loop below at its first check.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    const GLuint first = m_layerCount > 0 ? glGenLists(static_cast<GLsizei>(m_layerCount)) : 0;
    if (first == 0)
    {
        std::printf("glGenLists failed!\n");
        return false;
    }
    m_firstList = static_cast<std::int32_t>(first);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (std::uint64_t i = 0; i < m_layerCount; ++i)
    {
        if (glGetError() != GL_NO_ERROR)
            break;
        glNewList(first + static_cast<GLuint>(i), i < m_currentLayer ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
        // Recorded in the list, so replays add up: with a height of 0.05 the third list puts its
        // top at 0.15 and its walls reach down to 0.10.
        glTranslatef(0.0f, 0.0f, m_layerHeight);
        render(static_cast<unsigned long>(i));
        glEndList();
    }
    glPopClientAttrib();
    // glDrawElements copied the vertices it used into the lists, so the geometry is no longer
    // needed.
    clear();
    return true;
}

void SvgModel::render(unsigned long layer)
{
    if (layer >= m_layers.size())
        return;
    const std::vector<svg_part_t>& parts = m_layers[layer].parts;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const svg_part_t& part = parts[i];
        glNormal3f(0.0f, 0.0f, 1.0f);
        // Stride 0 relies on svg_point_t being just two packed floats. The vertices get z = 0, the
        // top of the slab.
        glVertexPointer(2, GL_FLOAT, 0, part.points.data());
        const std::vector<std::int32_t>& triangles = m_triangles[layer][i];
        if (!triangles.empty())
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(triangles.size()), GL_UNSIGNED_INT,
                           triangles.data());
        drawRuns(GL_TRIANGLE_FAN, m_fans[layer][i]);
        drawRuns(GL_TRIANGLE_STRIP, m_strips[layer][i]);
        renderSide(part);
    }
}

// The edge turned a quarter clockwise: (0,0) to (2,0) gives (0,-2,0), which points outward on a
// counterclockwise contour. Its length is the edge's, not 1.
void SvgModel::setNormal(const std::vector<svg_point_t>& points, int from, int to) const
{
    const svg_point_t& a = points[static_cast<std::size_t>(from)];
    const svg_point_t& b = points[static_cast<std::size_t>(to)];
    glNormal3f(b.y - a.y, -(b.x - a.x), 0.0f);
}

void SvgModel::renderSide(const svg_part_t& part) const
{
    const std::vector<svg_point_t>& p = part.points;
    // Walls follow the contours as read; points the tessellator added lie inside the region.
    const int count = part.contourEnds.empty()
                          ? 0
                          : std::min(static_cast<int>(p.size()), std::max(part.contourEnds.back(), 0));
    if (count == 0)
        return;
    const auto wallAt = [&p, this](int j)
    {
        glVertex3f(p[static_cast<std::size_t>(j)].x, p[static_cast<std::size_t>(j)].y, 0.0f);
        glVertex3f(p[static_cast<std::size_t>(j)].x, p[static_cast<std::size_t>(j)].y, -m_layerHeight);
    };
    const auto close = [&](int last, int first)
    {
        setNormal(p, last, first);
        wallAt(first);
        glEnd();
    };
    // One strip per contour, closed back to its first point. With contourEnds {4, 7} the strip of
    // points 0 to 3 is closed from 3 to 0 when j reaches 4, and that of points 4 to 6 after the
    // loop.
    std::size_t nextEnd = 0;
    int start = 0;
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j < count; ++j)
    {
        if (nextEnd < part.contourEnds.size() && part.contourEnds[nextEnd] <= j)
        {
            // Empty contours repeat an end; passing all ends up to j at once keeps them from
            // opening a strip.
            while (nextEnd < part.contourEnds.size() && part.contourEnds[nextEnd] <= j)
                ++nextEnd;
            if (j > start)
            {
                close(j - 1, start);
                glBegin(GL_TRIANGLE_STRIP);
            }
            start = j;
        }
        if (j > 0)
            setNormal(p, j - 1, j);
        wallAt(j);
    }
    close(count - 1, start);
}

} // namespace graph
