// The edit manager's cut tool: the cutting plane, shown as a disc over the selection and moved
// along its normal, and the cut of models by it into pieces that replace them.
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "Guarded.h"
#include "MeshModel.h"
#include "Model.h"
#include "PickContainer.h"
#include "PlaneCut.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"
#include "base/Maths.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace graph
{

namespace
{

int truncated(float v)
{
    return static_cast<int>(v);
}

// The box of an empty selection is the inverted start box: a disc fitted to it would have an
// endless radius, and its centre means nothing.
bool hasSelection()
{
    return !picks()->getModels().empty();
}

cwmesh::Vector3 axisNormal(CutPlaneType type)
{
    switch (type)
    {
    case CPT_AXIS_X:
        return cwmesh::Vector3::unitX;
    case CPT_AXIS_Y:
        return cwmesh::Vector3::unitY;
    default:
        return cwmesh::Vector3::unitZ;
    }
}

// The scene point under the pointer at the depth the selection's centre is seen at.
cwmesh::Vector3 pointAtSelectionDepth(float x, float y)
{
    const float depth = scene()->sceneToViewport(picks()->getModelAABB().getCenter()).z;
    return scene()->viewportToScene(truncated(x), truncated(y), depth);
}

// The pieces are named after their source, so that a message about one (left out of a
// slice, refused by the engine) still tells the user where it came from: "-1" marks the
// piece on the side the plane faces (the top one of a level cut), "-2" the other. A source
// without a name gives nameless pieces, which the messages describe otherwise.
std::string pieceName(const MeshModel& source, int number)
{
    const std::string name = source.name();
    return name.empty() ? name : name + '-' + std::to_string(number);
}

// A piece of a cut as a model of its own. The placement of the source is its initial matrix,
// so the piece stands where that half stood, moved by shift.
ModelPtr makePiece(const std::shared_ptr<cwmesh::Mesh>& mesh, const cwmesh::Matrix4& placement,
                   const cwmesh::Vector3* shift, const MeshModel& source, int number)
{
    mesh->name = pieceName(source, number);
    auto piece = std::make_shared<MeshModel>(mesh);
    cwmesh::Matrix4 moved;
    if (shift)
        moved.setTrans(*shift);
    piece->setInitMatrix(shift ? moved * placement : placement);
    piece->clearDirtyFlag();
    piece->setExtruder(source.extruder());
    return piece;
}

struct CutLists
{
    ModelPtrs results;
    ModelPtrs originals;
};

// Cuts one model into the lists; a model that is not a mesh, or that the plane misses or
// cannot be cut (coordinates that are not finite), is left out.
void cutOne(PlaneCut& planeCut, const cwmesh::Plane& plane, const ModelPtr& model, bool keepPosition,
            const cwmesh::Vector3& separation, CutLists& lists)
{
    const std::shared_ptr<MeshModel> meshModel = PublicFunc::modelToMeshModel(model);
    if (!meshModel || !meshModel->mesh())
        return;
    const cwmesh::Matrix4 placement = model->fullTransformedMatrix(false);
    const cwmesh::Plane local = PublicFunc::transformPlane(plane, placement);
    auto above = std::make_shared<cwmesh::Mesh>();
    auto below = std::make_shared<cwmesh::Mesh>();
    planeCut.cutMesh(*meshModel->mesh(), local.getPointOnPlane(), local.normal, *above, *below);
    if (!above->isValid() || !below->isValid())
        return;
    const cwmesh::Vector3 away = -separation;
    lists.results.push_back(makePiece(above, placement, keepPosition ? nullptr : &separation, *meshModel, 1));
    lists.results.push_back(makePiece(below, placement, keepPosition ? nullptr : &away, *meshModel, 2));
    lists.originals.push_back(model);
}

// The pieces of every model the plane cuts; the separation moves them apart unless their
// position is kept.
CutLists cutAll(const cwmesh::Plane& plane, const ModelPtrs& models, bool keepPosition, cwmesh::ProgressCallback cb,
                void* user)
{
    const float g = 0.1f * PublicFunc::getModelAABB(models, true).getSize().length();
    const cwmesh::Vector3& n = plane.normal;
    const cwmesh::Vector3 separation(g * (n.x + n.z), g * (n.y + n.z), 0.0f);
    const unsigned step = 100u / static_cast<unsigned>(models.size());
    PlaneCut planeCut;
    CutLists lists;
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        planeCut.setCallBack(cb, user, static_cast<int>(i * step), static_cast<int>((i + 1) * step));
        cutOne(planeCut, plane, models[i], keepPosition, separation, lists);
    }
    return lists;
}

} // namespace

// --- the plane

