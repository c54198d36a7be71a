#pragma once

#include <QSize>

#include <memory>

class QOpenGLFramebufferObject;
class QPainter;

// The last frame of the document, kept as a texture of the view's context. The panels over
// the view are items of its scene, so a change of any of them (a progress bar, a printer's
// card) repaints the whole view; with the document's frame kept, such a repaint puts that
// frame back instead of drawing a large preview again. Whatever changes the document, the
// camera or the view's size marks the frame stale. GUI thread, view's context current.
class ViewFrame
{
public:
    ViewFrame();
    ~ViewFrame();
    void markStale() { m_stale = true; }
    // Whether the frame kept is still the document's as the view of `size` device pixels shows it.
    bool holds(const QSize& size) const;
    // Right after the document was drawn into the back buffer: keeps it, resolved, and puts it
    // back at once, so that the view shows the same pixels whether drawn or put back. The first
    // frame at a size is not put back later. A context that cannot resolve it leaves every
    // later frame drawn whole.
    void keep(QPainter* p, const QSize& size);
    // Puts the frame kept back over the whole view, depth left as the document wrote it,
    // so that picks between frames still find the document.
    void draw(QPainter* p) const;

private:
    // The back buffer's frame into the frame kept, its samples resolved.
    bool resolve(const QSize& size);
    // The frame kept, resolved to one sample a pixel; its texture is what is put back.
    std::unique_ptr<QOpenGLFramebufferObject> m_frame;
    // The size of the frame drawn whole last.
    QSize m_lastDrawn;
    bool m_stale = true;
    bool m_broken = false;
};
