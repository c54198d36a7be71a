/*
 * Draws, boxes and picks a model that consists of a stack of contour layers instead of a triangle
 * mesh. The layer data is shared between copies and stays in the model's own frame; the placement
 * is applied on the way out. Picking by ray therefore moves the ray into that frame, while picking
 * by rectangle projects the contours to the window. Both use boxes to discard layers before they
 * look at contours. setData must come first: until then the model has no layers, draws nothing and
 * cannot be picked.
 */
#include "SlcModel.h"

#include "ColorManager.h"
#include "Geometry2d.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "Support.h"
#include "base/Maths.h"

#include <GL/gl.h>
#include <GL/glu.h>


#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace graph
{

namespace
{

using namespace geometry2d;

// Layers looked at above and below a hit to tell a wall from a top or bottom face.
constexpr int normalProbe = 5;

// Programming errors stop the program in every build.
void requireLayer(bool valid, int line)
{
    if (valid)
        return;
    std::fprintf(stderr, "src/SlcModel:%d: Assertion `layer index' failed.\n", line);
    std::abort();
}

// Gives window coordinates with the depth dropped, counted from the lower left as OpenGL does, so
// selection rectangles must be in the same coordinates.
Point project(double x, double y, double z, const double* modelView, const double* projection, const int* viewport)
{
    double wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
    return Point(wx, wy);
}

// The corners may come in any order, as when the mouse is dragged up or to the left: (50, 10) and
// (20, 40) give the box from (20, 10) to (50, 40).
Box rectangle(const cwmesh::Vector2& a, const cwmesh::Vector2& b)
{
    return Box(Point(std::min(a.x, b.x), std::min(a.y, b.y)), Point(std::max(a.x, b.x), std::max(a.y, b.y)));
}

void setFrontMaterial(const Color& c, GLenum face)
{
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(face, GL_AMBIENT, rgba);
    glMaterialfv(face, GL_DIFFUSE, rgba);
}

} // namespace

SlcModel::SlcModel(const SlcModel& other) : Model(other), m_data(other.m_data)
{
    // The layer data is shared with the other model, but the box is measured afresh from the
    // contours on the next aabb().
    needUpdateAABB();
}

SlcModel::~SlcModel()
{
    std::printf("Destory SlcModel\n");
    std::fflush(stdout);
}

void SlcModel::setData(const std::shared_ptr<RenderSlcData>& data)
{
    if (!data)
    {
        std::fprintf(stderr, "src/SlcModel: Assertion `data' failed.\n");
        std::abort();
    }
    m_data = data;
    // Comes before the two lines below, since the flag has to end up cleared for the box taken
    // from the data to be used.
    needUpdateAABB();
    m_aabb = m_data->aabb();
    m_aabbOutdated = false;
}

std::string SlcModel::name() const
{
    return m_data && m_data->data() ? m_data->data()->name : std::string();
}

// Without data the count is 0, so the range checks in the methods below turn down any index before
// m_data is read.
int SlcModel::layerCount() const
{
    return m_data && m_data->data() ? static_cast<int>(m_data->data()->layers.size()) : 0;
}

bool SlcModel::isUnrenderable() const
{
    return m_data && m_data->isUnrenderable();
}

cwmesh::Vector3 SlcModel::modelCenter() const
{
    return m_data ? m_data->aabb().getCenter() : cwmesh::Vector3::zero;
}

// Goes through every point of every contour, which is why aabb() caches the result. Only the x and
// y terms of the matrix are applied to the points and z is worked out from the layer range, so the
// placement is taken to turn the model about z at most, or to mirror it.
void SlcModel::calcAABB() const
{
    m_aabb = cwmesh::AABB::invalid;
    if (!m_data || !m_data->data())
        return;
    const cwmesh::slc_data_t& d = *m_data->data();
    const cwmesh::Matrix4 m = fullTransformedMatrix(false);
    for (const auto& layer : d.layers)
        for (const auto& contour : layer)
            for (const cwmesh::Vector2& p : contour)
            {
                const float x = m[0][0] * p.x + m[0][1] * p.y + m[0][3];
                const float y = m[1][0] * p.x + m[1][1] * p.y + m[1][3];
                m_aabb.min.x = std::min(m_aabb.min.x, x);
                m_aabb.min.y = std::min(m_aabb.min.y, y);
                m_aabb.max.x = std::max(m_aabb.max.x, x);
                m_aabb.max.y = std::max(m_aabb.max.y, y);
            }
    // The last layer also has a thickness: 100 layers of 0.2 from 0 reach up to 20, though layer
    // 99 lies at 19.8. A placement mirrored in z swaps the two ends, hence the min and max.
    const float z1 = m[2][2] * d.minZ + m[2][3];
    const float z2 = m[2][3] + m[2][2] * (d.minZ + d.layerThickness * static_cast<float>(d.layers.size()));
    m_aabb.min.z = std::min(z1, z2);
    m_aabb.max.z = std::max(z1, z2);
}

const cwmesh::AABB& SlcModel::aabb() const
{
    if (m_aabbOutdated)
    {
        calcAABB();
        m_aabbOutdated = false;
    }
    return m_aabb;
}

// The lower face of the layer in the model's frame: with minZ 0 and a thickness of 0.2, layer 3
// lies at 0.6. An index out of range ends the program, so callers check it first or loop up to
// layerCount().
float SlcModel::layerZValue(int layer) const
{
    requireLayer(layer >= 0 && layer < layerCount(), __LINE__);
    const cwmesh::slc_data_t& d = *m_data->data();
    return d.minZ + static_cast<float>(layer) * d.layerThickness;
}

bool SlcModel::isPointInPolygons(const cwmesh::Vector2& p, int layer) const
{
    // Out of range counts as outside, which lets pointPick probe past the first and last layer.
    if (layer < 0 || layer >= layerCount())
        return false;
    const auto& contours = m_data->data()->layers[layer];
    if (contours.empty() || !m_data->layerPolygons()[layer].box.contains(p.x, p.y))
        return false;
    // A single contour is taken as solid whichever way it runs.
    if (contours.size() == 1)
        return PublicFunc::isPointInPolygon(p, contours[0]);
    // Outlines run counter-clockwise and holes clockwise, and only contours around the point
    // count. Inside an outline it is 1 to 0, so solid; in its hole 1 to 1, so empty; on an island
    // in that hole 2 to 1, so solid again.
    int clockwise = 0;
    int counterClockwise = 0;
    for (const auto& contour : contours)
    {
        if (contour.size() < 2 || !PublicFunc::isPointInPolygon(p, contour))
            continue;
        if (PublicFunc::isPolygonClockwise(contour))
            ++clockwise;
        else
            ++counterClockwise;
    }
    return counterClockwise > clockwise;
}

// Treats the layer as a flat sheet at its z value. A ray almost parallel to the sheet is turned
// down, as the division would throw the point far away. From z = 10 with a z direction of -0.5, a
// layer at 6 is met at t = 8. The point and normal may be written even when the result is false.
bool SlcModel::isIntersectLayer(const cwmesh::Ray& ray, int layer, cwmesh::Vector3& point,
                                cwmesh::Vector3& normal) const
{
    if (layer < 0 || layer >= layerCount() || m_data->data()->layers[layer].empty() ||
        std::fabs(ray.direction.z) <= 0.001f)
        return false;
    const float z = layerZValue(layer);
    const float t = (z - ray.origin.z) / ray.direction.z;
    // A layer behind the eye is not under the mouse.
    if (t < 0.0f)
        return false;
    // The normal faces the side the ray comes from.
    normal = ray.origin.z > z ? cwmesh::Vector3::unitZ : cwmesh::Vector3::negativeUnitZ;
    point = ray.getPoint(t);
    // Puts back the exact height that rounding in getPoint may have shifted.
    point.z = z;
    return isPointInPolygons(cwmesh::Vector2(point.x, point.y), layer);
}

// Finds the nearest layer sheet hit by the ray, then works out from the layers around it which
// kind of face that is. The distance is measured in the model's frame, while the point is returned
// with the placement applied. Since info.distance can already be set when a clipped hit is
// refused, only the return value tells whether there was a hit.
bool SlcModel::pointPick(PickInfo& info, const cwmesh::Ray& ray)
{
    info.distance = FLOAT_MAX;
    if (!m_data || !m_data->data())
        return false;
    const cwmesh::Matrix4 m = fullTransformedMatrix(false);
    const cwmesh::Ray local = PublicFunc::transformRay(ray, m.inverse());
    // One box test saves going through all the layers when the ray misses the model.
    if (!cwmesh::Math::intersects(local, m_data->aabb()).first)
        return false;
    bool hit = false;
    int hitLayer = 0;
    cwmesh::Vector3 best;
    cwmesh::Vector3 bestNormal;
    for (int k = 0; k < layerCount(); ++k)
    {
        cwmesh::Vector3 point, normal;
        if (!isIntersectLayer(local, k, point, normal))
            continue;
        const float distance = (point - local.origin).length();
        if (distance >= info.distance)
            continue;
        info.distance = distance;
        best = point;
        bestNormal = normal;
        // Seen from above the surface is the top of layer k, so the probes are centred one layer
        // higher. A hit on layer 99 of 100 gives 100: layer 95 is solid and 105 does not exist,
        // which makes it a top face.
        hitLayer = normal.z > 0.0f ? k + 1 : k;
        hit = true;
    }
    info.support.reset();
    if (!hit)
        return false;
    const cwmesh::Vector2 plan(best.x, best.y);
    const bool below = isPointInPolygons(plan, hitLayer - normalProbe);
    const bool above = isPointInPolygons(plan, hitLayer + normalProbe);
    // Solid on both sides means a wall. The vector only says that the face is upright; it is
    // neither the wall's real direction nor of length 1. If neither side is solid, the normal from
    // the ray stands.
    if (below && above)
        bestNormal = cwmesh::Vector3(1.0f, 1.0f, 0.0f);
    else if (below)
        bestNormal = cwmesh::Vector3::unitZ;
    else if (above)
        bestNormal = cwmesh::Vector3::negativeUnitZ;
    const cwmesh::Vector3 placed = m * best;
    // The part below the clip height cannot be picked; the 0.001 keeps a hit exactly on the cut.
    if (placed.z < m_clipHeight - 0.001f)
        return false;
    // A placement mirrored in z turns top faces into bottom faces. Nothing else of the placement
    // is applied to the normal.
    if (m[2][2] < 0.0f)
        bestNormal.z = -bestNormal.z;
    info.point = placed;
    info.normal = bestNormal;
    return true;
}

bool SlcModel::pointPickSupport(PickInfo& info, const cwmesh::Ray& ray)
{
    return pickSupports(info, ray);
}

bool SlcModel::rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                                    const cwmesh::Matrix4& view, const double* projection, const int* viewport)
{
    return rectanglePickSupports(out, a, b, view, projection, viewport);
}

