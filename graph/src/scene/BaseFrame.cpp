/*
 * Draws the build volume, centred on the origin in X and Y: floor grid, box edges, axes, and a
 * translucent wall on each side that models cross or the pointer has picked. Each render first
 * calls update with the scene's current model box, which sets the shown height and the per-side
 * flags the walls are chosen and coloured by. pointPick sets the picked wall separately and asks
 * the scene for a redraw when it changes. The full height lives in m_aabb.max.z, while
 * m_shownHeight may be cut down for tall volumes.
 */
#include "BaseFrame.h"

#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "base/Maths.h"

#include <GL/gl.h>

#include <cmath>

namespace graph
{

namespace
{

// Values this far outside the volume still count as inside.
constexpr float sideTolerance = 0.0025f;
constexpr float heightTolerance = 0.005f;

void vertex(const cwmesh::Vector3& p)
{
    glVertex3f(p.x, p.y, p.z);
}

void colour(float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
}

// Emits only the four vertices of a horizontal rectangle, so it must be called between
// glBegin(GL_QUADS) and glEnd.
void quad(float x0, float y0, float x1, float y1, float z)
{
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
}

// Takes X and Z and keeps Y at 0, because the axis letters are drawn upright in that plane.
void line(float x0, float z0, float x1, float z1)
{
    glVertex3f(x0, 0.0f, z0);
    glVertex3f(x1, 0.0f, z1);
}

} // namespace

BaseFrame::BaseFrame(const cwmesh::Vector3& size, Scene* scene) : m_scene(scene)
{
    // The size must be set first: update reads the width, the depth and the full height kept in
    // m_aabb.
    setFrameSize(size);
    update(cwmesh::AABB());
}

BaseFrame::~BaseFrame()
{
    if (m_displayList != 0 && glIsList(m_displayList))
        glDeleteLists(m_displayList, 1);
}

void BaseFrame::setFrameSize(const cwmesh::Vector3& size)
{
    m_width = size.x;
    m_depth = size.y;
    m_shownHeight = size.z;
    updateBoundingBox();
}

// Must run while m_shownHeight still holds the full height, as setFrameSize ensures, because
// update later shrinks that field and reads the full height back from this box. Sideways the box
// is far wider than the volume: 200 x 200 x 100 has a diagonal of 300, so r is 525. The floor grid
// is sized from it.
void BaseFrame::updateBoundingBox()
{
    const float r = 1.75f * cwmesh::Vector3(m_width, m_depth, m_shownHeight).length();
    m_aabb = cwmesh::AABB({-r, -r, 0.0f}, {r, r, m_shownHeight});
}

void BaseFrame::update(const cwmesh::AABB& models)
{
    const float h = m_aabb.max.z;
    // A volume lower than 1.5 times its width or its depth is shown whole: at 200 x 150 x 180, 180
    // is below 300.
    if (h < 1.5f * m_width - 0.001f || h < 1.5f * m_depth - 0.001f)
    {
        m_shownHeight = h;
    }
    else
    {
        // A tall volume shows only a little more than its models.
        const float t = models.max.z > 0.001f ? models.max.z + 5.0f : 5.0f;
        // The cut never exceeds the real height. In a volume 200 high, models reaching 60 show 65,
        // and models reaching 198 would give 203 and so show 200.
        m_shownHeight = t - h > 0.001f ? h : t;
    }
    m_gridStep = m_width < 100.0f && m_depth < 100.0f ? 5 : 10;
    // False when the box is drawn cut off, which makes renderFrame dash its top edge.
    m_fullHeight = m_shownHeight - h >= -0.001f;
    // Flags are cleared before the check below, so switching the fence check off also removes
    // earlier marks.
    resetFenceFlag();
    if (!m_fenceCheck)
        return;
    // Without a scene the mode is FM_SINGLE, so the other branch can use m_scene without a null
    // test.
    const FrameMode mode = m_scene ? m_scene->frameMode() : FM_SINGLE;
    if (mode == FM_SINGLE)
    {
        // The walls lie at plus and minus half the width: with width 200, a model starting at -101
        // is 1 beyond the left one.
        m_out[LEFT] = models.min.x + m_width / 2.0f < -sideTolerance;
        m_out[RIGHT] = models.max.x - m_width / 2.0f > sideTolerance;
    }
    else
    {
        // Half the width of one copy's area.
        const float e = (m_width - m_scene->frameSpace()) * 0.25f;
        // Each area is centred on its own middle, so a width of 230 with a gap of 30 leaves 50 on
        // either side. A model reaching 52 crosses the right side of its area. A duplicate does
        // the same, so the left copy hits the left separator and the right copy the right wall. A
        // mirrored copy goes out the opposite way, through the left wall.
        const bool mirror = mode == FM_MIRROR;
        if (models.max.x - e > sideTolerance)
        {
            m_out[RIGHT] = true;
            m_out[mirror ? LEFT : LEFT_SEPARATOR] = true;
        }
        if (models.min.x + e < -sideTolerance)
        {
            m_out[RIGHT_SEPARATOR] = true;
            m_out[mirror ? LEFT_SEPARATOR : LEFT] = true;
        }
    }
    m_out[FRONT] = models.min.y + m_depth / 2.0f < -sideTolerance;
    m_out[BACK] = models.max.y - m_depth / 2.0f > sideTolerance;
    m_out[BOTTOM] = models.min.z < -heightTolerance;
    // Compared with the full height, not the shown one, so a cut-off drawing does not count as a
    // limit.
    m_out[TOP] = models.max.z - h > heightTolerance;
}

// Answers from the flags of the last update, and relies on the order of Side: only values from
// LEFT to BACK are looked at.
bool BaseFrame::isOutofFrame() const
{
    for (int side = LEFT; side <= BACK; ++side)
        if (m_out[side])
            return true;
    return false;
}

void BaseFrame::resetFenceFlag()
{
    for (bool& flag : m_out)
        flag = false;
}

// A picked wall is white while the models keep inside it and faint red otherwise. The last colour
// needs no test of `outside`, since render draws an unpicked wall only when it is crossed.
Color BaseFrame::frameColor(bool outside, bool picked)
{
    if (picked)
        return outside ? Color(0.5f, 0.0f, 0.0f, 0.1f) : Color(1.0f, 1.0f, 1.0f, 0.1f);
    return Color(0.5f, 0.0f, 0.0f, 0.25f);
}

void BaseFrame::render()
{
    bool faint = false;
    if (m_scene)
    {
        // v is the up axis as the view sees it. In support editing the floor is faded when v.y is
        // positive and, for a unit v, above about 0.14, so a nearly level view keeps the full
        // floor.
        const cwmesh::Vector3 v = PublicFunc::getNormalMatrix(m_scene->getViewMatrix()) * cwmesh::Vector3::unitZ;
        faint = v.y > 0.0f && m_scene->renderMode() == RM_SUPPORT_EDIT && std::sqrt(v.x * v.x + v.z * v.z) < 0.99f;
        // Done before anything is drawn, so that the height and the wall flags fit the models of
        // this frame.
        update(m_scene->getBoundingBox(true, false, false));
    }
    beginRender();
    renderFloor(faint);
    renderFrame(faint);
    renderAxis();
    renderSeperateFence();
    if (m_out[LEFT] || m_picked == FP_LEFT)
        renderLeftFence();
    if (m_out[RIGHT] || m_picked == FP_RIGHT)
        renderRightFence();
    if (m_out[TOP] || m_picked == FP_TOP)
        renderTopFence();
    if (m_out[BOTTOM] || m_picked == FP_BOTTOM)
        renderBottomFence();
    if (m_out[FRONT] || m_picked == FP_FRONT)
        renderFrontFence();
    if (m_out[BACK] || m_picked == FP_BACK)
        renderBackFence();
    endRender();
}

void BaseFrame::beginRender()
{
    glPushMatrix();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT |
                 GL_CURRENT_BIT);
    // Translucent faces are tested against depth but do not write it, so they cannot hide what is
    // drawn after them. The attribute push above covers this mask too.
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void BaseFrame::endRender()
{
    glPopAttrib();
    glPopMatrix();
}

void BaseFrame::renderFloor(bool faint)
{
    const float z = m_floorHeight;
    const int s = m_gridStep;
    const float r = m_aabb.max.x;
    // Rounds up to the next multiple of the step beyond r, so the lines fall on whole steps from
    // the origin: r = 525 with step 10 gives 530.
    const float n = static_cast<float>(s * (static_cast<int>(r) / s + 1));
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    const bool bound = shaders->useGridFloorShader(r);
    colour(0.4f, 0.4f, 0.4f, 0.25f);
    glBegin(GL_QUADS);
    quad(-n, -n, n, n, z);
    glEnd();
    colour(1.0f, 1.0f, 1.0f, faint ? 0.05f : 0.75f);
    glBegin(GL_QUADS);
    // Grid lines are quads 0.6 wide instead of GL lines, so their width scales with the view. The
    // steps are whole numbers, exact in float, so the line at k = n is drawn too.
    for (float k = -n; k <= n; k += static_cast<float>(s))
    {
        quad(-n - 0.3f, k - 0.3f, n + 0.3f, k + 0.3f, z);
        quad(k - 0.3f, -n - 0.3f, k + 0.3f, n + 0.3f, z);
    }
    glEnd();
    // Unbound only if binding succeeded. The grid is drawn either way.
    if (bound)
        shaders->unuseGridFloorShader();
}

// Draws in coordinates that start at the front left corner of the plate, hence the shift by half
// the width and depth.
void BaseFrame::renderFrame(bool faint)
{
    const float w = m_width, d = m_depth, h = m_shownHeight, z0 = m_floorHeight;
    glPushMatrix();
    glTranslatef(-w / 2.0f, -d / 2.0f, 0.0f);
    if (!m_fullHeight)
    {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x00FF);
    }
    glLineWidth(1.0f);
    colour(0.4f, 0.4f, 0.4f, 1.0f);
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, h);
    glVertex3f(w, 0, h);
    glVertex3f(w, d, h);
    glVertex3f(0, d, h);
    glEnd();
    // Only the top loop may be dashed. The upright edges below are solid even when the box is cut
    // off.
    glDisable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {w, 0.0f}, {w, d}, {0.0f, d}})
    {
        glVertex3f(x, y, z0);
        glVertex3f(x, y, h);
    }
    glEnd();
    if (faint)
    {
        colour(0.4f, 0.4f, 0.4f, 0.4f);
        glBegin(GL_LINE_LOOP);
        glVertex3f(0, 0, z0);
        glVertex3f(w, 0, z0);
        glVertex3f(w, d, z0);
        glVertex3f(0, d, z0);
        glEnd();
    }
    else
    {
        // The border is 5% of the width, 10 for a width of 200. The front and back strips stop at
        // the side strips, because blended quads that overlapped would show darker corners.
        const float b = 0.05f * w;
        glBegin(GL_QUADS);
        // The blue band marks the front of the plate.
        colour(0.06f, 0.39f, 0.71f, 0.5f);
        quad(b, 0, w - b, b, z0);
        colour(0.0f, 0.0f, 0.0f, 0.45f);
        quad(w - b, 0, w, d, z0);
        quad(b, d - b, w - b, d, z0);
        quad(0, 0, b, d, z0);
        glEnd();
    }
    glPopMatrix();
}

