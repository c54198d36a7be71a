#include "SupportGenerator.h"

namespace support
{

int SupportGenerator::generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                                      const SupportParam& param, cwmesh::ProgressCallback fn, void* user)
{
    SupportGeneratorImpl impl;
    return impl.generateSupport(out, keep, models, param, fn, user);
}

DisplayParts SupportGenerator::getSupportMeshInfo(const SupportData& data, const SupportParam& param)
{
    return SupportGeneratorImpl::getSupportMesh(data, param);
}

void SupportGenerator::clearCachedData()
{
    SupportGeneratorImpl::clearCachedData();
}

} // namespace support
