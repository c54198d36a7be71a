/*
 * Feeds contours to the GLU tessellator and gathers what it emits as index lists. Each public
 * getIndex ends up in tessellate(), which points the thread's statics at the caller's vectors,
 * refuses bad input, then sends the vertices contour by contour. GLU answers through begin,
 * vertex, end, combine and error, which know their target only through those statics. Fans and
 * strips are first kept as counted runs; the two converting overloads then pass them to
 * convertIndex(), which unrolls them into plain triangles.
 */
#include "GluPoly2Tri.h"

#include "ContourCrossings.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace cwmesh
{

// 7 is the resting value between primitives: it equals none of the three kinds vertex() accepts,
// so a vertex arriving outside begin and end raises the error flag.
thread_local std::uint32_t GluPoly2Tri::s_type = 7;
thread_local std::uint32_t GluPoly2Tri::s_vexCnt = 0;
thread_local std::vector<double>* GluPoly2Tri::s_newVex = nullptr;
thread_local std::vector<p2t_vex_info_t>* GluPoly2Tri::s_newVexInfo = nullptr;
thread_local std::size_t GluPoly2Tri::s_cntIdx = 0;
thread_local std::vector<std::int32_t>* GluPoly2Tri::s_trisIdx = nullptr;
thread_local std::vector<std::int32_t>* GluPoly2Tri::s_fanIdx = nullptr;
thread_local std::vector<std::int32_t>* GluPoly2Tri::s_stripIdx = nullptr;
thread_local bool GluPoly2Tri::s_isError = false;

namespace
{
// The vertex number travels through the tessellator as its user-data pointer.
void* indexToData(std::int64_t index)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(index));
}

// Inverse of indexToData. A null pointer reads back as 0, so in combine() an empty slot looks the
// same as vertex 0 and only its weight tells them apart.
std::int32_t dataToIndex(void* data)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data));
}

// GLU takes every callback as one generic function pointer type. The cast switches off signature
// checking, so each static's parameters must match what GLU passes for that callback.
template <typename Fn> _GLUfuncptr callback(Fn fn)
{
    return reinterpret_cast<_GLUfuncptr>(fn);
}

// Ends must rise, stay within the vertices and finish exactly at the vertex count;
// anything else would make the contour walk read outside the caller's arrays.
bool contourEndsValid(std::uint32_t vertexCount, const std::vector<std::int32_t>& contourEnds)
{
    // An empty list fails even for zero vertices. For 7 vertices, {3, 3, 7} passes with an empty
    // middle contour, while {4, 3, 7} fails in the loop below; starting from 0 there also rejects
    // a negative end.
    if (contourEnds.empty() || static_cast<std::uint32_t>(contourEnds.back()) != vertexCount)
        return false;
    std::int32_t previous = 0;
    for (std::int32_t e : contourEnds)
    {
        if (e < previous)
            return false;
        previous = e;
    }
    return true;
}
// The tessellator's sweep has no answer for NaN or infinite positions.
bool coordinatesFinite(const double* coordinates, std::uint32_t vertexCount)
{
    // The product is formed in size_t, since three times a large 32-bit count could wrap. z is
    // checked too, as GLU receives all three values.
    for (std::size_t k = 0; k < 3 * static_cast<std::size_t>(vertexCount); ++k)
    {
        if (!std::isfinite(coordinates[k]))
            return false;
    }
    return true;
}

// Each crossing costs the tessellator about as much as an input vertex: allowing as many
// crossings as vertices keeps tangled input within a small multiple of clean input.
std::size_t crossingLimit(std::uint32_t vertexCount)
{
    // The constant leaves room for small contours: 4 vertices may have up to 20 crossings.
    return std::size_t(vertexCount) + 16;
}
} // namespace

GluPoly2Tri::GluPoly2Tri(std::uint32_t windingRule)
{
    m_tess = gluNewTess();
    if (!m_tess)
        throw std::runtime_error("gluNewTess");
    // No edge flag callback is registered, which leaves GLU free to emit fans and strips besides
    // separate triangles.
    gluTessCallback(m_tess, GLU_TESS_BEGIN, callback(&GluPoly2Tri::begin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX, callback(&GluPoly2Tri::vertex));
    gluTessCallback(m_tess, GLU_TESS_END, callback(&GluPoly2Tri::end));
    gluTessCallback(m_tess, GLU_TESS_ERROR, callback(&GluPoly2Tri::error));
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, static_cast<GLdouble>(windingRule));
}

GluPoly2Tri::~GluPoly2Tri()
{
    gluDeleteTess(m_tess);
}

bool GluPoly2Tri::getIndex(const double* coordinates, std::uint32_t vertexCount,
                           const std::vector<std::int32_t>& contourEnds, std::vector<double>& newVertices,
                           std::vector<std::int32_t>& triangles)
{
    // One of the two output pointers is null, and combine() chooses the form of its record by
    // which one is set.
    return convertingCall(coordinates, vertexCount, contourEnds, &newVertices, nullptr, triangles);
}