void BaseFrame::renderAxis()
{
    const float l = 0.05f * cwmesh::Vector3(m_width, m_depth, m_shownHeight).length();
    glPushMatrix();
    // The axes start slightly inside the front left corner and 1 above zero, clear of the border
    // and the floor.
    glTranslatef(3.82f - m_width / 2.0f, 3.82f - m_depth / 2.0f, 1.0f);
    glBegin(GL_LINES);
    colour(1, 0, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(l, 0, 0);
    colour(0, 1, 0, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, l, 0);
    colour(0, 0, 1, 1);
    glVertex3f(0, 0, 0);
    glVertex3f(0, 0, l);
    glEnd();

    // The letters turn against the view, so that they face the camera looking along +Y.
    cwmesh::Matrix4 facing;
    if (m_scene)
        facing.setMatrix3(m_scene->getViewMatrix().getMatrix3().inverse(0.001f));
    double gl[16];
    PublicFunc::toGLMatrix(facing, gl);
    // A stroke is x0, z0, x1, z1 around the letter's centre, and `count` says how many of the
    // three are filled in.
    struct Letter
    {
        Color c;
        cwmesh::Vector3 at;
        float strokes[3][4];
        int count;
    };
    const Letter letters[] = {
        {{1, 0, 0, 1}, {l + 1.0f, 0, 0}, {{-0.8f, 1, 0.8f, -1}, {0.8f, 1, -0.8f, -1}}, 2},
        {{0, 1, 0, 1}, {0, l + 1.0f, 0}, {{-0.8f, 1, 0, 0}, {0.8f, 1, -0.8f, -1}}, 2},
        {{0, 0, 1, 1}, {0, 0, l + 2.0f}, {{-0.8f, 1, 0.8f, 1}, {0.8f, 1, -0.8f, -1}, {-0.8f, -1, 0.8f, -1}}, 3},
    };
    for (const Letter& letter : letters)
    {
        glPushMatrix();
        glTranslatef(letter.at.x, letter.at.y, letter.at.z);
        // Applied after the translation, so that each letter turns about its own centre and stays
        // at the end of its axis.
        glMultMatrixd(gl);
        colour(letter.c.r, letter.c.g, letter.c.b, letter.c.a);
        glBegin(GL_LINES);
        for (int i = 0; i < letter.count; ++i)
            line(letter.strokes[i][0], letter.strokes[i][1], letter.strokes[i][2], letter.strokes[i][3]);
        glEnd();
        glPopMatrix();
    }
    glPopMatrix();
}

// Corners must go round the quad in order, as GL_QUADS would draw a crossed shape otherwise. They
// are taken in the caller's current coordinates.
void BaseFrame::wall(const Color& c, const cwmesh::Vector3& normal, const cwmesh::Vector3 (&corners)[4])
{
    colour(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glNormal3f(normal.x, normal.y, normal.z);
    for (const cwmesh::Vector3& p : corners)
        vertex(p);
    glEnd();
}

// Draws the two walls of the gap between the copies, at half the gap on either side of the centre:
// a gap of 30 puts them at -15 and 15. Unlike the outer walls they show whenever the mode has two
// copies, grey until a model crosses them.
void BaseFrame::renderSeperateFence()
{
    const FrameMode mode = m_scene ? m_scene->frameMode() : FM_SINGLE;
    if (mode != FM_DUPLICATE && mode != FM_MIRROR)
        return;
    const float s = m_scene->frameSpace();
    const float d = m_depth, z0 = m_floorHeight, h = m_shownHeight;
    glPushMatrix();
    glTranslatef(-s / 2.0f, -d / 2.0f, 0.0f);
    const Color grey(0.5f, 0.5f, 0.5f, 0.15f);
    const Color red(0.5f, 0.0f, 0.0f, 0.15f);
    wall(m_out[LEFT_SEPARATOR] ? red : grey, {-1, 0, 0}, {{0, 0, z0}, {0, d, z0}, {0, d, h}, {0, 0, h}});
    wall(m_out[RIGHT_SEPARATOR] ? red : grey, {1, 0, 0}, {{s, 0, z0}, {s, d, z0}, {s, d, h}, {s, 0, h}});
    glPopMatrix();
}

// The six callers give corners measured from the front left corner of the volume, and the shift
// here centres them. Flag and picked face are separate enums, so both must name the same side.
void BaseFrame::fence(Side side, FramePicked face, const cwmesh::Vector3& normal,
                      const cwmesh::Vector3 (&corners)[4])
{
    glPushMatrix();
    glTranslatef(-m_width / 2.0f, -m_depth / 2.0f, 0.0f);
    wall(frameColor(m_out[side], m_picked == face), normal, corners);
    glPopMatrix();
}

void BaseFrame::renderLeftFence()
{
    const float d = m_depth, z0 = m_floorHeight, h = m_shownHeight;
    fence(LEFT, FP_LEFT, {-1, 0, 0}, {{0, 0, z0}, {0, d, z0}, {0, d, h}, {0, 0, h}});
}

void BaseFrame::renderRightFence()
{
    const float w = m_width, d = m_depth, z0 = m_floorHeight, h = m_shownHeight;
    fence(RIGHT, FP_RIGHT, {1, 0, 0}, {{w, 0, z0}, {w, d, z0}, {w, d, h}, {w, 0, h}});
}

void BaseFrame::renderTopFence()
{
    // The top wall lies at the shown height, so in a cut-off volume it closes the drawn box and
    // not the real one.
    const float w = m_width, d = m_depth, h = m_shownHeight;
    fence(TOP, FP_TOP, {0, 0, 1}, {{0, 0, h}, {w, 0, h}, {w, d, h}, {0, d, h}});
}

void BaseFrame::renderBottomFence()
{
    const float w = m_width, d = m_depth, z0 = m_floorHeight;
    fence(BOTTOM, FP_BOTTOM, {0, 0, -1}, {{0, 0, z0}, {w, 0, z0}, {w, d, z0}, {0, d, z0}});
}

void BaseFrame::renderFrontFence()
{
    const float w = m_width, z0 = m_floorHeight, h = m_shownHeight;
    fence(FRONT, FP_FRONT, {0, -1, 0}, {{0, 0, z0}, {w, 0, z0}, {w, 0, h}, {0, 0, h}});
}

void BaseFrame::renderBackFence()
{
    const float w = m_width, d = m_depth, z0 = m_floorHeight, h = m_shownHeight;
    fence(BACK, FP_BACK, {0, 1, 0}, {{0, d, z0}, {w, d, z0}, {w, d, h}, {0, d, h}});
}

// Tests the ray against two triangles per wall and keeps the nearest hit, or FP_NONE on a miss.
// The box uses the shown height, so what can be picked is what is drawn.
bool BaseFrame::pointPick(FramePicked& picked, const cwmesh::Ray& ray)
{
    const float x = m_width / 2.0f, y = m_depth / 2.0f, h = m_shownHeight;
    // Corners 0 to 3 are the front face and 4 to 7 the back one, each going bottom left, bottom
    // right, top right, top left. The face table below depends on this numbering.
    const cwmesh::Vector3 c[8] = {{-x, -y, 0}, {x, -y, 0}, {x, -y, h}, {-x, -y, h},
                                  {-x, y, 0},  {x, y, 0},  {x, y, h},  {-x, y, h}};
    struct Face
    {
        int a, b, c;
        FramePicked wall;
    };
    static const Face faces[12] = {{0, 1, 2, FP_FRONT}, {0, 2, 3, FP_FRONT}, {4, 6, 5, FP_BACK},   {4, 7, 6, FP_BACK},
                                   {3, 7, 4, FP_LEFT},  {0, 3, 4, FP_LEFT},  {1, 5, 2, FP_RIGHT},  {2, 5, 6, FP_RIGHT},
                                   {2, 6, 3, FP_TOP},   {3, 6, 7, FP_TOP},   {0, 5, 1, FP_BOTTOM}, {0, 4, 5, FP_BOTTOM}};
    float nearest = FLOAT_MAX;
    picked = FP_NONE;
    for (const Face& f : faces)
    {
        const auto hit = cwmesh::Math::intersects(ray, c[f.a], c[f.b], c[f.c]);
        // Hits at or behind the ray's start are dropped, so a ray that starts inside the box picks
        // the wall it leaves through.
        if (hit.first && hit.second > 0.0f && hit.second < nearest)
        {
            nearest = hit.second;
            picked = f.wall;
        }
    }
    // A redraw is asked for only when the picked wall changes, not at each pointer move over the
    // same one.
    if (picked != m_picked)
    {
        m_picked = picked;
        if (m_scene)
            m_scene->needRerender(UT_FRAME);
    }
    return m_picked != FP_NONE;
}

// Returns whether a wall was picked before. No redraw is requested here, so the caller can use the
// result to decide on one.
bool BaseFrame::resetPickedFrame()
{
    const bool was = m_picked != FP_NONE;
    m_picked = FP_NONE;
    return was;
}

} // namespace graph