// Projects the layer's flat box to a four-cornered shape in the window, since in perspective or at
// an angle it is no longer a rectangle. The first corner is repeated to close the ring.
bool SlcModel::isIntersectLayerAABB(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const double* modelView,
                                    const double* projection, const int* viewport, const AABB2f& box,
                                    int layer) const
{
    const double z = layerZValue(layer);
    Polygon quad;
    for (const auto& [x, y] : {std::pair{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY},
                               {box.minX, box.maxY}, {box.minX, box.minY}})
        bg::append(quad.outer(), project(x, y, z, modelView, projection, viewport));
    // Seen from the other side the corners run the other way round, and the intersection test
    // needs them in the order the polygon type expects.
    bg::correct(quad);
    return bg::intersects(quad, rectangle(a, b));
}

// Narrows down in steps: the box of the whole model, the box of a layer, the box of one polygon,
// and only then the real outline. The first polygon that touches the rectangle ends the search.
bool SlcModel::rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                             const double* projection, const int* viewport)
{
    if (!m_data || !m_data->data())
        return false;
    const cwmesh::Matrix4 modelView = view * fullTransformedMatrix(false);
    cwmesh::Vector2 boxMin, boxMax;
    PublicFunc::projectAABB(m_data->aabb(), modelView, projection, viewport, boxMin, boxMax);
    const Box rect = rectangle(a, b);
    // Two rectangles are apart as soon as they are apart along one axis.
    if (boxMin.x > rect.max_corner().x() || boxMax.x < rect.min_corner().x() || boxMin.y > rect.max_corner().y() ||
        boxMax.y < rect.min_corner().y())
        return false;
    double gl[16];
    PublicFunc::toGLMatrix(modelView, gl);
    const auto& layers = m_data->data()->layers;
    for (int k = 0; k < layerCount(); ++k)
    {
        const RenderSlcData::LayerPolygonSet& set = m_data->layerPolygons()[k];
        if (set.polygons.empty() || !isIntersectLayerAABB(a, b, gl, projection, viewport, set.box, k))
            continue;
        const double z = layerZValue(k);
        for (const LayerPolygon& lp : set.polygons)
        {
            if (lp.entries.empty() || !isIntersectLayerAABB(a, b, gl, projection, viewport, lp.box, k))
                continue;
            Polygon polygon;
            for (std::size_t e = 0; e < lp.entries.size(); ++e)
            {
                Polygon::ring_type ring;
                for (const cwmesh::Vector2& p : layers[k][lp.entries[e].index])
                    bg::append(ring, project(p.x, p.y, z, gl, projection, viewport));
                // The first entry is the outline and the others are its holes, so a rectangle
                // lying wholly inside a hole does not pick the model.
                if (e == 0)
                    polygon.outer() = std::move(ring);
                else
                    polygon.inners().push_back(std::move(ring));
            }
            bg::correct(polygon);
            if (bg::intersects(polygon, rect))
                return true;
        }
    }
    return false;
}