bool GluPoly2Tri::getIndex(const double* coordinates, std::uint32_t vertexCount,
                           const std::vector<std::int32_t>& contourEnds, std::vector<p2t_vex_info_t>& newVertexInfos,
                           std::vector<std::int32_t>& triangles)
{
    return convertingCall(coordinates, vertexCount, contourEnds, nullptr, &newVertexInfos, triangles);
}

bool GluPoly2Tri::getIndex(const double* coordinates, std::uint32_t vertexCount,
                           const std::vector<std::int32_t>& contourEnds, std::vector<double>& newVertices,
                           std::vector<std::int32_t>& triangles, std::vector<std::int32_t>& fans,
                           std::vector<std::int32_t>& strips)
{
    return tessellate(coordinates, vertexCount, contourEnds, &newVertices, nullptr, triangles, fans, strips);
}

bool GluPoly2Tri::convertingCall(const double* coordinates, std::uint32_t vertexCount,
                                 const std::vector<std::int32_t>& contourEnds, std::vector<double>* newVertices,
                                 std::vector<p2t_vex_info_t>* newVertexInfos, std::vector<std::int32_t>& triangles)
{
    std::vector<std::int32_t> fans;
    std::vector<std::int32_t> strips;
    const bool failed =
        tessellate(coordinates, vertexCount, contourEnds, newVertices, newVertexInfos, triangles, fans, strips);
    // Runs after a failure as well, so `triangles` may have gained a partial result; callers must
    // go by the returned flag.
    convertIndex(triangles, fans, strips);
    return failed;
}

bool GluPoly2Tri::tessellate(const double* coordinates, std::uint32_t vertexCount,
                             const std::vector<std::int32_t>& contourEnds, std::vector<double>* newVertices,
                             std::vector<p2t_vex_info_t>* newVertexInfos, std::vector<std::int32_t>& triangles,
                             std::vector<std::int32_t>& fans, std::vector<std::int32_t>& strips)
{
    // The callbacks write through these pointers, so they must be set before the first vertex is
    // sent. They refer to the caller's vectors and hold for this call only.
    s_vexCnt = vertexCount;
    s_trisIdx = &triangles;
    s_fanIdx = &fans;
    s_stripIdx = &strips;
    s_newVex = newVertices;
    s_newVexInfo = newVertexInfos;
    s_isError = false;
    // The order matters: the ends are validated before anything walks the contours, and the
    // coordinates are known to be finite before crossings are counted. Refusing here, before the
    // polygon is begun, leaves the tessellator with no polygon open.
    if (!coordinates || !contourEndsValid(vertexCount, contourEnds) || !coordinatesFinite(coordinates, vertexCount) ||
        ContourCrossings::count(coordinates, vertexCount, contourEnds, crossingLimit(vertexCount)) >
            crossingLimit(vertexCount))
    {
        s_isError = true;
        return true;
    }
    gluTessCallback(m_tess, GLU_TESS_COMBINE, callback(&GluPoly2Tri::combine));
    gluTessBeginPolygon(m_tess, nullptr);
    gluTessBeginContour(m_tess);
    // With ends {3, 3, 7}, vertex 3 consumes both entries but causes one break, giving contours 0
    // to 2 and 3 to 6.
    std::size_t nextEnd = 0;
    for (std::uint32_t j = 0; j < vertexCount; ++j)
    {
        // Empty contours share an end with their predecessor; skip them all at once.
        bool contourEnded = false;
        while (nextEnd < contourEnds.size() && static_cast<std::uint32_t>(contourEnds[nextEnd]) == j)
        {
            contourEnded = true;
            ++nextEnd;
        }
        // An end of 0 describes an empty leading contour; the contour opened before the loop is
        // still unused then, so no break is made.
        if (contourEnded && j > 0)
        {
            gluTessEndContour(m_tess);
            gluTessBeginContour(m_tess);
        }
        // GLU reads the coordinates but never writes them; its interface lacks the const.
        gluTessVertex(m_tess, const_cast<double*>(coordinates + 3 * static_cast<std::size_t>(j)), indexToData(j));
    }
    // The last end equals the vertex count, which j never reaches, so the final contour is closed
    // here.
    gluTessEndContour(m_tess);
    // GLU has made all its callbacks for this polygon by the time this returns, so the error flag
    // is final only afterwards.
    gluTessEndPolygon(m_tess);
    return s_isError;
}

