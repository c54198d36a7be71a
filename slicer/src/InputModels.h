#pragma once

#include "PlateGrid.h"
#include "SliceRequest.h"
#include "base/Mesh.h"

#include <functional>
#include <memory>
#include <vector>

namespace cwslicer
{

struct LoadedModel
{
    ModelInput input;
    std::shared_ptr<cwmesh::Mesh> mesh;
};

// Where a model stands: its box over the plate, maxZ its top.
struct ModelPlace
{
    std::string file;
    int sequence = 0;
    ModelRole role = ModelRole::Model;
    PlateBox box;
};
std::vector<ModelPlace> modelPlaces(const std::vector<LoadedModel>& models);

// Reads every "--model" file: cwm meshes as they are, SLC stacks turned into closed meshes.
// progress gets the fraction of files read. Throws SliceError naming the file that is
// missing, empty or corrupt.
std::vector<LoadedModel> loadModels(const std::vector<ModelInput>& inputs,
                                    const std::function<void(double)>& progress);

// Scales every vertex about the plate centre (x, y) and the plate (z).
void scaleModels(std::vector<LoadedModel>& models, float sx, float sy, float sz);

// The backend supports the overhangs it finds inside line-support meshes, on the middle plane of
// each layer; that plane lies up to a whole layer above an underside which the meshes reach only
// a little into. Each part of such a mesh (triangles that share a corner) has its top raised by
// rise, no higher than sizeZ, so that it holds the first layer of what it carries.
void raiseSupportRegionTops(std::vector<LoadedModel>& models, float rise, float sizeZ);

// The print may touch the frame within this distance, as the scene allows.
constexpr float kFrameTolerance = 0.01f;

// Throws SliceError when a printed mesh reaches outside the build volume, whose plate is
// centred on the origin.
void checkBuildVolume(const std::vector<LoadedModel>& models, float sizeX, float sizeY, float sizeZ);

} // namespace cwslicer
