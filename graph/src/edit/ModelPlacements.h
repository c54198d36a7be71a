#pragma once

#include "GraphTypes.h"
#include "Model.h"

#include <utility>
#include <vector>

namespace graph
{

// The exact placements of a list of models, taken before an edit so that its undo puts
// them back bit for bit.
class ModelPlacements
{
public:
    void take(const ModelPtrs& models);
    void restore() const;
    // Puts back every model that the edit since `take` left with a value that is not finite.
    void restoreNonFinite() const;

private:
    std::vector<std::pair<ModelPtr, Model::Placement>> m_entries;
};

// The group box of an edit: the models' boxes with supports. Models without geometry
// add nothing; the box stays invalid when no model has any.
cwmesh::AABB editGroupBox(const ModelPtrs& models);
bool isValidBox(const cwmesh::AABB& box);
bool isFinite(const cwmesh::Vector3& v);
// Stops the program when an edit is handed no model: a programming error.
void requireModel(bool present, const char* operation);

} // namespace graph