// Appends in two passes over the runs, first to size the reservation and then to write. Triangles
// already in the vector stay in front.
void GluPoly2Tri::convertIndex(std::vector<std::int32_t>& triangles, const std::vector<std::int32_t>& fans,
                               const std::vector<std::int32_t>& strips)
{
    // Visits each run of `runs`, bounded by the vector so a damaged count cannot read past it.
    auto forEachRun = [](const std::vector<std::int32_t>& runs, auto&& visit) {
        std::size_t pos = 0;
        while (pos < runs.size())
        {
            // `pos` is below the size, so this cannot wrap. A run {5, 1, 2, 3} is cut to three
            // indices, and a negative count is taken as zero, which still advances by one and lets
            // the loop end.
            const std::size_t available = runs.size() - pos - 1;
            const std::size_t n = std::min<std::size_t>(std::max(runs[pos], 0), available);
            visit(runs.data() + pos + 1, n);
            pos += n + 1;
        }
    };
    std::size_t extra = 0;
    // A run of n vertices holds n - 2 triangles, so 5 vertices add 9 indices. The test keeps n - 2
    // from wrapping below zero for shorter runs.
    auto count = [&extra](const std::int32_t*, std::size_t n) { extra += n >= 3 ? 3 * (n - 2) : 0; };
    forEachRun(fans, count);
    forEachRun(strips, count);
    triangles.reserve(triangles.size() + extra);
    forEachRun(fans, [&triangles](const std::int32_t* w, std::size_t n) {
        for (std::size_t k = 1; k + 1 < n; ++k)
            triangles.insert(triangles.end(), {w[0], w[k], w[k + 1]});
    });
    forEachRun(strips, [&triangles](const std::int32_t* w, std::size_t n) {
        for (std::size_t k = 0; k + 2 < n; ++k)
        {
            // Winding alternates along a strip, so odd triangles swap their first two corners: 0,
            // 1, 2, 3 gives (0, 1, 2) and (2, 1, 3), both turning the same way.
            if (k % 2 == 0)
                triangles.insert(triangles.end(), {w[k], w[k + 1], w[k + 2]});
            else
                triangles.insert(triangles.end(), {w[k + 1], w[k], w[k + 2]});
        }
    });
}

void GluPoly2Tri::begin(std::uint32_t type)
{
    s_type = type;
    std::vector<std::int32_t>* runs = type == GL_TRIANGLE_FAN ? s_fanIdx : type == GL_TRIANGLE_STRIP ? s_stripIdx
                                                                                                      : nullptr;
    if (runs)
    {
        // The place of the count is kept as an index, because later push_backs may move the
        // vector's storage. The 0 written next is raised by vertex() for every index it adds.
        s_cntIdx = runs->size();
        runs->push_back(0);
    }
    else if (type != GL_TRIANGLES)
        s_isError = true;
}

void GluPoly2Tri::vertex(void* data)
{
    const std::int32_t index = dataToIndex(data);
    std::vector<std::int32_t>* runs = s_type == GL_TRIANGLE_FAN     ? s_fanIdx
                                      : s_type == GL_TRIANGLE_STRIP ? s_stripIdx
                                                                    : nullptr;
    if (runs)
    {
        runs->push_back(index);
        // After vertices 4, 5 and 6 the run reads {3, 4, 5, 6}, the layout convertIndex() walks.
        ++(*runs)[s_cntIdx];
    }
    else if (s_type == GL_TRIANGLES)
        s_trisIdx->push_back(index);
    else
        s_isError = true;
}

void GluPoly2Tri::end()
{
    s_type = 7;
}

// The code itself is dropped; tessellate() returns the flag once the polygon has ended.
void GluPoly2Tri::error(std::uint32_t)
{
    s_isError = true;
}

void GluPoly2Tri::combine(const double coordinates[3], void* vertexData[4], const float weights[4], void** outData)
{
    std::int64_t newIndex = 0;
    if (s_newVex)
    {
        // The number is taken before the insertion: with 8 input vertices and 3 doubles already
        // stored, the new vertex is 9. Counting whole triples relies on the vector holding only
        // vertices created in this call when it starts.
        newIndex = static_cast<std::int64_t>(s_vexCnt) + static_cast<std::int64_t>(s_newVex->size() / 3);
        s_newVex->insert(s_newVex->end(), {coordinates[0], coordinates[1], coordinates[2]});
    }
    else if (s_newVexInfo)
    {
        newIndex = static_cast<std::int64_t>(s_vexCnt) + static_cast<std::int64_t>(s_newVexInfo->size());
        p2t_vex_info_t info;
        info.x = coordinates[0];
        info.y = coordinates[1];
        info.z = coordinates[2];
        for (int i = 0; i < 4; ++i)
        {
            // A source may itself be a vertex created earlier, in which case its index is at or
            // above the input count.
            info.index[i] = dataToIndex(vertexData[i]);
            info.weight[i] = weights[i];
        }
        s_newVexInfo->push_back(info);
    }
    else
    {
        // Nowhere to record the crossing: the triangles would use an unknown vertex.
        s_isError = true;
    }
    *outData = indexToData(newIndex);
}

} // namespace cwmesh
