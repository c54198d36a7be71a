#pragma once

#include "Color.h"
#include "base/AABB.h"
#include "base/Ray.h"
#include "base/Vector3.h"

#include <cstdint>

namespace graph
{

class Scene;

// The printer's build volume drawn around the document: the floor grid, the plate
// outline with its bands, the frame edges up to the shown height, the axis cross, the
// separator walls of two-copy printing and the walls the models reach through.
class BaseFrame
{
public:
    // The wall under the mouse.
    enum FramePicked : std::int32_t
    {
        FP_NONE = 0,
        FP_FRONT = 1,
        FP_BACK = 2,
        FP_LEFT = 3,
        FP_RIGHT = 4,
        FP_TOP = 5,
        FP_BOTTOM = 6,
    };

    // Indices of the out-of-volume flags.
    enum Side
    {
        LEFT = 0,
        RIGHT,
        TOP,
        BOTTOM,
        FRONT,
        BACK,
        LEFT_SEPARATOR,
        RIGHT_SEPARATOR,
        SIDE_COUNT
    };

    BaseFrame(const cwmesh::Vector3& size, Scene* scene);
    BaseFrame(const BaseFrame&) = delete;
    BaseFrame& operator=(const BaseFrame&) = delete;
    ~BaseFrame();

    void setFrameSize(const cwmesh::Vector3& size);
    void updateBoundingBox();
    // Shown height, grid step and out-of-volume flags for the models' box. No allocation:
    // it runs on every draw.
    void update(const cwmesh::AABB& models);
    void render();
    void beginRender();
    void endRender();
    void renderFloor(bool faint);
    void renderFrame(bool faint);
    void renderAxis();
    void renderSeperateFence();
    void renderLeftFence();
    void renderRightFence();
    void renderTopFence();
    void renderBottomFence();
    void renderFrontFence();
    void renderBackFence();
    static Color frameColor(bool outside, bool picked);
    bool isOutofFrame() const;
    void resetFenceFlag();
    bool pointPick(FramePicked& picked, const cwmesh::Ray& ray);
    bool resetPickedFrame();

    void setFenceCheck(bool check) { m_fenceCheck = check; }
    bool fenceCheck() const { return m_fenceCheck; }
    bool isOut(Side side) const { return m_out[side]; }
    bool isFullHeight() const { return m_fullHeight; }
    int gridStep() const { return m_gridStep; }
    float width() const { return m_width; }
    float depth() const { return m_depth; }
    // The build height.
    float height() const { return m_aabb.max.z; }
    float shownHeight() const { return m_shownHeight; }
    float floorHeight() const { return m_floorHeight; }
    const cwmesh::AABB& aabb() const { return m_aabb; }
    // The build volume alone, centred on the plate, without the floor around it.
    cwmesh::AABB volumeBox() const
    {
        return cwmesh::AABB({-m_width / 2.0f, -m_depth / 2.0f, 0.0f}, {m_width / 2.0f, m_depth / 2.0f, m_shownHeight});
    }
    FramePicked pickedFrame() const { return m_picked; }
    Scene* scene() const { return m_scene; }
    void setScene(Scene* scene) { m_scene = scene; }

private:
    void wall(const Color& c, const cwmesh::Vector3& normal, const cwmesh::Vector3 (&corners)[4]);
    void fence(Side side, FramePicked face, const cwmesh::Vector3& normal, const cwmesh::Vector3 (&corners)[4]);

    bool m_out[SIDE_COUNT] = {};
    bool m_fullHeight = false;
    bool m_fenceCheck = true;
    std::uint32_t m_displayList = 0;
    float m_floorHeight = -0.05f;
    int m_gridStep = 10;
    float m_width = 0.0f;
    float m_depth = 0.0f;
    float m_shownHeight = 0.0f;
    Scene* m_scene = nullptr;
    cwmesh::AABB m_aabb;
    FramePicked m_picked = FP_NONE;
};

} // namespace graph
