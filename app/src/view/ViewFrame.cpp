#include "view/ViewFrame.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <GL/gl.h>

bool ViewFrame::holds(const QSize& size) const
{
    return m_texture != 0 && !m_stale && !m_broken && size == m_size;
}

void ViewFrame::keep(const QSize& size)
{
    if (m_broken || size.isEmpty())
        return;
    // The window system may give the buffer a new size only after the first frame drawn at it,
    // which then holds only part of the document: a frame is kept from the second at a size.
    const bool sizedBefore = size == m_lastDrawn;
    m_lastDrawn = size;
    if (!sizedBefore) {
        m_stale = true;
        return;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // Read as the screen shows it: a multisampled view's samples are averaged on the way, which
    // a copy or blit straight from the buffer need not do, and the smoothing of every edge
    // would be lost.
    m_pixels.resize(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Whatever another drawer left set, the rows go tightly into the buffer sized for them.
    for (GLenum store : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
        glPixelStorei(store, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GLint packBuffer = 0;
    GLint unpackBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    if (packBuffer != 0 || unpackBuffer != 0) {
        // A bound pixel buffer would take the pixels as an offset into itself.
        glPopClientAttrib();
        m_stale = true;
        return;
    }
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    if (m_texture == 0)
        glGenTextures(1, &m_texture);
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (size == m_size)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        m_pixels.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     m_pixels.data());
    glPopAttrib();
    glPopClientAttrib();
    m_broken = glGetError() != GL_NO_ERROR;
    m_size = m_broken ? QSize() : size;
    m_stale = m_broken;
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
    glViewport(0, 0, m_size.width(), m_size.height());
    for (GLenum off : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_CULL_FACE,
                       GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_1D})
        glDisable(off);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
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
