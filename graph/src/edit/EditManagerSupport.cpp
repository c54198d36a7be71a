// The bridge between the document and the support engine: the top level's models described
// to the engine, its structures turned into supports of the document, automatic generation
// and the recording of its result.
#include "EditManagerImpl.h"

#include "CommandManager.h"
#include "MeshModel.h"
#include "ModelPlacements.h"
#include "PublicFunc.h"
#include "RenderSlcData.h"
#include "Scene.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "SupportAddCommand.h"
#include "SupportCache.h"
#include "SupportGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace graph
{

namespace
{

// The generator answers with one list per kept model; anything else is a programming error.
void requireListPerModel(bool matches)
{
    if (!matches)
    {
        std::fprintf(stderr,
                     "src/EditManagerImpl:470: convertSupport: Assertion `supsin.size() == models.size()' "
                     "failed.\n");
        // Ends the process at once: this is no exception, so the handlers in generateSupport never
        // see it.
        std::abort();
    }
}

// The model's placement and box, raised so that its lowest point lies at liftZ.
void raiseTo(float liftZ, cwmesh::Matrix4& matrix, cwmesh::AABB& box)
{
    // A model without geometry has no lowest point to raise.
    if (!(liftZ > 0.001f) || !isValidBox(box))
        return;
    // With liftZ 5, a box from 2 to 12 gives d = 3 and becomes 5 to 15. A model already above
    // liftZ gets a negative d and comes down: from 8 to 18 it also becomes 5 to 15.
    const float d = liftZ - box.min.z;
    cwmesh::Matrix4 lift;
    lift[2][3] = d;
    // The lift stands on the left, so it acts after the model's own placement and shifts along the
    // plate's z; the other order would shift along the model's own, perhaps rotated, axis.
    matrix = lift * matrix;
    box.min.z += d;
    box.max.z += d;
}

// Null when the model holds no data; the caller passes that null on to the engine's description.
std::shared_ptr<cwmesh::slc_data_t> contoursOf(const SlcModel& model)
{
    return model.data() ? model.data()->data() : nullptr;
}

} // namespace

void EditManagerImpl::convertModelToMeshInfo(
    const std::vector<std::shared_ptr<MeshModel>>& models,
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>& out)
{
    // New pairs are appended, so the room for entries already in out is counted too.
    out.reserve(out.size() + models.size());
    for (const auto& model : models)
        out.emplace_back(model->mesh(), model->fullTransformedMatrix(false));
}

// Describes the models to the engine and rewrites the list to match: meshes first, then sliced
// models, each group in its old order, with models of neither kind dropped. A sliced A, mesh B,
// other C and mesh D become B, D, A. Callers must take indices from the rewritten list.
void EditManagerImpl::convertModelToModelInfo(ModelPtrs& models, support::ModelInfo& info, float liftZ)
{
    info.aabb = cwmesh::AABB::invalid;
    ModelPtrs meshModels;
    ModelPtrs slcModels;
    for (const ModelPtr& model : models)
    {
        // The lift changes only these local copies; the document's model stays where it stands.
        cwmesh::Matrix4 matrix = model->fullTransformedMatrix(false);
        cwmesh::AABB box = model->aabb();
        raiseTo(liftZ, matrix, box);
        // Merged before the kind is known, so a model dropped from the list still counts in the
        // overall box.
        info.aabb.merge(box);
        if (const auto mesh = PublicFunc::modelToMeshModel(model))
        {
            info.models.push_back({mesh->mesh(), matrix, box});
            meshModels.push_back(model);
        }
        else if (const auto slc = PublicFunc::modelToSlcModel(model))
        {
            info.slcModels.push_back({contoursOf(*slc), matrix, box});
            slcModels.push_back(model);
        }
    }
    models = std::move(meshModels);
    models.insert(models.end(), slcModels.begin(), slcModels.end());
}

Support::Param EditManagerImpl::convertSupportParam(const support::SupportParam& param)
{
    return Support::toParam(param);
}

// Builds the support for one structure, then calls itself for each non-null child with the new
// support as parent, so the document's tree takes the shape of the engine's. The whole tree shares
// one model and one set of parameters.
std::shared_ptr<Support>
EditManagerImpl::convertSupport(const std::shared_ptr<support::SupportStructure>& structure,
                                const ModelPtr& model, const std::shared_ptr<Support>& parent,
                                const Support::Param& param)
{
    auto support = std::make_shared<Support>(*structure, param);
    support->setParentModel(model, false);
    support->setParentSupport(parent);
    for (const auto& child : structure->children)
        if (child)
            support->addChild(convertSupport(child, model, support, param));
    return support;
}

void EditManagerImpl::convertSupport(
    SupportPtrs& out, const std::vector<std::shared_ptr<support::SupportStructure>>& structures,
    const ModelPtr& model, const support::SupportParam& param)
{
    // Converted once for the whole list; null structures are skipped, and the roots get no parent
    // support.
    const Support::Param p = convertSupportParam(param);
    for (const auto& structure : structures)
        if (structure)
            out.push_back(convertSupport(structure, model, nullptr, p));
}

void EditManagerImpl::convertSupport(
    SupportPtrs& out, const std::vector<std::vector<std::shared_ptr<support::SupportStructure>>>& lists,
    const ModelPtrs& models, const support::SupportParam& param)
{
    // An empty answer is accepted before the counts are compared, even when models were kept.
    if (lists.empty())
        return;
    requireListPerModel(lists.size() == models.size());
    for (std::size_t i = 0; i < lists.size(); ++i)
        convertSupport(out, lists[i], models[i], param);
}

namespace
{

// Supports for those of models that stand on the top level; the engine is shown the whole
// level, so that supports keep clear of the neighbours.
std::int32_t generateKept(SupportPtrs& out, const ModelPtrs& models, const support::SupportParam& param,
                          cwmesh::ProgressCallback cb, void* user, const std::atomic<bool>* stop)
{
    support::SupportGenerator generator;
    support::ModelInfo info;
    ModelPtrs top = Singleton<Scene>::instance()->getModel(true);
    // Has to run before the indices are gathered, because it reorders top and may shorten it. Only
    // pillar supports raise the models; a lift of 0 leaves them in place.
    EditManagerImpl::convertModelToModelInfo(top, info,
                                             param.type == support::Pillar ? param.liftHeight : 0.0f);
    std::vector<int> keep;
    ModelPtrs kept;
    for (std::size_t i = 0; i < top.size(); ++i)
    {
        if (std::find(models.begin(), models.end(), top[i]) == models.end())
            continue;
        // Positions in top, rising, whatever order the caller used: with top B, D, A and a request
        // for A and D, keep is 1, 2 and kept is D, A. That way lists[0] belongs to D. Requested
        // models not found in top are passed over silently.
        keep.push_back(static_cast<int>(i));
        kept.push_back(top[i]);
    }
    support::SupportLists lists;
    const int rc = generator.generateSupport(lists, keep, info, param, cb, user, stop);
    // The engine's own code goes back to the caller, with out still empty and the working
    // parameters unchanged.
    if (rc != 0)
        return rc;
    EditManagerImpl::convertSupport(out, lists, kept, param);
    // Stored only once conversion has succeeded, so a failed run does not replace the earlier
    // parameters.
    Singleton<SupportCache>::instance()->setWorkingSupportParam(param);
    return 0;
}

} // namespace

std::int32_t EditManagerImpl::generateSupport(SupportPtrs& out, const ModelPtr& model,
                                              const support::SupportParam& param, cwmesh::ProgressCallback cb,
                                              void* user)
{
    // Called through the base class, whose declaration supplies the stop argument left out here.
    EditManager& editor = *this;
    return editor.generateSupport(out, ModelPtrs{model}, param, cb, user);
}

std::int32_t EditManagerImpl::generateSupport(SupportPtrs& out, const ModelPtrs& models,
                                              const support::SupportParam& param, cwmesh::ProgressCallback cb,
                                              void* user, const std::atomic<bool>* stop)
{
    // Cleared before the mode check, so even a refused call leaves no supports from an earlier
    // run.
    out.clear();
    if (!isSupportMode() || models.empty())
        return 1;
    try
    {
        return generateKept(out, models, param, cb, user, stop);
    }
    catch (const std::bad_alloc& e)
    {
        std::printf("Bad Alloc: %s\n", e.what());
        // Conversion appends as it goes, so an exception midway could leave part of the result
        // behind.
        out.clear();
        return 2;
    }
    catch (const std::runtime_error& e)
    {
        std::printf("Runtime Error: %s\n", e.what());
        out.clear();
        return 3;
    }
    catch (const std::exception& e)
    {
        std::printf("Unknown Error: %s\n", e.what());
        out.clear();
        return 3;
    }
    catch (...)
    {
        std::printf("Unknown Error!\n");
        out.clear();
        return 1;
    }
}

bool EditManagerImpl::addSupport(const SupportPtrs& supports)
{
    // Nothing to record: the history and its redo list stay as they are.
    if (supports.empty())
        return false;
    // One command holds the whole list, so the supports are recorded together as a single step.
    return Singleton<CommandManager>::instance()->callCommand(new SupportAddCommand(supports, true), true);
}

} // namespace graph
