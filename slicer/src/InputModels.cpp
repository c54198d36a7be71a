#include "InputModels.h"

#include "CWMParser.h"
#include "SlcMesher.h"
#include "SlcParser.h"
#include "SliceError.h"

#include <cmath>

namespace cwslicer
{

namespace
{

std::shared_ptr<cwmesh::Mesh> readCwm(const std::string& path)
{
    auto mesh = std::make_shared<cwmesh::Mesh>(path);
    cwmesh::CWMParser parser;
    // The reader wants a ".cwm" name; the front end always gives one, others are refused.
    if (parser.load(*mesh, path, nullptr, nullptr) != 0)
        throw SliceError("cannot read mesh file " + path + ": missing, empty or corrupt");
    return mesh;
}

std::shared_ptr<cwmesh::Mesh> readSlc(const std::string& path)
{
    cwmesh::slc_data_t contours;
    const int result = cwmesh::SlcParser().loadSlc(contours, path, nullptr, nullptr);
    if (result != 0 || contours.layers.empty() || !(contours.layerThickness > 0.0f))
        throw SliceError("cannot read contour file " + path + ": missing, empty or corrupt");
    auto mesh = std::make_shared<cwmesh::Mesh>(path);
    if (!meshFromContours(contours, *mesh) || mesh->indices.empty())
        throw SliceError("cannot turn the contours of " + path + " into a mesh");
    return mesh;
}

} // namespace

std::vector<LoadedModel> loadModels(const std::vector<ModelInput>& inputs,
                                    const std::function<void(double)>& progress)
{
    std::vector<LoadedModel> models;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        const ModelInput& input = inputs[i];
        models.push_back({input, input.slc ? readSlc(input.file) : readCwm(input.file)});
        models.back().mesh->updateBoundingBox();
        if (progress)
            progress(double(i + 1) / double(inputs.size()));
    }
    return models;
}

void scaleModels(std::vector<LoadedModel>& models, float sx, float sy, float sz)
{
    for (LoadedModel& model : models)
    {
        for (cwmesh::Vector3& v : model.mesh->vertices)
            v = cwmesh::Vector3(v.x * sx, v.y * sy, v.z * sz);
        model.mesh->updateBoundingBox();
    }
}

void checkBuildVolume(const std::vector<LoadedModel>& models, float sizeX, float sizeY, float sizeZ)
{
    const float hx = sizeX / 2 + kFrameTolerance, hy = sizeY / 2 + kFrameTolerance;
    for (const LoadedModel& model : models)
    {
        for (const cwmesh::Vector3& v : model.mesh->vertices)
        {
            const bool inside = std::fabs(v.x) <= hx && std::fabs(v.y) <= hy && v.z >= -kFrameTolerance &&
                                v.z <= sizeZ + kFrameTolerance;
            if (!inside) // NaN lands here too
                throw SliceError("model " + model.input.file + " reaches outside the build volume");
        }
    }
}

} // namespace cwslicer
