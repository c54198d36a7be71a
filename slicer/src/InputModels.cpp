#include "InputModels.h"

#include "CWMParser.h"
#include "SlcMesher.h"
#include "SlcParser.h"
#include "SliceError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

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

// The parts of a mesh: for each vertex, a representative of the triangles it belongs to, where
// corners at one place count as one whatever their index.
class MeshParts
{
public:
    explicit MeshParts(const cwmesh::Mesh& mesh) : m_parent(mesh.vertices.size())
    {
        std::iota(m_parent.begin(), m_parent.end(), std::uint32_t(0));
        std::unordered_map<std::string, std::uint32_t> places;
        for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i)
        {
            std::string key(sizeof(float) * 3, '\0');
            std::memcpy(&key[0], &mesh.vertices[i].x, sizeof(float));
            std::memcpy(&key[sizeof(float)], &mesh.vertices[i].y, sizeof(float));
            std::memcpy(&key[2 * sizeof(float)], &mesh.vertices[i].z, sizeof(float));
            join(i, places.emplace(std::move(key), i).first->second);
        }
        const std::vector<std::uint32_t>& indices = mesh.indices;
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            if (indices[i] < m_parent.size() && indices[i + 1] < m_parent.size() && indices[i + 2] < m_parent.size())
            {
                join(indices[i], indices[i + 1]);
                join(indices[i], indices[i + 2]);
            }
    }
    std::uint32_t of(std::uint32_t v)
    {
        while (m_parent[v] != v)
            v = m_parent[v] = m_parent[m_parent[v]];
        return v;
    }

private:
    void join(std::uint32_t a, std::uint32_t b) { m_parent[of(a)] = of(b); }
    std::vector<std::uint32_t> m_parent;
};

void raiseTops(cwmesh::Mesh& mesh, float rise, float sizeZ)
{
    MeshParts parts(mesh);
    std::unordered_map<std::uint32_t, float> tops;
    for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i)
    {
        const auto [top, added] = tops.emplace(parts.of(i), mesh.vertices[i].z);
        top->second = added ? top->second : std::max(top->second, mesh.vertices[i].z);
    }
    const float flat = 1e-4f; // a top cut flat lies within this
    for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i)
    {
        float& z = mesh.vertices[i].z;
        const float top = tops[parts.of(i)];
        if (z >= top - flat)
            z = std::max(z, std::min(top + rise, sizeZ));
    }
    mesh.updateBoundingBox();
}

} // namespace

void raiseSupportRegionTops(std::vector<LoadedModel>& models, float rise, float sizeZ)
{
    for (LoadedModel& model : models)
        if (model.input.role == ModelRole::LineSupport)
            raiseTops(*model.mesh, rise, sizeZ);
}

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

std::vector<ModelPlace> modelPlaces(const std::vector<LoadedModel>& models)
{
    std::vector<ModelPlace> places;
    for (const LoadedModel& model : models)
    {
        ModelPlace place{model.input.file, model.input.sequence, model.input.role, {}};
        for (const cwmesh::Vector3& v : model.mesh->vertices)
            place.box.add(v.x, v.y, v.z);
        places.push_back(std::move(place));
    }
    return places;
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
