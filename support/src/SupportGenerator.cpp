/*
 * Passes each call on to SupportGeneratorImpl and adds no checks or error handling of its own. The
 * methods that build supports create a fresh implementation object, so nothing held in that object
 * carries over from one call to the next, while the display and cache calls use its static
 * functions. Results and exceptions therefore reach the caller just as the implementation gives
 * them.
 */
#include "SupportGenerator.h"

namespace support
{

// The flag behind stop is handed on as a pointer, not copied, so it must stay valid until the call
// returns, and so must whatever fn reaches through user.
int SupportGenerator::generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                                      const SupportParam& param, cwmesh::ProgressCallback fn, void* user,
                                      const std::atomic<bool>* stop)
{
    SupportGeneratorImpl impl;
    return impl.generateSupport(out, keep, models, param, fn, user, stop);
}

SupportStructurePtr SupportGenerator::generateSingleTreeSupport(const ModelInfo& models, const cwmesh::Vector3& a,
                                                                const cwmesh::Vector3& b, bool topContact,
                                                                bool bottomContact, const SupportParam& param)
{
    SupportGeneratorImpl impl;
    return impl.generateSingleTreeSupport(models, a, b, topContact, bottomContact, param);
}

SingleLineResult SupportGenerator::generateSingleLineSupport(const ModelInfo& models, const cwmesh::AABB& box,
                                                             const cwmesh::Vector3& point, bool downward,
                                                             float height, const SupportParam& param)
{
    SupportGeneratorImpl impl;
    return impl.generateSingleLineSupport(models, box, point, downward, height, param);
}

// Each normal directly follows its point. All four arguments have the same type, so the compiler
// will not notice a swapped pair.
SupportStructurePtr SupportGenerator::generateSinglePillarSupport_2(const ModelInfo& models,
                                                                    const cwmesh::Vector3& a,
                                                                    const cwmesh::Vector3& normalA,
                                                                    const cwmesh::Vector3& b,
                                                                    const cwmesh::Vector3& normalB, bool topContact,
                                                                    bool bottomContact, const SupportParam& param)
{
    SupportGeneratorImpl impl;
    return impl.generateSinglePillarSupport_2(models, a, normalA, b, normalB, topContact, bottomContact, param);
}

SupportStructurePtr SupportGenerator::generateSinglePillarSupport_1(const ModelInfo& models,
                                                                    const cwmesh::Vector3& point,
                                                                    const cwmesh::Vector3& normal,
                                                                    const SupportParam& param)
{
    SupportGeneratorImpl impl;
    return impl.generateSinglePillarSupport_1(models, point, normal, param);
}

// Works from the stored support and the parameters alone; no models are passed in.
DisplayParts SupportGenerator::getSupportMeshInfo(const SupportData& data, const SupportParam& param)
{
    return SupportGeneratorImpl::getSupportMesh(data, param);
}

// Acts through a static function, so the effect is not limited to the object it is called on.
void SupportGenerator::clearCachedData()
{
    SupportGeneratorImpl::clearCachedData();
}

} // namespace support
