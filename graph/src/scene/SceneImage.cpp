/*
 * Draws the document into a picture and then puts back the view's GL state. getModelImage picks an
 * offscreen framebuffer or the back buffer, takes an oblique view from getHomeviewMatrixForImage,
 * and lets imageFitBox measure the area that view projects to. It rebuilds the projection around
 * that area before drawing the levels and reading the pixels. Plates, columns and models keep
 * coordinates relative to their level, so measuring and drawing both add the level's baseHeight.
 */
#include "Scene.h"

#include "Model.h"
#include "PublicFunc.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace graph
{

namespace
{

// NaN and infinity fail isfinite, while zero passes, so a flat box still counts as something to
// look at.
bool isUsable(float size)
{
    return std::isfinite(size) && size >= 0.0f;
}

bool isUsable(const cwmesh::AABB& box)
{
    const cwmesh::Vector3 size = box.getSize();
    return isUsable(size.x) && isUsable(size.y) && isUsable(size.z);
}

cwmesh::AABB lifted(cwmesh::AABB box, float z)
{
    box.translate({0.0f, 0.0f, z});
    return box;
}

// Saves what a thumbnail changes, so that the view's next frame finds its own state.
void pushImageState()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
}

// Undoes pushImageState in reverse. The attributes are popped last because they hold the matrix
// mode that was current before the thumbnail.
void endImageState()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// GL delivers rows from the bottom up and QImage starts at the top, hence the vertical flip. An
// RGB row of 5 pixels takes 15 bytes and is padded to 16.
QImage readBackBuffer(int width, int height, bool transparent)
{
    QImage image(width, height, transparent ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // QImage rows are 4-byte aligned like the pack alignment, so rows land where they belong.
    glReadPixels(0, 0, width, height, transparent ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored(false, true);
}

// The push and pop keep heights from adding up: levels at 10 and 25 are drawn there, not at 10 and
// 35. The modelview matrix must be current.
template <typename Fn>
void eachLevelAtItsHeight(const std::vector<ScaffoldInfo>& levels, Fn draw)
{
    for (const ScaffoldInfo& level : levels)
    {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, level.baseHeight);
        draw(level);
        glPopMatrix();
    }
}

} // namespace

cwmesh::Matrix4 Scene::getHomeviewMatrixForImage(bool withSupport) const
{
    if (m_scaffolds.empty())
        return cwmesh::Matrix4::identity;
    cwmesh::AABB box = getBoundingBox(withSupport, false, false);
    for (const ScaffoldInfo& level : m_scaffolds)
    {
        if (level.plane)
            box.merge(lifted(level.plane->aabb(), level.baseHeight));
        for (const auto& column : level.columns)
            box.merge(lifted(column->aabb(), level.baseHeight));
    }
    // An empty document has no box to look at.
    if (!isUsable(box))
        return cwmesh::Matrix4::identity;
    cwmesh::Matrix3 r;
    const float deg = static_cast<float>(M_PI / 180.0);
    r.fromEulerAnglesXYZ(-63.0f * deg, 0.0f, 30.0f * deg);
    cwmesh::Matrix4 rotation;
    rotation.setMatrix3(r);
    // The box diagonal sets the distance, so a box of 30 by 40 by 0 is pushed back by 50. Read
    // from the right, the product centres the box on the origin, turns it there and moves it away
    // from the eye.
    const float d = box.getSize().length();
    return translationMatrix({0.0f, 0.0f, -d}) * rotation * translationMatrix(-box.getCenter());
}

cwmesh::AABB Scene::imageFitBox(const cwmesh::Matrix4& view, const double* projection, bool withSupport) const
{
    // With origin -1 and size 2, the usual viewport formula returns normalised device coordinates
    // unchanged: -1 + 2 * (0.5 + 1) / 2 = 0.5.
    static const int ndc[4] = {-1, -1, 2, 2};
    cwmesh::AABB box = cwmesh::AABB::invalid;
    for (const ScaffoldInfo& level : m_scaffolds)
    {
        const cwmesh::Matrix4 m = view * translationMatrix({0.0f, 0.0f, level.baseHeight});
        if (level.plane)
            box.merge(level.plane->projectionAABB(m, projection, ndc, withSupport));
        for (const auto& column : level.columns)
            box.merge(column->projectionAABB(m, projection, ndc, withSupport));
        for (const ModelPtr& model : level.models)
            box.merge(model->projectionAABB(m, projection, ndc, withSupport));
    }
    return box;
}

QImage Scene::getModelImage(int width, int height, bool withSupport, float fill, bool transparent)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    if (!m_imageWithoutFramebuffer && context && QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
    {
        fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth,
                                                         GL_TEXTURE_2D);
        fbo->bind();
    }

    pushImageState();
    glDrawBuffer(GL_BACK);
    enableDocumentState();
    glShadeModel(GL_FLAT);
    glClearColor(0.0f, 0.0f, 0.0f, transparent ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 1000.0);
    const cwmesh::Matrix4 view = getHomeviewMatrixForImage(withSupport);
    double p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);

    // Projected boxes carry only x and y.
    const cwmesh::AABB fit = imageFitBox(view, p, withSupport);
    const cwmesh::Vector3 size = fit.getSize();
    if (isUsable(size.x) && isUsable(size.y))
    {
        // A box flat on one axis is fitted by the other; a point is not scaled at all.
        const float sx = size.x > 0.0f ? 2.0f / size.x : FLOAT_MAX;
        const float sy = size.y > 0.0f ? 2.0f / size.y : FLOAT_MAX;
        // For a box of 0.5 by 0.8 and fill 0.9, sx is 4 and sy is 2.5, so s is 2.25 and the taller
        // side covers 1.8 of the 2 units available.
        const float s = std::min(sx, sy) == FLOAT_MAX ? 1.0f : std::min(sx, sy) * fill;
        const cwmesh::Vector3 c = fit.getCenter();
        // Scale and shift stand left of the projection, so they act on projected x and y and leave
        // depth alone.
        glLoadIdentity();
        glScalef(s, s, 1.0f);
        glTranslatef(-c.x, -c.y, 0.0f);
        glMultMatrixd(p);
    }

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    initLight();
    transform(view);
    renderModelForImage();
    if (withSupport)
        renderSupportForImage();
    renderScaffoldSupports();
    glFinish();

    QImage image = fbo ? fbo->toImage() : readBackBuffer(width, height, transparent);
    endImageState();
    if (fbo)
        fbo->release();
    return image;
}

void Scene::renderModelForImage()
{
    eachLevelAtItsHeight(m_scaffolds, [](const ScaffoldInfo& level) {
        for (const ModelPtr& model : level.models)
            model->renderForImage();
    });
}

void Scene::renderSupportForImage()
{
    // Blending stays on after this method until endImageState restores the attributes.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    eachLevelAtItsHeight(m_scaffolds, [](const ScaffoldInfo& level) {
        for (const ModelPtr& model : level.models)
            model->renderSupportForImage();
    });
}

void Scene::renderScaffoldSupports()
{
    eachLevelAtItsHeight(m_scaffolds, [](const ScaffoldInfo& level) {
        for (const auto& column : level.columns)
            column->render(MRM_NORMAL, cwmesh::AABB::invalid, CT_NONE, FLOAT_MAX, 1.0f);
    });
}

} // namespace graph
