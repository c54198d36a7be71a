#pragma once

#include "Color.h"
#include "Object.h"
#include "PickInfo.h"
#include "RenderMesh.h"
#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace support
{
struct SupportParam;
struct SupportStructure;
} // namespace support

namespace graph
{

// One support structure of a model: its display parts, its path, the parameters it
// was built with, its placement and the supports standing on it. A model's supports
// form a forest; a support owns its children.
class Support : public Object
{
public:
    struct Param
    {
        std::int32_t type = 0;
        float postDiameter = 0.0f;
        float tipDiameter = 0.0f;
        float baseDiameter = 0.0f;
        // -1 when the support has no ball.
        float ballDiameter = -1.0f;
    };

    struct RenderMeshInfo
    {
        RenderMesh mesh;
        // Places the part in the support's own frame.
        cwmesh::Matrix4 matrix;
    };

    using MeshList = std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>;

    static Param toParam(const support::SupportParam& param);

    Support() = default;
    Support(const support::SupportStructure& structure, const Param& param);
    Support(const support::SupportStructure& structure, const support::SupportParam& param);
    // Copies the data and placement, sharing the display meshes; the copy has no parent
    // support and no children, and its flags start as for a new object.
    Support(const Support& other);
    Support& operator=(const Support&) = delete;
    ~Support() override = default;

    // Replaces the display parts, points and flags; placement, links and children stay.
    // The structure's own children are converted by the caller.
    void setData(const support::SupportStructure& structure, const Param& param);
    void setData(const support::SupportStructure& structure, const support::SupportParam& param);
    // This support becomes the other in every field, its flags, parent and children included.
    void copyFrom(const std::shared_ptr<Support>& other);
    // A copy of the whole subtree belonging to model, hanging on parent.
    std::shared_ptr<Support> duplicate(const std::shared_ptr<Model>& model, const std::shared_ptr<Support>& parent) const;

    void resetStatus(int s) override;
    void setStatus(RenderStatus bit) override;
    void unsetStatus(RenderStatus bit) override;
    void clearDirtyFlag() override;
    void enableHighlight(bool highlight) override;

    // Back links do not own: the model owns its supports and a support its children.
    void setParentModel(const std::shared_ptr<Model>& model, bool recursive);
    std::shared_ptr<Model> getParentModel() const { return m_parentModel.lock(); }
    void setParentSupport(const std::shared_ptr<Support>& parent) { m_parentSupport = parent; }
    std::shared_ptr<Support> getParentSupport() const { return m_parentSupport.lock(); }

    // Adds a display part placed by matrix in the support's own frame.
    void addRenderMesh(const std::shared_ptr<cwmesh::Mesh>& mesh, const cwmesh::Matrix4& matrix);
    const std::vector<RenderMeshInfo>& renderMeshes() const { return m_renderMeshes; }
    const cwmesh::Matrix4& transform() const { return m_transform; }
    const std::vector<cwmesh::Vector3>& points() const { return m_points; }
    std::uint8_t topContact() const { return m_topContact; }
    std::uint8_t bottomOnModel() const { return m_bottomOnModel; }
    const Param& param() const { return m_param; }

    void addChild(const std::shared_ptr<Support>& child);
    void removeChild(const std::shared_ptr<Support>& child);
    void clearChildren();
    bool hasChild(const std::shared_ptr<Support>& child) const;
    const std::vector<std::shared_ptr<Support>>& children() const { return m_children; }
    std::vector<std::shared_ptr<Support>> nestChildren() const;
    int getNestChildCount() const;
    MeshList getMeshInfo() const;
    MeshList getNestMeshList() const;
    void supportChanged();

    // Any matrix is accepted: mirroring a model passes its mirror here.
    void translate(const cwmesh::Matrix4& m);
    void translate(const cwmesh::Vector3& v);
    // Puts back a matrix taken earlier; unlike translate, the children keep theirs.
    void setTransform(const cwmesh::Matrix4& m);
    const cwmesh::AABB& getAABB();
    void updateAABB();

    // Window box of the own display parts; children are not included.
    cwmesh::AABB getProjectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport) const;
    // Nearest hit on this support and its descendants. hitSelf tells whether it lies on
    // this support's own parts; a hit on a descendant's own parts names it in info.support.
    bool pointPick(PickInfo& info, bool& hitSelf, const cwmesh::Ray& ray) const;
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray, const RenderMeshInfo& part) const;
    // A hit on the own parts sets hitSelf and adds nothing; hits below add the children hit.
    bool rectanglePick(std::vector<PickInfo>& out, bool& hitSelf, const cwmesh::Vector2& min,
                       const cwmesh::Vector2& max, const cwmesh::Matrix4& view, const double* projection,
                       const int* viewport) const;
    // Maps a unit shape standing from z = 0 to z = 1 onto the segment between the points,
    // its foot at top when downward.
    static cwmesh::Matrix4 makeTransformMatrix(const cwmesh::Vector3& top, const cwmesh::Vector3& bottom,
                                               bool downward);

    void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha);
    void renderForImage();
    Color getSupportColor(ModelRenderMode mode) const;
    void statusChanged();
    void dirtyChanged();

    // Error, top contact and bottom on a model, as the generator set them.
    std::uint8_t m_errorFlag = 0;
    std::uint8_t m_topContact = 0;
    std::uint8_t m_bottomOnModel = 0;
    std::vector<cwmesh::Vector3> m_points;
    Param m_param;

private:
    cwmesh::Matrix4 worldMatrix(const RenderMeshInfo& part) const { return m_transform * part.matrix; }
    void beginRender(ModelRenderMode mode);
    void endRender();
    void dropFromSelection(const std::shared_ptr<Support>& child);

    bool m_aabbOutdated = false;
    cwmesh::AABB m_aabb = cwmesh::AABB::invalid;
    std::weak_ptr<Model> m_parentModel;
    std::weak_ptr<Support> m_parentSupport;
    std::vector<RenderMeshInfo> m_renderMeshes;
    cwmesh::Matrix4 m_transform;
    std::vector<std::shared_ptr<Support>> m_children;
};

} // namespace graph
