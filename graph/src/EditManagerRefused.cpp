// Operations of the editing interface whose tools the editor does not have yet: the cut
// plane, scaffold levels and the prime tower. Each refuses, changes nothing and
// says so in one line.
#include "EditManagerImpl.h"

#include <cstdio>

namespace graph
{

namespace
{

// T is deduced from the answer, so one helper serves the bool, integer and float operations, and
// the answer's type has to match the caller's return type.
template <typename T>
T refuse(const char* operation, T answer)
{
    std::printf("%s: not available in this version\n", operation);
    return answer;
}

} // namespace

bool EditManagerImpl::addCutPlane(float, float, float, float)
{
    return refuse("addCutPlane", false);
}

// Prints the same name as the four-coordinate overload, so the output does not tell which of the
// two was called.
bool EditManagerImpl::addCutPlane(CutPlaneType)
{
    return refuse("addCutPlane", false);
}

bool EditManagerImpl::removeCutPlane()
{
    return refuse("removeCutPlane", false);
}

// The four outputs are not written and keep whatever the caller had in them; only the false result
// says so.
bool EditManagerImpl::getCutPlaneInfo(float&, float&, float&, float&)
{
    return refuse("getCutPlaneInfo", false);
}

bool EditManagerImpl::setCutPlaneDistance(float)
{
    return refuse("setCutPlaneDistance", false);
}

// Neither result list is touched, not even cleared, and the progress callback is never called.
std::int32_t EditManagerImpl::cutModel(ModelPtrs&, ModelPtrs&, const ModelPtrs&, bool, cwmesh::ProgressCallback,
                                       void*)
{
    return refuse("cutModel", -1);
}

bool EditManagerImpl::beginDragCutPlane(float, float)
{
    return refuse("beginDragCutPlane", false);
}

// Prints on each call, so a caller that keeps dragging after beginDragCutPlane returned false gets
// one line per movement.
bool EditManagerImpl::dragCutPlane(float, float)
{
    return refuse("dragCutPlane", false);
}

bool EditManagerImpl::endDragCutPlane()
{
    return refuse("endDragCutPlane", false);
}

std::int32_t EditManagerImpl::addScaffold(const ScaffoldPlaneParam&)
{
    return refuse("addScaffold", -1);
}

std::int32_t EditManagerImpl::removeScaffold(int)
{
    return refuse("removeScaffold", -1);
}

std::int32_t EditManagerImpl::duplicateScaffold(int)
{
    return refuse("duplicateScaffold", -1);
}

std::int32_t EditManagerImpl::addScaffoldPlane(const ScaffoldPlaneParam&)
{
    return refuse("addScaffoldPlane", -1);
}

std::int32_t EditManagerImpl::removeScaffoldPlane()
{
    return refuse("removeScaffoldPlane", -1);
}

std::int32_t EditManagerImpl::updateScaffoldPlane(const ScaffoldPlaneParam&)
{
    return refuse("updateScaffoldPlane", -1);
}

// A preview request is refused just like a real one.
std::int32_t EditManagerImpl::addScaffoldSupport(int, int, const ScaffoldSupportParam&, bool)
{
    return refuse("addScaffoldSupport", -1);
}

std::int32_t EditManagerImpl::removeScaffoldSupport(int, int)
{
    return refuse("removeScaffoldSupport", -1);
}

std::int32_t EditManagerImpl::clearScaffoldSupport()
{
    return refuse("clearScaffoldSupport", -1);
}

std::int32_t EditManagerImpl::setPrimeTowerSize(float)
{
    return refuse("setPrimeTowerSize", -1);
}

// The 0.0f cannot be told apart from a real size of zero; only the printed line marks the refusal.
float EditManagerImpl::primeTowerSize()
{
    return refuse("primeTowerSize", 0.0f);
}

std::int32_t EditManagerImpl::setPrimeTowerThickness(float)
{
    return refuse("setPrimeTowerThickness", -1);
}

float EditManagerImpl::primeTowerThickness()
{
    return refuse("primeTowerThickness", 0.0f);
}

std::int32_t EditManagerImpl::setPrimeTowerPosition(int, int, bool)
{
    return refuse("setPrimeTowerPosition", -1);
}

// There is no result to signal the refusal, and x and y keep the caller's values, so callers
// should initialise them. The 0 only gives the template a type and is discarded.
void EditManagerImpl::primeTowerPosition(float&, float&)
{
    refuse("primeTowerPosition", 0);
}

std::int32_t EditManagerImpl::removePrimeTower()
{
    return refuse("removePrimeTower", -1);
}

} // namespace graph
