#pragma once

#include "Color.h"
#include "Object.h"
#include "PickInfo.h"
#include "RenderMesh.h"
#include "base/Matrix4.h"
#include "base/Ray.h"
#include "base/Vector2.h"

#include <memory>

namespace graph
{

class Scene;

// The square hollow tower in which a two-head printer primes the head it switches to.
// Its mesh has unit height; the placement stretches it to the tower's height.
class PrimeTower : public Object
{
public:
    explicit PrimeTower(Scene* scene);
    // Shares the mesh and the owning scene; the object flags start as for a new object.
    PrimeTower(const PrimeTower& other);
    PrimeTower& operator=(const PrimeTower&) = delete;
    ~PrimeTower() override = default;

    std::shared_ptr<PrimeTower> duplicate() const;

    bool isVisible() const override;
    void needUpdate() override;

    float size() const { return m_size; }
    float thickness() const { return m_thickness; }
    float height() const { return m_height; }
    const cwmesh::Vector2& position() const { return m_position; }
    void setSize(float size);
    void setThickness(float thickness);
    void needUpdateMesh();
    void setPosition(const cwmesh::Vector2& position) { m_position = position; }
    void setHeight(float height) { m_height = height; }
    void setError(bool error);
    bool isError() const { return m_error; }
    const std::shared_ptr<cwmesh::Mesh>& mesh() const { return m_renderMesh.mesh(); }

    void updateMesh();
    void render(float alpha, ExtruderType extruder);
    void beginRender(bool translucent);
    void endRender();
    Color renderColor(ExtruderType extruder) const;
    // Point and normal on the plate; the normal is not normalised, the distance is the
    // one along the ray in the tower's unit frame.
    bool pointPick(PickInfo& info, const cwmesh::Ray& ray);
    // Places the unit-height mesh on the plate.
    cwmesh::Matrix4 placement() const;

private:
    bool m_meshOutdated = true;
    bool m_error = false;
    float m_size = 1.0f;
    float m_thickness = 0.1f;
    float m_height = 1.0f;
    cwmesh::Vector2 m_position;
    RenderMesh m_renderMesh;
    Scene* m_scene = nullptr;
};

} // namespace graph
