/*
 * Turns pointer drags into moves, turns and uniform scalings of the picked models. beginDrag
 * creates one live command for the current mode, drag takes it back, gives it the total change
 * since the press and applies it again, and endDrag passes it to the history as a single step.
 * Arrow, rings, scale box and dimension texts are refreshed along the way from the selection's
 * box, raised by the scaffold height. The selection is read from the shared PickContainer and may
 * change during a drag, which is why ending does not depend on it.
 */
#include "ModelManipulation.h"

#include "BaseFrame.h"
#include "ColorManager.h"
#include "CommandManager.h"
#include "Model.h"
#include "MoveCommand.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "RotateCommand.h"
#include "ScaleCommand.h"
#include "Scene.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace graph
{

namespace
{

// One small threshold for several units: lengths in the scene, pointer steps in pixels and the
// ring radius.
constexpr float level = 0.001f;

// The dimension text of each axis: its format and the colour of the axis' arrows.
struct AxisText
{
    const char* format;
    float colour[3];
};

// Indexed by axis number, 0 to 2, so the order must stay X, Y, Z. The %1 is filled in by
// QString::arg.
const AxisText axisTexts[3] = {
    {"X = %1mm", {1.0f, 0.0f, 0.0f}},
    {"Y = %1mm", {0.0f, 1.0f, 0.0f}},
    {"Z = %1mm", {0.0f, 0.0f, 1.0f}},
};

const ModelPtrs& pickedModels()
{
    return Singleton<PickContainer>::instance()->getModels();
}

bool hasPicked()
{
    return !pickedModels().empty();
}

QString millimetres(int axis, float value)
{
    return QString(axisTexts[axis].format).arg(PublicFunc::numberText(value, 2));
}

// Takes the live edit back and hands it to the history, which applies it once more: the
// document ends as the drag left it and the history holds the drag as one step.
template <typename T>
void record(T*& command)
{
    // A null command is allowed, so the end functions can run for a press that created none.
    if (!command)
        return;
    command->cancel();
    Singleton<CommandManager>::instance()->callCommand(command, true);
    // The history has the command now; clearing the caller's pointer keeps a later end or the
    // destructor from cancelling or deleting it again.
    command = nullptr;
}

// The counterpart of record for an edit that is given up: the models go back to their state before
// the press and the history learns nothing.
template <typename T>
void discard(T*& command)
{
    if (!command)
        return;
    command->cancel();
    delete command;
    command = nullptr;
}

// Prints and aborts directly, so it also stops a build in which NDEBUG removes assert.
[[noreturn]] void unknownRing()
{
    std::fprintf(stderr, "src/ModelManipulation: Assertion `false' failed.\n");
    std::abort();
}

} // namespace

ModelManipulation::ModelManipulation(Scene* scene)
    : m_mainScene(scene), m_axisArrow(cwmesh::Vector3::zero, cwmesh::Vector3::zero), m_rotateCircle(0.0f)
{
    m_scaleBox.m_visible = false;
}

// An edit still live at this point is undone, not recorded.
ModelManipulation::~ModelManipulation()
{
    discard(m_moveCommand);
    discard(m_rotateCommand);
    discard(m_scaleCommand);
}

// Falls back to the shared scene when none was given to the constructor. pickRotateAxis does not
// use this fallback and finds nothing in that case.
Scene* ModelManipulation::viewScene() const
{
    return m_mainScene ? m_mainScene : Singleton<Scene>::instance();
}

void ModelManipulation::setDraggingMode(const DraggingMode& mode)
{
    // The live edit has to end while the old mode is still set, because endDrag reads the mode to
    // decide which decorations to put away.
    if (isDragging())
        endDrag();
    if (m_draggingMode == DM_ROTATE && mode != DM_ROTATE)
        m_rotateCircle.hide();
    // Must come before showRotateCircle, which does nothing unless the mode is already DM_ROTATE.
    m_draggingMode = mode;
    if (hasPicked() && mode == DM_ROTATE)
        showRotateCircle();
}

void ModelManipulation::beginDrag(const cwmesh::Vector2& p)
{
    if (!hasPicked())
        return;
    // A second press without a release records the first edit; otherwise the new command would
    // overwrite the pointer to the live one.
    if (isDragging())
        endDrag();
    // Scaling measures from this point for the whole drag, while a move replaces it on each step.
    m_lastMousePos = p;
    switch (m_draggingMode)
    {
    case DM_TRANSLATE:
        beginTranslating(p);
        break;
    case DM_ROTATE:
        beginRotating(p);
        break;
    case DM_SCALE:
        beginScaling();
        break;
    default:
        break;
    }
}

void ModelManipulation::drag(const cwmesh::Vector2& p, bool vertical)
{
    if (!hasPicked())
        return;
    switch (m_draggingMode)
    {
    case DM_TRANSLATE:
        dragTranslating(p, vertical);
        break;
    case DM_ROTATE:
        dragRotating(p);
        break;
    case DM_SCALE:
        dragScaling(p);
        break;
    default:
        break;
    }
}

// Records whichever edit is live, whatever the selection became meanwhile: the models
// carry it already and must not keep a change that no undo reaches.
void ModelManipulation::endDrag()
{
    // The mode is tested as well, so that the arrow is hidden even if no command is live; the
    // scale box below is treated the same way.
    if (m_moveCommand || m_draggingMode == DM_TRANSLATE)
        endTranslating();
    if (m_rotateCommand)
        endRotating();
    if (m_scaleCommand || m_draggingMode == DM_SCALE)
        endScaling();
    clearDragText();
}

void ModelManipulation::update()
{
    // Only the rings are shown outside a drag, so only they have to follow a changed selection
    // here.
    if (m_draggingMode != DM_ROTATE)
        return;
    if (hasPicked())
        showRotateCircle();
    else
        hideRotateCircle();
}

void ModelManipulation::render()
{
    if (!hasPicked())
        return;
    switch (m_draggingMode)
    {
    case DM_SCALE:
        m_scaleBox.render();
        break;
    case DM_ROTATE:
        m_rotateCircle.setSize(Singleton<ColorManager>::instance()->getRotationBallRadius());
        m_rotateCircle.render();
        break;
    case DM_TRANSLATE:
        m_axisArrow.render();
        break;
    default:
        break;
    }
}

// --- the rings

void ModelManipulation::showRotateCircle()
{
    if (m_draggingMode != DM_ROTATE)
        return;
    if (!hasPicked())
    {
        m_rotateCircle.hide();
        return;
    }
    // A single SlcModel in the selection limits the rings to Z for all of it; otherwise the flags
    // stay 0.
    int flags = 0;
    for (const ModelPtr& model : pickedModels())
        if (dynamic_cast<const SlcModel*>(model.get()))
            flags = RotateCircle::Z;
    const cwmesh::AABB box = layeredAABB();
    // The rings get the larger of a sixth of the frame's longer side and a radius that encloses
    // the box with the ball. A frame of 300 by 200 gives 50; a flat box of 60 by 80 has a diagonal
    // of 100, so with a ball radius of 5 it gives 55 and wins. Without a frame only the box
    // counts.
    float frame = 0.0f;
    if (const BaseFrame* f = viewScene()->m_baseFrame)
        frame = std::max(f->width(), f->depth()) / 6.0f;
    const float around =
        box.getSize().length() * 0.5f + Singleton<ColorManager>::instance()->getRotationBallRadius();
    const float radius = std::max(frame, around);
    // The arc needs a positive radius; a selection without extent keeps the last one.
    if (radius > level && std::isfinite(radius))
        m_rotateCircle.setRadius(radius);
    m_rotateCircle.setPosition(box.getCenter());
    m_rotateCircle.show(flags);
}

void ModelManipulation::hideRotateCircle()
{
    if (m_draggingMode == DM_ROTATE)
        m_rotateCircle.hide();
}

bool ModelManipulation::needRereaderRotateCircle()
{
    return m_draggingMode == DM_ROTATE && m_rotateCircle.isNeedRerender();
}

int ModelManipulation::pickRotateAxis(const cwmesh::Vector2& p)
{
    // Detached, the view's matrices are unknown: nothing lies under the pointer.
    if (m_draggingMode != DM_ROTATE || !m_rotateCircle.isShown() || !m_mainScene)
        return 0;
    int viewport[4];
    m_mainScene->getViewport(viewport);
    return m_rotateCircle.pointPick(p, m_mainScene->getCameraViewMatrix(), m_mainScene->m_projection, viewport);
}

// Draws the arc without a rotate command, so the models stay as they are; the point returned in v
// is not needed.
void ModelManipulation::beginArc(const cwmesh::Vector2& p)
{
    cwmesh::Vector3 v;
    m_rotateCircle.showAngleArc();
    m_rotateCircle.setBeginAngleArc(p, v);
}

void ModelManipulation::updateArc(const cwmesh::Vector2& p)
{
    cwmesh::Vector3 v;
    m_rotateCircle.setEndAngleArc(p, v);
}

void ModelManipulation::endArc()
{
    m_rotateCircle.hideAngleArc();
}

// --- points under the pointer

cwmesh::AABB ModelManipulation::layeredAABB() const
{
    // Raises a copy of the selection's box by the scaffold height, so arrows, rings, texts and
    // pointer planes share the same raised place.
    cwmesh::AABB box = Singleton<PickContainer>::instance()->getModelAABB();
    const float lift = viewScene()->topScaffoldHeight();
    box.min.z += lift;
    box.max.z += lift;
    return box;
}

cwmesh::Vector3 ModelManipulation::get3DPositionOnXYPlane(const cwmesh::Vector2& p) const
{
    return viewScene()->getPointOnXYPlane(p, layeredAABB().min.z, true).first;
}

cwmesh::Vector3 ModelManipulation::get3DPositionOnXZPlane(const cwmesh::Vector2& p) const
{
    const Scene* scene = viewScene();
    // Takes the depth of the box centre on screen and converts the pointer back at that depth. The
    // point therefore lies level with the centre as the camera sees it, not on a fixed XZ plane.
    const float depth = scene->sceneToViewport(layeredAABB().getCenter()).z;
    return scene->viewportToScene(static_cast<int>(p.x), static_cast<int>(p.y), depth);
}

cwmesh::Vector2 ModelManipulation::windowPoint(const cwmesh::Vector3& p) const
{
    const cwmesh::Vector3 w = viewScene()->sceneToViewport(p);
    return {w.x, w.y};
}

// --- moves

void ModelManipulation::beginTranslating(const cwmesh::Vector2& p)
{
    m_moveCommand = new MoveCommand(pickedModels(), cwmesh::Vector3::zero);
    const cwmesh::Vector3 q = get3DPositionOnXYPlane(p);
    // The z of the start stays open until the first vertical step, which m_zCaptured marks.
    m_startPos = cwmesh::Vector3(q.x, q.y, 0.0f);
    m_currentPos = m_startPos;
    m_zCaptured = false;
    m_offset = cwmesh::Vector3::zero;
    const cwmesh::AABB box = layeredAABB();
    const cwmesh::Vector3 c = box.getCenter();
    // The arrow starts at the bottom centre of the box and stays there during the drag; only its
    // extents follow the move.
    m_axisArrow.position = cwmesh::Vector3(c.x, c.y, box.min.z);
    m_axisArrow.setExtents(cwmesh::Vector3::zero);
    m_axisArrow.visible = true;
}

void ModelManipulation::dragTranslating(const cwmesh::Vector2& p, bool vertical)
{
    // Starts from the offset so far, so switching between level and vertical dragging keeps what
    // the other has done. x and y are then measured from the press, while z adds up step by step.
    cwmesh::Vector3 d = m_offset;
    cwmesh::Vector3 current = m_currentPos;
    if (!vertical)
    {
        const cwmesh::Vector3 q = get3DPositionOnXYPlane(p);
        d.x = q.x - m_startPos.x;
        d.y = q.y - m_startPos.y;
        current = cwmesh::Vector3(q.x, q.y, m_currentPos.z);
    }
    else
    {
        const float z = get3DPositionOnXZPlane(p).z;
        // The first vertical step only sets the reference height, so its own step is 0 and the
        // models do not jump.
        if (!m_zCaptured)
        {
            m_startPos.z = m_currentPos.z = z;
            m_zCaptured = true;
        }
        // The pointer's screen direction decides up or down, not the sign of the change
        // of the point under it, which a camera from below or upside down reverses.
        const float step = std::fabs(z - m_currentPos.z);
        d.z += p.y - m_lastMousePos.y > level ? step : -step;
        current = cwmesh::Vector3(m_currentPos.x, m_currentPos.y, z);
    }
    if (m_moveCommand)
    {
        // The old move is undone before the new offset is set, so d acts as the whole move since
        // the press and repeated steps do not add up.
        m_moveCommand->cancel();
        m_moveCommand->m_offset = d;
        m_moveCommand->start();
        updateTranslateText(d);
    }
    m_currentPos = current;
    m_lastMousePos = p;
    m_offset = d;
    m_axisArrow.setExtents(d);
}

void ModelManipulation::updateTranslateText(const cwmesh::Vector3& d)
{
    TextInfo* texts[3] = {&m_textX, &m_textY, &m_textZ};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(d[axis]) <= level)
            continue;
        cwmesh::Vector3 anchor = m_axisArrow.position;
        // Places the text at the tip of this axis' arrow.
        anchor[axis] += d[axis];
        setText(*texts[axis], anchor, millimetres(axis, d[axis]), axisTexts[axis].colour);
    }
}

