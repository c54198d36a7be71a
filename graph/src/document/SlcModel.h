#pragma once

#include "AABB2f.h"
#include "Model.h"
#include "RenderSlcData.h"

#include <memory>
#include <string>

namespace graph
{

// A placed stack of layer contours. Layer k lies at z = minZ + k * thickness in the
// model's own coordinates; the render data is shared with the model's duplicates.
class SlcModel : public Model
{
public:
    SlcModel() = default;
    // Shares the render data.
    SlcModel(const SlcModel& other);
    ~SlcModel() override;

    // The render data must be present.
    void setData(const std::shared_ptr<RenderSlcData>& data);
    const std::shared_ptr<RenderSlcData>& data() const { return m_data; }
    std::string name() const;

    void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                float alpha) override;
    void renderForImage() override;
    void renderSupportForImage() override;
    bool isUnrenderable() const override;
    const cwmesh::AABB& aabb() const override;
    cwmesh::AABB projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                bool withSupports) const override;
    ModelPtr duplicate() const override;
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray) override;
    bool pointPickSupport(PickInfo& info, const cwmesh::Ray& ray) override;
    bool rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                       const double* projection, const int* viewport) override;
    bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                              const cwmesh::Matrix4& view, const double* projection, const int* viewport) override;
    // The centre of the local box: the placement is not applied.
    cwmesh::Vector3 modelCenter() const override;

    void calcAABB() const;
    // Inside when more counter-clockwise than clockwise contours hold the point.
    bool isPointInPolygons(const cwmesh::Vector2& p, int layer) const;
    // The ray in model coordinates against the plane of one layer.
    bool isIntersectLayer(const cwmesh::Ray& ray, int layer, cwmesh::Vector3& point, cwmesh::Vector3& normal) const;
    // The layer index must be valid.
    float layerZValue(int layer) const;
    bool isIntersectLayerAABB(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const double* modelView,
                              const double* projection, const int* viewport, const AABB2f& box, int layer) const;

private:
    int layerCount() const;

    std::shared_ptr<RenderSlcData> m_data;
};

} // namespace graph