// The result is a rectangle in the window with z left at 0, not a box in space.
cwmesh::AABB SlcModel::projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                      bool withSupports) const
{
    if (!m_data || !m_data->data())
        return cwmesh::AABB();
    double gl[16];
    PublicFunc::toGLMatrix(view * fullTransformedMatrix(false), gl);
    double minX = FLOAT_MAX, minY = FLOAT_MAX, maxX = FLOAT_MIN, maxY = FLOAT_MIN;
    const auto& layers = m_data->data()->layers;
    for (int k = 0; k < layerCount(); ++k)
    {
        const double z = layerZValue(k);
        for (const auto& contour : layers[k])
        {
            if (contour.size() < 2)
                continue;
            for (std::size_t i = 1; i < contour.size(); ++i)
            {
                const Point w = project(contour[i].x, contour[i].y, z, gl, projection, viewport);
                minX = std::min(minX, w.x());
                minY = std::min(minY, w.y());
                maxX = std::max(maxX, w.x());
                maxY = std::max(maxY, w.y());
            }
        }
    }
    cwmesh::AABB box({static_cast<float>(minX), static_cast<float>(minY), 0.0f},
                     {static_cast<float>(maxX), static_cast<float>(maxY), 0.0f});
    // Supports get the plain view, without this model's placement multiplied in.
    if (withSupports)
        for (const auto& support : m_supports)
            box.merge(support->getProjectionAABB(view, projection, viewport));
    return box;
}

