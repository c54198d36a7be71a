/*
 * Rotates a mesh model about the centre of its box and then moves it vertically so that a chosen
 * point lands at z 0. The point is followed through the turn by way of the model's local
 * coordinates. A caller can get the axis and angle from the face normal with faceDownTurn before
 * building the command.
 */
#include "ModelOrientationCommand.h"

#include "MeshModel.h"
#include "Scene.h"
#include "Singleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace graph
{

namespace
{

// The point p under the matrix, divided by w.
cwmesh::Vector3 transformPoint(const cwmesh::Matrix4& m, const cwmesh::Vector3& p)
{
    float out[4];
    // The point counts as a column vector with a fourth component of 1, so column 3 of the matrix
    // adds the translation.
    for (int r = 0; r < 4; ++r)
        out[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
    return cwmesh::Vector3(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

} // namespace

ModelOrientationCommand::ModelOrientationCommand(std::shared_ptr<MeshModel> model, const cwmesh::Vector3& axis,
                                                 float angle, const cwmesh::Vector3& point)
    : m_model(std::move(model)), m_axis(axis), m_angle(angle), m_point(point)
{
    if (m_model)
    {
        const cwmesh::AABB& box = m_model->aabb();
        m_center = isValidBox(box) ? box.getCenter() : cwmesh::Vector3::zero;
    }
    takePlacements();
}

ModelPtrs ModelOrientationCommand::placedModels() const
{
    return m_model ? ModelPtrs{m_model} : ModelPtrs{};
}

void ModelOrientationCommand::apply()
{
    if (!m_model)
    {
        std::fprintf(stderr, "src/EditCommand: ModelOrientationCommand: Assertion `m_model' failed.\n");
        std::abort();
    }
    // Must be taken before the turn: the local point stays fixed to the mesh, so the new matrix
    // can tell where it went.
    const cwmesh::Vector3 local = transformPoint(m_model->fullTransformedMatrix(false).inverse(), m_point);
    if (std::isfinite(m_angle) && isFinite(m_axis) && m_axis.length() > 0.001f)
        m_model->rotate(m_axis, m_angle, RP_POINT, m_center);
    const float z = transformPoint(m_model->fullTransformedMatrix(false), local).z;
    // A point that ends at z 4 gives a shift of -4; a height that is not finite gives no shift.
    m_offset = std::isfinite(z) ? cwmesh::Vector3(0.0f, 0.0f, -z) : cwmesh::Vector3::zero;
    m_model->translate(m_offset, true);
}

// The angle is the one between the normal and straight down, in radians. For the normal (1, 0, 0)
// the cosine is 0, so the turn is a quarter about (0, 1, 0), which takes +X to -Z.
void ModelOrientationCommand::faceDownTurn(const cwmesh::Vector3& n, cwmesh::Vector3& axis, float& angle)
{
    // A unit normal may carry a cosine just beyond 1, whose arc cosine is not a number.
    const double cosine = std::clamp(-static_cast<double>(n.z), -1.0, 1.0);
    angle = static_cast<float>(std::acos(cosine));
    axis = cwmesh::Vector3(-n.y, n.x, 0.0f);
    const float length = axis.length();
    // A vertical normal leaves no cross product to normalise. About X, a face pointing up gets a
    // half turn and one pointing down an angle of 0.
    if (length <= 0.001f)
        axis = cwmesh::Vector3(1.0f, 0.0f, 0.0f);
    else
        axis = axis / length;
}

void ModelOrientationCommand::cancel()
{
    // The base class restores placements only, so the picked facet display is switched off here.
    Singleton<Scene>::instance()->showPickedFacet(false);
    PlacementCommand::cancel();
}

} // namespace graph