void ModelManipulation::endTranslating()
{
    record(m_moveCommand);
    m_axisArrow.visible = false;
}

// --- turns

void ModelManipulation::beginRotating(const cwmesh::Vector2& p)
{
    // The ring has to be chosen before the press. Without one no command is created, and
    // dragRotating then ignores the whole drag.
    const int ring = m_rotateCircle.getRotateAxis();
    if (ring == RotateCircle::NONE)
        return;
    cwmesh::Vector3 axis;
    switch (ring)
    {
    case RotateCircle::X:
        // The X ring turns about negative X, so that a positive angle follows the
        // pointer the way the ring is seen.
        axis = cwmesh::Vector3(-1.0f, 0.0f, 0.0f);
        break;
    case RotateCircle::Y:
        axis = cwmesh::Vector3(0.0f, 1.0f, 0.0f);
        break;
    case RotateCircle::Z:
        axis = cwmesh::Vector3(0.0f, 0.0f, 1.0f);
        break;
    default:
        unknownRing();
    }
    cwmesh::Vector3 v;
    m_rotateCircle.showAngleArc();
    m_beginAngle = m_rotateCircle.setBeginAngleArc(p, v);
    m_rotateCommand = new RotateCommand(pickedModels(), axis, 0.0f);
}

void ModelManipulation::dragRotating(const cwmesh::Vector2& p)
{
    if (!m_rotateCommand)
        return;
    cwmesh::Vector3 v;
    const double e = m_rotateCircle.setEndAngleArc(p, v);
    // The difference can exceed a full turn, since both angles come from the arc; one turn is then
    // taken off. From 350 to -15 gives -365, which becomes -5.
    float a = static_cast<float>(e - m_beginAngle);
    if (a > 360.0f)
        a -= 360.0f;
    else if (a < -360.0f)
        a += 360.0f;
    m_rotateCommand->cancel();
    // The arc and the text use degrees, the command takes radians.
    m_rotateCommand->m_angle = a * cwmesh::Math::deg2Rad;
    m_rotateCommand->start();
    updateRotateText(m_rotateCircle.getPosition() + v, a);
}

