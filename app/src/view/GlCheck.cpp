/*
 * Decides whether an OpenGL context of the view's format can be made current here, and turns its
 * version text into numbers and toolkit flags. A run goes to the probe a test has set, or else
 * makes a real window and context, reads the version string and parses it. Each step that fails
 * ends in a result that is not drawable and carries the reason with the platform name. One version
 * table serves both directions between numbers and flags.
 */
#include "view/GlCheck.h"

#include "view/GraphicsView.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QRegularExpression>
#include <QWindow>

namespace {

GlCheck::Probe& testProbe()
{
    static GlCheck::Probe probe;
    return probe;
}

GlCheck::Result notDrawable(const char* why)
{
    GlCheck::Result r;
    r.detail = QStringLiteral("%1 (platform %2)").arg(QLatin1String(why), QGuiApplication::platformName());
    return r;
}

struct VersionFlag
{
    int major;
    int minor;
    QGLFormat::OpenGLVersionFlag flag;
};

// Keep the rows ascending: versionOf lets the last matching row win.
const VersionFlag kVersionFlags[] = {
    {1, 1, QGLFormat::OpenGL_Version_1_1}, {1, 2, QGLFormat::OpenGL_Version_1_2},
    {1, 3, QGLFormat::OpenGL_Version_1_3}, {1, 4, QGLFormat::OpenGL_Version_1_4},
    {1, 5, QGLFormat::OpenGL_Version_1_5}, {2, 0, QGLFormat::OpenGL_Version_2_0},
    {2, 1, QGLFormat::OpenGL_Version_2_1}, {3, 0, QGLFormat::OpenGL_Version_3_0},
    {3, 1, QGLFormat::OpenGL_Version_3_1}, {3, 2, QGLFormat::OpenGL_Version_3_2},
    {3, 3, QGLFormat::OpenGL_Version_3_3}, {4, 0, QGLFormat::OpenGL_Version_4_0},
    {4, 1, QGLFormat::OpenGL_Version_4_1}, {4, 2, QGLFormat::OpenGL_Version_4_2},
    {4, 3, QGLFormat::OpenGL_Version_4_3},
};

} // namespace

QGLFormat::OpenGLVersionFlags GlCheck::Result::versionFlags() const
{
    QGLFormat::OpenGLVersionFlags flags = QGLFormat::OpenGL_Version_None;
    if (!drawable)
        return flags;
    for (const VersionFlag& v : kVersionFlags) {
        // The major number decides first, so 3.0 includes 2.1 although its minor is lower. A 4.6
        // context sets every row, and versionOf then reads 4.3.
        if (major > v.major || (major == v.major && minor >= v.minor))
            flags |= v.flag;
    }
    return flags;
}

QString GlCheck::versionOf(QGLFormat::OpenGLVersionFlags flags)
{
    QString version = QStringLiteral("1.0");
    for (const VersionFlag& v : kVersionFlags)
        if (flags & v.flag)
            version = QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
    return version;
}

GlCheck::Result GlCheck::run()
{
    // An empty std::function tests false, which leads to the real display.
    if (testProbe())
        return testProbe()();
    return probe(GraphicsView::glFormat());
}

// A window of the display, never shown, stands for the view's: the view draws on a window,
// and a display may make a context current on some kinds of surface and not on others.
GlCheck::Result GlCheck::probe(const QGLFormat& format)
{
    const QSurfaceFormat surfaceFormat = QGLFormat::toSurfaceFormat(format);
    // Declared before the context, so the window is destroyed after it on every return.
    QWindow surface;
    surface.setSurfaceType(QSurface::OpenGLSurface);
    surface.setFormat(surfaceFormat);
    surface.create();
    QOpenGLContext context;
    context.setFormat(surfaceFormat);
    if (!context.create())
        return notDrawable("no OpenGL context of the view's format can be made on this display");
    if (!surface.handle() || !context.makeCurrent(&surface))
        return notDrawable("an OpenGL context cannot be made current on a window of this display");
    const auto* version = reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
    // Copied while the context is still current; a null string becomes empty text, which fails the
    // parse below.
    const QString text = version ? QString::fromLatin1(version) : QString();
    context.doneCurrent();
    Result r = fromVersionText(text);
    if (!r.drawable)
        return notDrawable("the OpenGL context made current names no version");
    return r;
}

GlCheck::Result GlCheck::fromVersionText(const QString& text)
{
    // Anchored at the start: a text with words before the number, such as "OpenGL ES 3.2", does
    // not match and counts as not drawable.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = leading.match(text);
    Result r;
    r.detail = text;
    if (!m.hasMatch())
        return r;
    r.drawable = true;
    r.major = m.captured(1).toInt();
    r.minor = m.captured(2).toInt();
    return r;
}

void GlCheck::setProbe(Probe probe)
{
    testProbe() = std::move(probe);
}
