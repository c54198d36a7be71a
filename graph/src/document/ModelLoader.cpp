/*
 * Turns pictures into relief meshes and print files into preview models. Most relief shapes are
 * built as flat vertex and index lists, which then become a mesh with a normal for each triangle
 * and a bounding box; the sphere builder returns its mesh directly. The print-file functions parse
 * first and then fill a new model from what was parsed, giving null when parsing or filling
 * reports a failure. For G-code, the parser's result code and frame mode also go back through the
 * arguments.
 */
#include "ModelLoader.h"

#include "GcodeModel.h"
#include "GcodeParser.h"
#include "Image2Stl.h"
#include "PublicFunc.h"
#include "ReliefImage.h"
#include "SvgModel.h"
#include "SvgParser.h"
#include "X3gParser.h"

#include <cstdint>
#include <vector>

namespace graph
{

namespace
{

// Flat builder output as a mesh with one unit normal per triangle and its box.
std::shared_ptr<cwmesh::Mesh> toMesh(const std::vector<float>& vertices, std::vector<std::uint32_t>& indices)
{
    // An empty list means there is nothing to build, so the caller gets null instead of a mesh
    // without faces.
    if (vertices.empty() || indices.empty())
        return nullptr;
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->vertices.reserve(vertices.size() / 3);
    // Counts whole triples: 7 floats give two vertices, and the seventh is dropped.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
        mesh->vertices.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2]);
    // Takes the caller's indices without copying them, leaving that list empty. It has to come
    // before the normals, whose loop runs over the triangles of the mesh.
    mesh->indices.swap(indices);
    mesh->normals.reserve(mesh->triangleCount());
    for (std::size_t t = 0; t < mesh->triangleCount(); ++t)
    {
        cwmesh::Vector3 a, b, c;
        mesh->getTriangle(t, a, b, c);
        // The direction follows the winding: corners (0,0,0), (1,0,0), (0,1,0) give the normal
        // (0,0,1).
        mesh->normals.push_back((b - a).crossProduct(c - a).normalisedCopy());
    }
    mesh->updateBoundingBox();
    return mesh;
}

// `upper` and `lower` are radii, so the callers halve the diameters of the parameters. A failed
// build and an empty result both end as null.
std::shared_ptr<cwmesh::Mesh> makeColumn(const QImage& image, const AnaglyphParam& p, float upper, float lower,
                                         float solid, bool upright)
{
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    if (!ReliefImage::makeReliefImagecolumn(vertices, indices, image, upper, lower, p.height, p.reliefHeight,
                                            p.baseThickness, solid, p.pixelSize, p.darkBulge, upright))
        return nullptr;
    return toMesh(vertices, indices);
}

} // namespace

// The progress callback and its user pointer are unnamed and unused here: building a relief
// reports no progress.
std::shared_ptr<cwmesh::Mesh> ModelLoader::getReliefImageMesh(const QImage& image, const AnaglyphParam& p,
                                                              ProgressCallback, void*)
{
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    switch (p.type)
    {
    case 0:
        if (!ReliefImage::makeReliefImage(vertices, indices, image, p.width, p.depth, p.reliefHeight,
                                          p.baseThickness, p.pixelSize, p.darkBulge))
            return nullptr;
        return toMesh(vertices, indices);
    case 1:
        return makeColumn(image, p, p.topDiameter / 2, p.bottomDiameter / 2, 0.0f, true);
    case 2:
        return makeColumn(image, p, p.topDiameter / 2, p.bottomDiameter / 2, p.bottomThickness, true);
    case 3:
        // Built upside down: the closed end stands on the plate.
        return makeColumn(image, p, p.bottomDiameter / 2, p.topDiameter / 2, p.topThickness, false);
    case 5:
        return ReliefImage::makeReliefImageSphere(image, p.radius, p.mapMode, p.baseThickness, p.reliefHeight,
                                                  p.pixelSize, p.darkBulge);
    // Type 4 and any value not listed above end here and make a seal.
    default:
        if (!Image2Stl::makeSeal(vertices, indices, image, p.width, p.depth, p.height, p.patternThickness,
                                 p.pixelSize, p.darkBulge))
            return nullptr;
        return toMesh(vertices, indices);
    }
}

GcodeModel* ModelLoader::getGcodeModel(FrameMode& frameMode, const std::string& path, ProgressCallback cb,
                                       void* user, const CalConsumeType& how, int* readResult)
{
    GcodeParser parser;
    std::vector<LayerCommand> layers;
    const int read = parser.loadGcode(path, layers, cb, user);
    // Written before the failure test, so the caller learns the reason even when no model comes
    // back.
    if (readResult)
        *readResult = read;
    if (read != 0)
        return nullptr;
    // A .gx header already carries the estimate.
    const bool compute = how == CCT_GIVEN               ? false
                         : how == CCT_COMPUTE_UNLESS_GX ? PublicFunc::getFileExt(path) != "gx"
                                                        : true;
    const float filament2 = float(parser.getExtrusionConsume(ET_RIGHT));
    const float filament1 = float(parser.getExtrusionConsume(ET_LEFT));
    cwmesh::Vector3 range(0, 0, 0);
    // hasPrintRange fills `range` before the constructor reads it. The unique_ptr frees the model
    // when setCommands refuses the layers.
    std::unique_ptr<GcodeModel> model(parser.hasPrintRange(range) ? new GcodeModel(path, range)
                                                                  : new GcodeModel(path));
    if (model->setCommands(layers, compute, parser.printTime(), filament2, filament1) != 0)
        return nullptr;
    model->setExtruderSwitchTimes(int(parser.extruderSwitchCount()));
    model->setCommentValue(parser.gcomment());
    // Reached on success alone: after a failure the caller's frame mode is as it was.
    frameMode = parser.frameMode();
    return model.release();
}

SvgModel* ModelLoader::getSvgModel(const std::string& path, ProgressCallback cb, void* user)
{
    svg_file_t file;
    if (SvgParser::parseSvgx(path, file) != 0)
        return nullptr;
    // The parser takes no callback, so progress moves in two steps: 50 once the file is parsed,
    // 100 once the model exists.
    if (cb)
        cb(50, user);
    auto* model = new SvgModel(path, file);
    if (cb)
        cb(100, user);
    return model;
}

GcodeModel* ModelLoader::getX3GModel(const std::string& path, ProgressCallback cb, void* user)
{
    std::vector<LayerCommand> layers;
    if (X3gParser().loadX3g(path, layers, cb, user) != 0)
        return nullptr;
    std::unique_ptr<GcodeModel> model(new GcodeModel(path));
    // No estimate is taken from an X3G file: the zeros stand in for time and filament, and the
    // model is told to compute them.
    if (model->setCommands(layers, true, 0, 0, 0) != 0)
        return nullptr;
    return model.release();
}

} // namespace graph
