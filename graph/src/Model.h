#pragma once

#include "Color.h"
#include "Object.h"
#include "PickInfo.h"
#include "base/AABB.h"
#include "base/Matrix3.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace graph
{

class Scene;

// Abstract base of everything the user places on the plate. The placement is the
// transform built up by edits times the initial matrix that came with the data; the
// level's base height lifts it into the world. Reports redraws and unsaved changes to
// its scene, never to the undo history.
class Model : public Object
{
public:
    Model() = default;
    // Copies placement and head; the copy is in no scene and has no supports yet.
    Model(const Model& other);
    Model& operator=(const Model&) = delete;
    ~Model() override = default;

    void clearDirtyFlag() override;
    void needUpdate() override;
    void needResave() override;

    virtual void render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                        float alpha) = 0;
    virtual void renderSupport(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight,
                               float alpha);
    virtual void renderForImage();
    virtual void renderSupportForImage();
    virtual bool isUnrenderable() const;
    virtual Scene* scene() const;
    virtual const cwmesh::AABB& aabb() const;
    virtual const cwmesh::AABB& allAABB() const;
    virtual cwmesh::AABB projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                        bool withSupports) const;
    virtual ModelPtr duplicate() const;
    virtual void needUpdateAABB();
    virtual void needUpdateAllAABB();
    virtual bool pointPick(PickInfo& info, const cwmesh::Ray& ray) = 0;
    virtual bool pointPickSupport(PickInfo& info, const cwmesh::Ray& ray) = 0;
    virtual bool rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                               const double* projection, const int* viewport) = 0;
    virtual bool rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                                      const cwmesh::Matrix4& view, const double* projection,
                                      const int* viewport) = 0;
    virtual void transform(const cwmesh::Matrix4& m) const;
    // The model's centre in its own data coordinates.
    virtual cwmesh::Vector3 modelCenter() const = 0;

    cwmesh::Matrix4 fullTransformedMatrix(bool withBaseHeight) const;
    void setInitMatrix(const cwmesh::Matrix4& m);
    const cwmesh::Matrix4& initMatrix() const { return m_initMatrix; }
    const cwmesh::Matrix4& transformedMatrix() const { return m_transform; }
    cwmesh::Vector3 initPosition() const;
    cwmesh::Vector3 initScale() const;
    // Axis times angle.
    cwmesh::Vector3 initRotation() const;

    void translate(const cwmesh::Vector3& v, bool moveSupports);
    void setTranslation(const cwmesh::Vector3& p, bool moveSupports);
    cwmesh::Vector3 translation() const { return m_translation; }
    cwmesh::Vector3 scaleFactor() const { return m_scale; }
    cwmesh::Matrix3 rotation() const { return m_rotation; }
    void rotate(const cwmesh::Vector3& axis, float angle, RotatePolicy policy, const cwmesh::Vector3& point);
    void rotate(const cwmesh::Matrix3& r, RotatePolicy policy, const cwmesh::Vector3& point);
    void setRotation(const cwmesh::Matrix3& r);
    void scale(const cwmesh::Vector3& f, ScalePolicy policy, const cwmesh::Vector3& point);
    void setScale(const cwmesh::Vector3& s, ScalePolicy policy, const cwmesh::Vector3& point);
    void mirror(AxisType axis, const cwmesh::Vector3& point);
    void setTransformedMatrix(const cwmesh::Matrix4& m);

    // Everything an edit of the placement changes, held exactly: undo puts it back bit for
    // bit, where applying the inverse operation would drift in floats.
    struct Placement
    {
        cwmesh::Matrix4 transform;
        cwmesh::Matrix3 rotation;
        cwmesh::Vector3 translation;
        cwmesh::Vector3 scale;
        // Every support of the model, nested ones included, with its matrix.
        std::vector<std::pair<std::shared_ptr<Support>, cwmesh::Matrix4>> supports;
    };
    Placement placement() const;
    void setPlacement(const Placement& placement);

    // Without markUnsaved the head changes for display only and the document stays as saved.
    void setExtruder(ExtruderType e, bool markUnsaved = true);
    ExtruderType extruder() const { return m_extruder; }
    // The head the model is coloured with in the copy being drawn.
    ExtruderType drawnExtruder() const;
    ExtruderType defaultExtruder() const { return m_defaultExtruder; }
    void setClipPlane(float h) { m_clipHeight = h; }
    float clipHeight() const { return m_clipHeight; }
    void setSequence(int sequence) { m_sequence = sequence; }
    // 0 for a model that was never given one.
    int sequence() const { return m_sequence.value_or(0); }

    // Set by the scene when it adds the model to a level; the model never sets them itself.
    void setScene(Scene* scene) { m_scene = scene; }
    void setBaseHeight(float height) { m_baseHeight = height; }
    float baseHeight() const { return m_baseHeight; }

    const SupportPtrs& supports() const { return m_supports; }
    SupportPtrs allSupports() const;
    int getAllSupportCount() const;
    int getSupportInfo(std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>& out) const;
    void addSupport(std::shared_ptr<Support> s);
    void removeSupport(std::shared_ptr<Support> s);
    void clearSupport();

protected:
    // Centre of rotation and scaling: modelCenter() placed in the level frame.
    cwmesh::Vector3 placedCenter() const;
    // The picks every kind with supports answers alike: the nearest support hit (the
    // earlier support wins a tie), and every support inside a window rectangle.
    bool pickSupports(PickInfo& info, const cwmesh::Ray& ray) const;
    bool rectanglePickSupports(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                               const cwmesh::Matrix4& view, const double* projection, const int* viewport) const;
    // Gives the copy a duplicate of each support, made for the copy.
    void duplicateSupportsInto(const ModelPtr& copy) const;
    // A copy made by `copy` with duplicates of the supports; an allocation failure is
    // reported and passed on.
    ModelPtr duplicateWithSupports(const std::function<ModelPtr()>& copy) const;
    // The model colour of the head, or with the scene's highlight type 1 or 2 the picked and
    // hover colours the status bits ask for.
    Color highlightedColor() const;

    mutable bool m_aabbOutdated = false;
    mutable bool m_allAABBOutdated = false;
    std::optional<int> m_sequence;
    float m_clipHeight = FLOAT_MIN;
    float m_baseHeight = 0.0f;
    mutable cwmesh::AABB m_aabb;
    mutable cwmesh::AABB m_allAABB;
    cwmesh::Matrix4 m_initMatrix;
    cwmesh::Matrix4 m_transform;
    cwmesh::Matrix3 m_rotation;
    cwmesh::Vector3 m_translation;
    cwmesh::Vector3 m_scale{1.0f, 1.0f, 1.0f};
    ExtruderType m_defaultExtruder = ET_NONE;
    ExtruderType m_extruder = ET_NONE;
    Scene* m_scene = nullptr;
    SupportPtrs m_supports;
};

} // namespace graph