ModelPtr SlcModel::duplicate() const
{
    // The copy constructor shares the layer data, so a duplicate does not hold a second set of
    // contours.
    return duplicateWithSupports([this] { return std::make_shared<SlcModel>(*this); });
}

void SlcModel::render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha)
{
    if (!m_data || !m_scene)
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    const cwmesh::Matrix4 placement = fullTransformedMatrix(false);
    transform(placement);
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    if (mode == MRM_GRADUAL)
    {
        // The colour range runs over the height of the box passed in, not that of this model. If
        // the shader is not bound the layers are still drawn, and there is nothing to undo.
        const bool bound = shaders->useGradualShader(placement, box.min.z, box.max.z);
        m_data->render();
        if (bound)
            shaders->unuseGradualShader();
    }
    else
    {
        const ColorManager* colors = Singleton<ColorManager>::instance();
        Color c = highlightedColor();
        if (mode == MRM_TRANSLUCENT)
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Keeps a translucent model from hiding what is drawn behind it later; glPopAttrib
            // brings depth writing back.
            glDepthMask(GL_FALSE);
            c.a = alpha;
        }
        else
        {
            glDepthMask(GL_TRUE);
        }
        // Set before the shader is asked for, so the material is in place whether or not it binds.
        setFrontMaterial(c, GL_FRONT);
        // The current height is passed on as shown only while supports are being edited with the
        // visual slice switched on.
        const bool currentHeight = m_scene->m_showVisualSlice && m_scene->renderMode() == RM_SUPPORT_EDIT;
        const bool bound = shaders->useColorOnFloorShader(colors->getTouchFloorSurfaceColor(), false,
                                                          colors->getSteepSurfaceColor(),
                                                          std::sin(45.0f * cwmesh::Math::deg2Rad), placement, clip,
                                                          alpha, clipHeight, currentHeight);
        m_data->render();
        if (bound)
            shaders->unuseColorOnFloorShader();
    }
    glPopMatrix();
    glPopAttrib();
}

// Draws in the plain colour of the extruder, without highlight, translucency or shaders. Saving
// the lighting state is enough because the material is the only attribute changed here.
void SlcModel::renderForImage()
{
    if (!m_data || !m_data->data())
        return;
    glPushAttrib(GL_LIGHTING_BIT);
    glPushMatrix();
    transform(fullTransformedMatrix(false));
    // Applied after the placement in code, so the shift acts in the model's own frame and is
    // turned or mirrored with it.
    glTranslatef(0.0f, 0.0f, m_data->data()->minZ);
    setFrontMaterial(Singleton<ColorManager>::instance()->getModelColor(drawnExtruder()), GL_FRONT_AND_BACK);
    m_data->render();
    glPopMatrix();
    glPopAttrib();
}

void SlcModel::renderSupportForImage()
{
    for (const auto& support : m_supports)
        if (support)
            support->renderForImage();
}

} // namespace graph
