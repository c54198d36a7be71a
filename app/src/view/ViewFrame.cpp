#include "view/ViewFrame.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>

#include <GL/gl.h>

ViewFrame::ViewFrame() = default;

ViewFrame::~ViewFrame() = default;

bool ViewFrame::holds(const QSize& size) const
{
    return m_frame && !m_stale && !m_broken && size == m_frame->size();
}

void ViewFrame::keep(QPainter* p, const QSize& size)
{
    const bool sizedBefore = size == m_lastDrawn;
    m_lastDrawn = size;
    m_stale = true;
    if (m_broken || size.isEmpty())
        return;
    if (!resolve(size)) {
        m_broken = true;
        m_frame.reset();
        return;
    }
    // The document's pixels become the frame's, sample for sample: a frame put back later is
    // this one, whatever reads the buffer.
    draw(p);
    // The window system may give the buffer a new size only after the first frame drawn at it,
    // which then holds only part of the document: a frame is put back from the second at a size.
    m_stale = !sizedBefore;
}

bool ViewFrame::resolve(const QSize& size)
{
    if (!QOpenGLFramebufferObject::hasOpenGLFramebufferBlit())
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    // The framebuffer the document was just drawn into, bound again after.
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    if (!m_frame || m_frame->size() != size) {
        glPushAttrib(GL_TEXTURE_BIT);
        m_frame = std::make_unique<QOpenGLFramebufferObject>(size);
        glPopAttrib();
    }
    // A blit resolves a multisampled view's samples as the screen shows them; a read of the
    // buffer need not, and the smoothing of every edge would be lost. The painter's clip must
    // not cut the frame.
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    glPushAttrib(GL_ENABLE_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(drawn));
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frame->handle());
    f.glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(), GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glPopAttrib();
    return m_frame->isValid() && glGetError() == GL_NO_ERROR;
}

void ViewFrame::draw(QPainter* p) const
{
    // The painter's own program and arrays are set aside meanwhile and set again after.
    p->beginNativePainting();
    QOpenGLContext::currentContext()->functions()->glActiveTexture(GL_TEXTURE0);
    QOpenGLContext::currentContext()->functions()->glUseProgram(0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, m_frame->width(), m_frame->height());
    for (GLenum off : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                       GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_1D})
        glDisable(off);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_frame->texture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    p->endNativePainting();
}
