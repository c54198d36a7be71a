#include "core/RepairModel.h"

#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"

#include <functional>
#include <utility>

namespace cwrepair {

RepairModel::RepairModel(const _s_mesh_data& mesh)
{
    try {
        m_model = std::make_unique<ModelRepairData>(mesh);
    } catch (...) {
        m_model.reset();
    }
}

RepairModel::RepairModel(_s_mesh_data&& mesh)
{
    try {
        m_model = std::make_unique<ModelRepairData>(std::move(mesh));
    } catch (...) {
        m_model.reset();
    }
}

RepairModel::~RepairModel() = default;

namespace {
void report(RepairProgressFn progress, void* user, int percent)
{
    if (progress)
        progress(percent, user);
}

void writeBack(const ModelRepairData& model, _s_mesh_data& mesh, bool withNormals)
{
    // Built aside and swapped in, so that running out of memory here leaves the
    // caller's record whole.
    _s_mesh_data out;
    const std::vector<Vector3>& positions = model.getPositions();
    out.vertices.reserve(positions.size() * 3);
    for (const Vector3& p : positions)
        out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
    const std::vector<Face*>& faces = model.getFaces();
    out.indices.reserve(faces.size() * 3);
    if (withNormals)
        out.normals.reserve(faces.size() * 3);
    for (const Face* f : readingAhead(faces)) {
        if (f->isDeleted())
            continue;
        out.indices.insert(out.indices.end(), {static_cast<uint32_t>(f->m_vert[0]), static_cast<uint32_t>(f->m_vert[1]),
                                               static_cast<uint32_t>(f->m_vert[2])});
        if (withNormals)
            out.normals.insert(out.normals.end(), {f->m_normal.x, f->m_normal.y, f->m_normal.z});
    }
    std::swap(mesh.vertices, out.vertices);
    std::swap(mesh.normals, out.normals);
    std::swap(mesh.indices, out.indices);
}
} // namespace

int RepairModel::repairAuto(_s_mesh_data& mesh, RepairProgressFn progress, void* user)
{
    if (!m_model)
        return -1;
    ModelRepairData& model = *m_model;
    // The steps in their fixed order, each with the progress reported after it.
    const std::pair<std::function<void()>, int> steps[] = {
        {[&] { model.removeIsolateFace(10); }, 10}, {[&] { model.removeEdgeErr4Face(); }, 20},
        {[&] { model.removeEdgeErr3Face(); }, 30},  {[&] { model.removeEdgeErr2Face(); }, 40},
        {[&] { model.removeHangUpFace(); }, 50},    {[&] { model.findHole(); }, 60},
        {[&] {
             model.fillHole();
             model.partLeftOverPairs();
         },
         100},
    };
    for (const auto& step : steps) {
        step.first();
        report(progress, user, step.second);
    }
    // The model is used up: its vertex and edge records go before the output is built,
    // so that a large mesh's result does not come on top of the whole working mesh.
    const std::unique_ptr<ModelRepairData> done = std::move(m_model);
    m_shellsLeftOpen = done->shellsLeftOpen();
    done->keepFacesOnly();
    writeBack(*done, mesh, m_writeNormals);
    return 0;
}

bool RepairModel::checkModel(std::vector<float>& segments)
{
    return m_model ? m_model->checkHole(segments) : false;
}

} // namespace cwrepair
