#pragma once

#include "Model.h"
#include "Support.h"

#include <memory>
#include <utility>
#include <vector>

namespace graph
{

// The eight values a scaffold column is generated from, in millimetres. A pad, head or
// foot of 0.001 or less is left out.
struct ScaffoldSupportParam
{
    // The whole column, pad included.
    float height = 10.0f;
    float padDiameter = 5.0f;
    float padThickness = 0.5f;
    float postDiameter = 2.0f;
    float headDiameter = 2.0f;
    // Over which the post widens towards its top.
    float headHeight = 0.0f;
    float footDiameter = 2.0f;
    // Over which the post widens towards its bottom.
    float footHeight = 0.0f;
};

// One column carrying the plate of a scaffold level: a post standing on z = 0 of its own
// frame, optionally widened at head and foot, with a flat pad on top.
class ScaffoldSupport : public Model
{
public:
    using Part = Support::RenderMeshInfo;

    ScaffoldSupport() = default;
    // Shares the part meshes.
    ScaffoldSupport(const ScaffoldSupport& other);
    ~ScaffoldSupport() override = default;

    // Values within 0.001 of the stored ones keep an existing column as it is.
    void setSupportParam(const ScaffoldSupportParam& param);
    const ScaffoldSupportParam& supportParam() const { return m_param; }
    void makeLayerStructure();
    const std::vector<Part>& parts() const { return m_parts; }
    // A closed solid of revolution of 32 segments from z = 0 to height.
    static std::shared_ptr<cwmesh::Mesh> makeColumn(float postRadius, float height, float headRadius,
                                                    float headHeight, float footRadius, float footHeight);
    void setPosition(const cwmesh::Vector3& p);
    cwmesh::Vector3 position() const;
    // Each part with its world placement (the level's base height included).
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> meshInfoList() const;

    void needUpdate() override;
    void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                float alpha) override;
    // The parts in the column's own frame: its placement is not applied.
    const cwmesh::AABB& aabb() const override;
    cwmesh::AABB projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                bool withSupports) const override;
    // Sets only distance, point and an unnormalised normal; the caller names the column.
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray) override;
    bool pointPickSupport(PickInfo& info, const cwmesh::Ray& ray) override;
    bool rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                       const double* projection, const int* viewport) override;
    bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                              const cwmesh::Matrix4& view, const double* projection, const int* viewport) override;
    cwmesh::Vector3 modelCenter() const override;

private:
    ScaffoldSupportParam m_param;
    std::vector<Part> m_parts;
};

} // namespace graph
