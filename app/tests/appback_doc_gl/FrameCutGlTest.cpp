// A frame of a large scene takes seconds to draw in software, and an ending signal is seen only
// once the window's thread is back in its loop: a signal that comes while a frame draws cuts
// that frame short, within one display list, and every later frame draws none, until the
// signal's handling is gone (a program that goes on draws whole frames again). No mesh's
// lists are compiled meanwhile.
#include "back/TermSignal.h"

#include "FrameCut.h"
#include "RenderMesh.h"
#include "Simple3DObject.h"
#include "gltest/GlTest.h"

#include <csignal>

namespace {

// Counts the display lists drawn; `onFirst` runs after the first one.
struct DrawnLists
{
    explicit DrawnLists(std::function<void()> onFirst)
    {
        graph::RenderMesh::setDrawProbe([this, onFirst] {
            if (++count == 1 && onFirst)
                onFirst();
        });
    }
    ~DrawnLists() { graph::RenderMesh::setDrawProbe(nullptr); }
    int count = 0;
};

} // namespace

TEST(FrameCut, AnEndingSignalCutsTheFrameBeingDrawn)
{
    // 40,000 faces: four lists.
    const auto mesh = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 200, 100);
    graph::RenderMesh drawn(mesh);
    const int lists = int(mesh->displayLists.size());
    ASSERT_GE(lists, 3);
    const int endSignals[] = {SIGTERM, SIGHUP, SIGINT};
    for (const int number : endSignals) {
        SCOPED_TRACE(number);
        {
            TermSignal term;
            DrawnLists count([number] { ::raise(number); });
            drawn.render();
            EXPECT_EQ(count.count, 1) << "the frame went on after the signal";
            drawn.render();
            EXPECT_EQ(count.count, 1) << "a later frame was drawn";
            // A repaired mesh set meanwhile is not compiled on the window's thread either.
            const auto repaired = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 200, 100);
            graph::RenderMesh set(repaired);
            EXPECT_TRUE(repaired->displayLists.empty()) << "the lists of a mesh set after the signal were made";
            EXPECT_TRUE(term.receivedNow());
        }
        EXPECT_FALSE(graph::FrameCut::cut());
        DrawnLists count(nullptr);
        drawn.render();
        EXPECT_EQ(count.count, lists) << "the frame after the handling was not whole";
    }
}
