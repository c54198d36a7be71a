#pragma once

// A legacy OpenGL context of the benchmark's own (under Xvfb with llvmpipe in CI), shared
// by the benchmarks that compile display lists.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <memory>

namespace
{

class GlContext
{
public:
    GlContext()
    {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            m_app = std::make_unique<QGuiApplication>(argc, argv);
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        // Surface and context only once the application exists.
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->setFormat(format);
        m_surface->create();
        m_context = std::make_unique<QOpenGLContext>();
        m_context->setFormat(format);
        m_ok = m_context->create() && m_context->makeCurrent(m_surface.get());
    }
    bool ok() const { return m_ok; }

private:
    std::unique_ptr<QGuiApplication> m_app;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    bool m_ok = false;
};

GlContext& context()
{
    static GlContext gl;
    return gl;
}

} // namespace
