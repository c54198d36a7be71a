#pragma once

#include <cstdint>
#include <vector>

struct GLUtesselator;

namespace cwmesh
{

// A vertex the tessellator created where edges cross, with its four source vertices
// (0 for slots the tessellator leaves empty) and their weights.
struct p2t_vex_info_t
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t index[4] = {0, 0, 0, 0};
    double weight[4] = {0.0, 0.0, 0.0, 0.0};
};

// Triangulates closed planar contours through the GLU tessellator. GLU's callbacks carry no
// user pointer, so results are collected in statics of the calling thread: one triangulation at
// a time per thread (model files are read in worker threads while others triangulate).
// Indices at or above the vertex count refer to new vertices, in the order they were created.
// Output vectors are appended to, never cleared. Each getIndex returns true on error; contours
// whose edges cross each other more often than they have vertices are refused as an error.
class GluPoly2Tri
{
public:
    static constexpr std::uint32_t oddWindingRule = 100130;

    explicit GluPoly2Tri(std::uint32_t windingRule = oddWindingRule);
    ~GluPoly2Tri();
    GluPoly2Tri(const GluPoly2Tri&) = delete;
    GluPoly2Tri& operator=(const GluPoly2Tri&) = delete;

    bool getIndex(const double* coordinates, std::uint32_t vertexCount, const std::vector<std::int32_t>& contourEnds,
                  std::vector<double>& newVertices, std::vector<std::int32_t>& triangles);
    bool getIndex(const double* coordinates, std::uint32_t vertexCount, const std::vector<std::int32_t>& contourEnds,
                  std::vector<p2t_vex_info_t>& newVertexInfos, std::vector<std::int32_t>& triangles);
    // Raw variant: fan and strip runs (count, then that many indices) are left unconverted.
    bool getIndex(const double* coordinates, std::uint32_t vertexCount, const std::vector<std::int32_t>& contourEnds,
                  std::vector<double>& newVertices, std::vector<std::int32_t>& triangles,
                  std::vector<std::int32_t>& fans, std::vector<std::int32_t>& strips);

    static void convertIndex(std::vector<std::int32_t>& triangles, const std::vector<std::int32_t>& fans,
                             const std::vector<std::int32_t>& strips);

    static void begin(std::uint32_t type);
    static void vertex(void* data);
    static void end();
    static void error(std::uint32_t code);
    static void combine(const double coordinates[3], void* vertexData[4], const float weights[4], void** outData);

private:
    bool tessellate(const double* coordinates, std::uint32_t vertexCount, const std::vector<std::int32_t>& contourEnds,
                    std::vector<double>* newVertices, std::vector<p2t_vex_info_t>* newVertexInfos,
                    std::vector<std::int32_t>& triangles, std::vector<std::int32_t>& fans,
                    std::vector<std::int32_t>& strips);
    bool convertingCall(const double* coordinates, std::uint32_t vertexCount,
                        const std::vector<std::int32_t>& contourEnds, std::vector<double>* newVertices,
                        std::vector<p2t_vex_info_t>* newVertexInfos, std::vector<std::int32_t>& triangles);

    GLUtesselator* m_tess = nullptr;

    static thread_local std::uint32_t s_type;
    static thread_local std::uint32_t s_vexCnt;
    static thread_local std::vector<double>* s_newVex;
    static thread_local std::vector<p2t_vex_info_t>* s_newVexInfo;
    static thread_local std::size_t s_cntIdx;
    static thread_local std::vector<std::int32_t>* s_trisIdx;
    static thread_local std::vector<std::int32_t>* s_fanIdx;
    static thread_local std::vector<std::int32_t>* s_stripIdx;
    static thread_local bool s_isError;
};

} // namespace cwmesh