void ModelManipulation::updateRotateText(const cwmesh::Vector3& anchor, float angle)
{
    TextInfo* text = nullptr;
    switch (m_rotateCircle.getRotateAxis())
    {
    case RotateCircle::X:
        text = &m_textX;
        break;
    case RotateCircle::Y:
        text = &m_textY;
        break;
    case RotateCircle::Z:
        text = &m_textZ;
        break;
    default:
        return;
    }
    // U+00B0 is the degree sign, written as a code so that the source stays plain ASCII.
    const QString value = PublicFunc::numberText(angle, 2) + QChar(0x00B0);
    setText(*text, anchor, value, m_rotateCircle.getRotateAxisColor());
}

void ModelManipulation::endRotating()
{
    // Without a turn in progress the arc is left alone, as it may have been opened through
    // beginArc.
    if (!m_rotateCommand)
        return;
    record(m_rotateCommand);
    m_rotateCircle.hideAngleArc();
}

// --- scaling

void ModelManipulation::beginScaling()
{
    // The box is taken before any scaling, so it first shows the size at the press.
    m_scaleBox.m_aabb = layeredAABB();
    m_scaleCommand = new ScaleCommand(pickedModels(), cwmesh::Vector3(1.0f, 1.0f, 1.0f));
    m_scaleBox.m_visible = true;
}

