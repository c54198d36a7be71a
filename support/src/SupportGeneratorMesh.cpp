// Display parts of supports: unit shapes of the shape cache placed by matrices.
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{

cwmesh::Matrix4 translation(const cwmesh::Vector3& at)
{
    cwmesh::Matrix4 m;
    m.setTrans(at);
    return m;
}

// Heights up to 0.001 mm count as lying on the plate, so rounding noise does not change which foot
// shape is drawn.
bool aboveTable(float z)
{
    return z > 0.001f;
}

// The shape of segment k of n - 1 on a polyline of n points.
SupportDateType segmentShape(std::size_t k, std::size_t n, bool topContact, bool bottomContact, float footZ)
{
    const bool first = k == 0;
    const bool last = k + 2 == n;
    // Two points make one segment that is both first and last; the top contact is tested first and
    // decides its shape.
    if (first && topContact)
        return ShapeTipCone;
    if (last && bottomContact)
        return aboveTable(footZ) ? ShapeTipCone : ShapeBaseCone;
    return ShapeCylinder;
}

} // namespace

cwmesh::Matrix4 SupportGeneratorImpl::makeTransformMatrix(const cwmesh::Vector3& upper, const cwmesh::Vector3& lower,
                                                          bool flip)
{
    float dz = upper.z - lower.z;
    // Points at one height would divide by zero in the shear; a tiny height keeps the matrix
    // finite.
    if (dz == 0.0f)
        dz = 0.000001f;
    cwmesh::Matrix4 a;
    if (flip)
    {
        // Negating y and z together keeps the determinant positive, so the triangles keep their
        // orientation. Unit height 0 then lands on upper and 1 on lower.
        a[1][1] = -1.0f;
        a[2][2] = -1.0f;
        a[0][2] = (lower.x - upper.x) / dz;
        a[1][2] = (lower.y - upper.y) / dz;
        a.setTrans(upper);
    }
    else
    {
        // From lower (0, 0, 0) to upper (2, 0, 10) the entry is 0.2, so the top, 10 mm up, shifts
        // by 2 mm and meets upper.
        a[0][2] = (upper.x - lower.x) / dz;
        a[1][2] = (upper.y - lower.y) / dz;
        a.setTrans(lower);
    }
    cwmesh::Matrix4 scale;
    scale[2][2] = dz;
    // The scale acts first, so the shear works on heights in millimetres rather than on 0 to 1.
    return a * scale;
}

DisplayParts SupportGeneratorImpl::getTreeMeshInfo(const SupportMesh& shapes, const SupportData& data,
                                                   const SupportParam& param, const cwmesh::Vector3& direction)
{
    const std::vector<cwmesh::Vector3>& p = data.points;
    const std::size_t n = p.size();
    if (n < 2)
        return {};
    // Asked for up front, even shapes this support will not use, so the answer is never a partly
    // built support.
    for (SupportDateType shape : {ShapeTipCone, ShapeCylinder, ShapeBaseCone, ShapeBall})
        if (!shapes.getData(shape))
            return {};
    DisplayParts parts;
    // The drawn polyline, which makes room for the balls; the stored points stay unchanged.
    std::vector<cwmesh::Vector3> q = p;
    const bool top = data.topContact != 0;
    const bool bottom = data.bottomContact != 0;

    if (param.hasBallDiameter)
    {
        // With a ball of 1.0 mm and a tip of 0.6 mm the offset d is sqrt(1 - 0.36) x 0.25 = 0.2
        // mm.
        const float ball = param.ballDiameter;
        const float tip = param.tipDiameter;
        // The tip cone starts inside the ball, where its rim meets the ball's surface.
        const float d = ball > tip ? std::sqrt(ball * ball - tip * tip) * 0.25f : 0.0f;
        float g = 0.0f;
        // The top ball is left out when the foot is on the plate and the contact is so low that
        // the ball would reach the plate.
        if (top && (aboveTable(p[n - 1].z) || aboveTable(p[0].z - ball / 2.0f)))
        {
            parts.emplace_back(shapes.getData(ShapeBall), translation(q[0]));
            q[0] = q[0] + direction * d;
            g = d;
        }
        float raise = 0.0f;
        if (bottom && aboveTable(p[n - 1].z))
        {
            // The ball's centre is lifted until it clears the plate. A foot at 0.2 mm with ball
            // 1.0 and d 0.2 gives e = 0.5, moves the foot to 0.7 and sets raise to 0.5.
            const float e = std::max(q[n - 1].z, ball / 2.0f);
            parts.emplace_back(shapes.getData(ShapeBall), translation({q[n - 1].x, q[n - 1].y, e}));
            raise = e + d - q[n - 1].z;
            q[n - 1].z = e + d;
        }
        q[1].z = std::max(0.0f, q[1].z + g * direction.z);
        if (n == 3 && bottom && aboveTable(p[2].z))
            q[1].z = (q[0].z + q[2].z) / 2.0f;
        else if (n >= 3)
        {
            q[n - 2].z += raise;
            // When the shifted tips would overlap, both inner points meet halfway: heights 2.0 and
            // 2.4 both become 2.2.
            if (q[n - 2].z > q[1].z)
                q[n - 2].z = q[1].z = (q[n - 2].z + q[1].z) / 2.0f;
        }
    }

    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const bool last = k + 2 == n;
        // A foot on the model ends in a tip cone pointing down, hence the flip; a base cone on the
        // plate stays upright.
        const bool flip = last && bottom && aboveTable(q[n - 1].z);
        parts.emplace_back(shapes.getData(segmentShape(k, n, top, bottom, q[n - 1].z)),
                           makeTransformMatrix(q[k], q[k + 1], flip));
    }
    return parts;
}

DisplayParts SupportGeneratorImpl::getLineMeshInfo(const SupportMesh& shapes, const SupportData& data)
{
    // A stored line support of fewer points has nothing to draw between.
    if (data.points.size() < 2 || !shapes.getData(ShapeCuboid))
        return {};
    return {{shapes.getData(ShapeCuboid), makeTransformMatrix(data.points[0], data.points[1], false)}};
}

DisplayParts SupportGeneratorImpl::getSupportMesh(const SupportData& data, const SupportParam& stored)
{
    const SupportParam param = usableSupportParam(stored);
    SupportMesh* const shapes = Singleton<SupportMesh>::instance();
    if (param.type == Line)
    {
        shapes->initialize(param.postDiameter / 2.0f);
        return getLineMeshInfo(*shapes, data);
    }
    initCircularShapes(*shapes, param);
    // No contact normal is passed in here, so the top end is moved straight down from its ball.
    return getTreeMeshInfo(*shapes, data, param, cwmesh::Vector3::negativeUnitZ);
}

} // namespace support
