#pragma once

#include "core/ShellLeftOpen.h"
#include "core/_s_mesh_data.h"

#include <memory>
#include <vector>

namespace cwrepair {

class ModelRepairData;

// Progress of a repair: called with 10, 20, 30, 40, 50, 60 and 100 on the calling
// thread, with the user pointer handed back unchanged.
typedef void (*RepairProgressFn)(int percent, void* user);

// The entry to mesh repair: built from one mesh, repaired once, destroyed.
class RepairModel
{
public:
    // Never throws: a mesh that cannot be taken in leaves the object without a model,
    // which repairAuto reports.
    explicit RepairModel(const _s_mesh_data& mesh);
    // The same, taking the mesh over: the record is left empty, so that a large mesh is
    // not held twice.
    explicit RepairModel(_s_mesh_data&& mesh);
    ~RepairModel();
    RepairModel(const RepairModel&) = delete;
    RepairModel& operator=(const RepairModel&) = delete;

    // Runs the automatic repair and rewrites mesh with all positions and the faces that
    // are left, each with its unit normal. Returns -1 (mesh and progress untouched)
    // without a model, else 0. Exceptions of the steps propagate and leave mesh as it was.
    // A repair uses the model up: calls after it find none.
    int repairAuto(_s_mesh_data& mesh, RepairProgressFn progress, void* user);
    // Off for a caller that has no use for the normals: repairAuto then leaves the
    // record's normals empty, which saves an array as large as the positions.
    void setWriteNormals(bool write) { m_writeNormals = write; }
    // Whether the model has a hole that is not a mere slit; segments receives the
    // boundary edges, six floats each.
    bool checkModel(std::vector<float>& segments);
    // After repairAuto: the closed shells whose nesting in others the repair could not
    // tell, each written with the winding most of its faces had.
    const std::vector<ShellLeftOpen>& shellsLeftOpen() const { return m_shellsLeftOpen; }

private:
    std::unique_ptr<ModelRepairData> m_model;
    std::vector<ShellLeftOpen> m_shellsLeftOpen;
    bool m_writeNormals = true;
};

} // namespace cwrepair
