#pragma once

#include <QGLFormat>
#include <QString>

#include <functional>

// Whether the 3D view can draw on this display, asked before the window exists: a context of
// the view's format is made current on a hidden window of the display the view will show on,
// as the view's own context will be, and its version is read. The versions the toolkit lists
// do not tell that: a display may offer no context that can be made current at all.
class GlCheck
{
public:
    struct Result
    {
        bool drawable = false; // a context was made current and told its version
        int major = 0;
        int minor = 0;
        QString detail; // the version text, or why no context could be made current

        // The versions up to the one found, as the toolkit names them; none when not drawable.
        QGLFormat::OpenGLVersionFlags versionFlags() const;
    };
    using Probe = std::function<Result()>;

    // The least version the 3D view draws with.
    static constexpr QGLFormat::OpenGLVersionFlag kNeeded = QGLFormat::OpenGL_Version_2_1;
    // The highest version among `flags` as the user reads it ("1.4"); "1.0" for none.
    static QString versionOf(QGLFormat::OpenGLVersionFlags flags);

    // The answer for the view on this display, or the one a test set.
    static Result run();
    // The display's answer for a context of `format`.
    static Result probe(const QGLFormat& format);
    // What a version text ("2.1 Mesa ...", "4.6.0 NVIDIA ...") tells; not drawable when it
    // names no version.
    static Result fromVersionText(const QString& text);
    // Tests only: the answer in place of the display's; empty gives the display's back.
    static void setProbe(Probe probe);
};