cwmesh::Plane EditManagerImpl::getCutPlane(float x1, float y1, float x2, float y2) const
{
    Scene* s = scene();
    const cwmesh::Vector3 lift(0.0f, 0.0f, s->topScaffoldHeight());
    const cwmesh::Vector3 a = s->viewportToScene(truncated(x1), truncated(y1), 0.0f) - lift;
    const cwmesh::Vector3 b = s->viewportToScene(truncated(x2), truncated(y2), 0.0f) - lift;
    const cwmesh::Vector3 c = s->viewportToScene(truncated(x1), truncated(y1), 0.5f) - lift;
    cwmesh::Vector3 n = cwmesh::Math::calculateFaceNormal(a, b, c);
    if (n.length() > 0.0f)
        n.normalise();
    if (n.x < 0.0f)
        n = -n;
    return cwmesh::Plane(n, -n.dotProduct(a));
}

bool EditManagerImpl::addCutPlane(const cwmesh::Plane& plane)
{
    m_cutPlane.update(plane);
    m_cutPlane.setCutAABB(picks()->getModelAABB());
    m_cutPlane.show();
    scene()->setCutPlane(&m_cutPlane);
    return true;
}

bool EditManagerImpl::addCutPlane(float x1, float y1, float x2, float y2)
{
    if (scene()->renderMode() != RM_MODEL_EDIT)
        return false;
    if (!hasSelection())
    {
        std::printf("addCutPlane: no model is picked\n");
        return false;
    }
    const cwmesh::Plane plane = getCutPlane(x1, y1, x2, y2);
    // A line without length, or along the view, spans no plane.
    const float length = plane.normal.length();
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(plane.d))
    {
        std::printf("addCutPlane: the line gives no plane\n");
        return false;
    }
    addCutPlane(plane);
    return false;
}

bool EditManagerImpl::addCutPlane(CutPlaneType type)
{
    assert((CPT_AXIS_X == type || CPT_AXIS_Y == type || CPT_AXIS_Z == type) &&
           "CPT_AXIS_X == type || CPT_AXIS_Y == type || CPT_AXIS_Z == type");
    if (type != CPT_AXIS_X && type != CPT_AXIS_Y && type != CPT_AXIS_Z)
    {
        std::printf("addCutPlane: unknown axis %d\n", static_cast<int>(type));
        return false;
    }
    if (!hasSelection())
    {
        std::printf("addCutPlane: no model is picked\n");
        return false;
    }
    const cwmesh::Vector3 n = axisNormal(type);
    return addCutPlane(cwmesh::Plane(n, -n.dotProduct(picks()->getModelAABB().getCenter())));
}

bool EditManagerImpl::removeCutPlane()
{
    m_cutPlane.hide();
    scene()->setCutPlane(nullptr);
    return true;
}

bool EditManagerImpl::getCutPlaneInfo(float& nx, float& ny, float& nz, float& distance)
{
    if (!m_cutPlane.isVisible())
        return false;
    const cwmesh::Plane& plane = m_cutPlane.plane();
    nx = plane.normal.x;
    ny = plane.normal.y;
    nz = plane.normal.z;
    distance = -plane.d;
    return true;
}

bool EditManagerImpl::setCutPlaneDistance(float distance)
{
    if (!m_cutPlane.isVisible() || !std::isfinite(distance))
        return false;
    m_cutPlane.update(m_cutPlane.plane().normal, -distance);
    return true;
}

// --- dragging the plane along its normal

bool EditManagerImpl::beginDragCutPlane(float x, float y)
{
    if (!m_cutPlane.isVisible())
        return false;
    m_pressPos = {truncated(x), truncated(y)};
    m_cutDragDist = -m_cutPlane.plane().normal.dotProduct(pointAtSelectionDepth(x, y));
    return m_cutPlane.isPicked();
}

bool EditManagerImpl::dragCutPlane(float x, float y)
{
    if (!m_cutPlane.isVisible())
        return false;
    const cwmesh::Plane& plane = m_cutPlane.plane();
    const float q = -plane.normal.dotProduct(pointAtSelectionDepth(x, y));
    m_cutPlane.update(plane.normal, plane.d + q - m_cutDragDist);
    m_cutDragDist = q;
    return true;
}

bool EditManagerImpl::endDragCutPlane()
{
    return true;
}

// --- the cut

std::int32_t EditManagerImpl::cutModel(ModelPtrs& results, ModelPtrs& originals, const ModelPtrs& models,
                                       bool keepPosition, cwmesh::ProgressCallback cb, void* user)
{
    if (models.empty())
        return 0;
    return guarded(
        [&] {
            CutLists lists = cutAll(m_cutPlane.plane(), models, keepPosition, cb, user);
            results.swap(lists.results);
            originals.swap(lists.originals);
            return 0;
        },
        "Unknown Error");
}

} // namespace graph
