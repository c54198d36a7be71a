// What the start-up check makes of the display and of the version texts drivers give.
#include "ViewTestApp.h"

#include "view/GlCheck.h"
#include "view/GraphicsView.h"

#include <gtest/gtest.h>

namespace {

// The X server of the tests draws with OpenGL 2.1 or later: a context of the view's format is
// made current there, and its version read.
TEST(GlCheck, TheTestDisplayDrawsWithTheViewsFormat)
{
    viewApp();
    const GlCheck::Result r = GlCheck::run();
    ASSERT_TRUE(r.drawable) << r.detail.toStdString();
    EXPECT_TRUE(r.major > 2 || (r.major == 2 && r.minor >= 1)) << r.detail.toStdString();
    EXPECT_TRUE(r.versionFlags() & QGLFormat::OpenGL_Version_2_1);
}

TEST(GlCheck, VersionTextsGiveTheVersionsUpToTheirOwn)
{
    const struct
    {
        const char* text;
        bool drawable;
        int major, minor;
        bool has14, has21, has43;
    } cases[] = {
        {"1.4 Mesa 22.3.6", true, 1, 4, true, false, false},
        {"2.0", true, 2, 0, true, false, false},
        {"2.1 Mesa 22.3.6", true, 2, 1, true, true, false},
        {"4.6.0 NVIDIA 535.54.03", true, 4, 6, true, true, true},
        {"3.3 (Compatibility Profile) Mesa", true, 3, 3, true, true, false},
        {"", false, 0, 0, false, false, false},
        {"OpenGL ES 3.2 Mesa", false, 0, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GlCheck::Result r = GlCheck::fromVersionText(QString::fromLatin1(c.text));
        EXPECT_EQ(r.drawable, c.drawable);
        EXPECT_EQ(r.major, c.major);
        EXPECT_EQ(r.minor, c.minor);
        const QGLFormat::OpenGLVersionFlags flags = r.versionFlags();
        EXPECT_EQ(bool(flags & QGLFormat::OpenGL_Version_1_4), c.has14);
        EXPECT_EQ(bool(flags & QGLFormat::OpenGL_Version_2_1), c.has21);
        EXPECT_EQ(bool(flags & QGLFormat::OpenGL_Version_4_3), c.has43);
    }
}

} // namespace
