#pragma once

#include "BaseFrame.h"
#include "CommandManager.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "FixedView.h"
#include "Singleton.h"

#include <memory>

namespace graph::test
{

inline Scene* scene()
{
    return Singleton<Scene>::instance();
}

inline PickContainer* picks()
{
    return Singleton<PickContainer>::instance();
}

inline CommandManager* commands()
{
    return Singleton<CommandManager>::instance();
}

// Model editing over an empty top level in a single 100 mm frame, seen from the eye through
// the fixed view; nothing picked and no history.
inline void freshEditScene(const cwmesh::Vector3& eye, const cwmesh::Vector3& up)
{
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    scene()->clearModel();
    scene()->setFrameMode(FM_SINGLE);
    scene()->addFrame(new BaseFrame({100, 100, 100}, scene()));
    fixView(scene(), eye, up);
    picks()->reset();
    picks()->setPickMode(PM_REPLACE);
    commands()->clearAllCommand();
}

// What such a test leaves in the document's singletons taken away.
inline void clearEditScene()
{
    picks()->reset();
    scene()->clearModel();
    commands()->clearAllCommand();
    scene()->setCamera(nullptr);
}

// A mesh cube of the edge standing with the middle of its bottom on the point, put on the
// document's top level. Without display lists unless `drawn`: only GL tests draw.
inline std::shared_ptr<MeshModel> standingCube(const cwmesh::Vector3& at, float edge = 10.0f, bool drawn = false)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(edge);
    auto model = std::make_shared<MeshModel>(drawn ? mesh : withoutLists(mesh));
    const cwmesh::AABB box = model->aabb();
    const cwmesh::Vector3 c = box.getCenter();
    model->translate(at - cwmesh::Vector3(c.x, c.y, box.min.z), false);
    scene()->addModel(model);
    return model;
}

} // namespace graph::test