void ModelManipulation::dragScaling(const cwmesh::Vector2& p)
{
    if (!m_scaleCommand)
        return;
    m_scaleCommand->cancel();
    // The press height is the reference of the whole drag: 100 pixels up double the size,
    // 100 pixels down halve it.
    const float dy = p.y - m_lastMousePos.y;
    // The lower branch is the reciprocal of the upper one, so equal distances up and down cancel
    // out: 50 pixels up give 1.5, 50 down give 1 / 1.5. Its divisor is above 1 there, so it cannot
    // reach 0, and the factor stays positive however far the pointer goes.
    float f = dy >= -level ? 1.0f + 0.01f * dy : 1.0f / (1.0f - 0.01f * dy);
    f = std::max(0.001f, f);
    m_scaleCommand->m_factors = cwmesh::Vector3(f, f, f);
    m_scaleCommand->start();
    // Read again after start, so the box and the lengths in the texts are those of the scaled
    // models.
    m_scaleBox.m_aabb = layeredAABB();
    updateScalingText();
}

void ModelManipulation::updateScalingText()
{
    const cwmesh::AABB& box = m_scaleBox.m_aabb;
    const cwmesh::Vector3 s = box.getSize();
    const cwmesh::Vector3 c = box.getCenter();
    const cwmesh::Vector3& m = box.min;
    const cwmesh::Vector3& M = box.max;
    // Each text sits at the middle of an edge that runs along its axis: X and Y on top edges of
    // the box, Z on the upright edge at the minimum corner.
    setText(m_textX, {c.x, m.y, M.z}, millimetres(0, s.x), axisTexts[0].colour);
    setText(m_textY, {m.x, c.y, M.z}, millimetres(1, s.y), axisTexts[1].colour);
    setText(m_textZ, {m.x, m.y, c.z}, millimetres(2, s.z), axisTexts[2].colour);
}

void ModelManipulation::endScaling()
{
    record(m_scaleCommand);
    m_scaleBox.m_visible = false;
}

// --- texts

void ModelManipulation::setText(TextInfo& text, const cwmesh::Vector3& anchor, const QString& value,
                                const float* colour) const
{
    // The anchor is a scene point and the text a window position, so a text has to be set again to
    // follow its models. The colour must point to three floats.
    const cwmesh::Vector2 w = windowPoint(anchor);
    text.x = static_cast<int>(w.x);
    text.y = static_cast<int>(w.y);
    text.text = value;
    text.r = colour[0];
    text.g = colour[1];
    text.b = colour[2];
}

void ModelManipulation::clearDragText()
{
    for (TextInfo* text : {&m_textX, &m_textY, &m_textZ})
        *text = TextInfo();
}

} // namespace graph
