#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace graph
{

// A stamp block: a box of the given height whose top carries the picture as a relief,
// mirrored top to bottom as a stamp needs. Same output and refusals as the other relief
// builders (ReliefImage).
class Image2Stl
{
public:
    static bool makeSeal(std::vector<float>& vertices, std::vector<std::uint32_t>& indices,
                         const QImage& image, float width, float depth, float height, float patternThickness,
                         float pixelSize, bool darkBulge);

private:
    static QImage preprocessImage(const QImage& image, float width, float depth, float pixelSize);
    static void genVertexs(std::vector<float>& vertices, const QImage& image, float width, float depth,
                           float height, float patternThickness, bool darkBulge);
    static void genIndexs(std::vector<std::uint32_t>& indices, int w, int h);
};

} // namespace graph
