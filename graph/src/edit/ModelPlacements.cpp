/*
 * Saves and restores model placements around an edit, and supplies the finiteness, box and model
 * checks that go with it. The snapshot must be taken before the edit runs. Both restores read the
 * list without emptying it, so one snapshot can be put back again and again until the next take
 * replaces it.
 */
#include "ModelPlacements.h"

#include "PublicFunc.h"
#include "Support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace graph
{

namespace
{

bool finiteMatrix(const cwmesh::Matrix4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

bool finiteMatrix(const cwmesh::Matrix3& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

// One bad support matrix is enough to fail the whole model.
bool finitePlacement(const Model& model)
{
    if (!finiteMatrix(model.transformedMatrix()) || !finiteMatrix(model.rotation()) ||
        !isFinite(model.translation()) || !isFinite(model.scaleFactor()))
        return false;
    for (const auto& support : model.allSupports())
        if (!finiteMatrix(support->transform()))
            return false;
    return true;
}

} // namespace

void ModelPlacements::take(const ModelPtrs& models)
{
    m_entries.clear();
    // Null models are dropped here, which lets the restores dereference each entry unchecked.
    for (const ModelPtr& model : models)
        if (model)
            m_entries.emplace_back(model, model->placement());
}

void ModelPlacements::restore() const
{
    for (const auto& [model, placement] : m_entries)
        model->setPlacement(placement);
}

void ModelPlacements::restoreNonFinite() const
{
    // The test reads the model as it stands now, so models that came out finite keep their edit.
    for (const auto& [model, placement] : m_entries)
        if (!finitePlacement(*model))
            model->setPlacement(placement);
}

cwmesh::AABB editGroupBox(const ModelPtrs& models)
{
    cwmesh::AABB box = cwmesh::AABB::invalid;
    for (const ModelPtr& model : models)
        if (model && isValidBox(model->allAABB()))
            box.merge(model->allAABB());
    return box;
}

bool isValidBox(const cwmesh::AABB& box)
{
    // A flat box with min equal to max passes. The comparisons let equal infinities through, hence
    // the finiteness checks.
    return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z && isFinite(box.min) &&
           isFinite(box.max);
}

bool isFinite(const cwmesh::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void requireModel(bool present, const char* operation)
{
    // Kept in release builds: an edit without its model would silently do nothing.
    if (present)
        return;
    std::fprintf(stderr, "src/EditCommand: %s: Assertion `model' failed.\n", operation);
    std::abort();
}

} // namespace graph
