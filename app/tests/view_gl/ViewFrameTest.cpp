#include "ViewFixture.h"

#include "back/GraphMgr.h"
#include "back/UiStateMgr.h"

#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QLabel>

#include <functional>
#include <vector>

namespace
{

// A panel over the view, as the program's panels are: an item of the view's scene.
struct Panel
{
    explicit Panel(GraphicsView& view) : label(new QLabel(QStringLiteral("0%")))
    {
        label->setFixedSize(120, 30);
        proxy.reset(view.graphicsScene()->addWidget(label));
        proxy->setPos(10, 10);
    }
    QLabel* label;
    std::unique_ptr<QGraphicsProxyWidget> proxy;
};

// The document as the screen shows it: drawn into the view's multisampled buffer, its samples
// resolved as the window system does at the swap.
QImage resolvedDocument(QGLWidget& gl)
{
    gl.makeCurrent();
    Singleton<GraphMgr>::instance()->render();
    const QSize size = gl.size() * gl.devicePixelRatioF();
    QOpenGLFramebufferObject resolved(size);
    QOpenGLExtraFunctions& f = *QOpenGLContext::currentContext()->extraFunctions();
    f.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    f.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.handle());
    f.glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(), GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return resolved.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A panel's change (an upload's progress, a printer's card) repaints the view without drawing
// the document again: the frame drawn last is put back, pixel for pixel, under the panel.
TEST_F(ViewTest, APanelsChangePutsTheDocumentsLastFrameBackWithoutDrawingItAgain)
{
    Panel panel(*view);
    const QImage before = frame();
    const long drawn = view->graphicsScene()->documentFrames();
    for (const char* text : {"1%", "50%", "100%"}) {
        SCOPED_TRACE(text);
        panel.label->setText(QString::fromLatin1(text));
        EXPECT_GT(difference(frame(), before), 0) << "the panel's change is shown";
        EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn);
    }
    panel.label->setText(QStringLiteral("0%"));
    EXPECT_EQ(difference(frame(), before), 0);
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn);
}

// A task that starts with nothing previewed, as a print's upload does, leaves the frame as it is.
TEST_F(ViewTest, ATasksStartDrawsTheDocumentAgainOnlyWhereItChangedWhatIsShown)
{
    const QImage before = frame();
    const long drawn = view->graphicsScene()->documentFrames();
    HoldingTask task;
    task.start();
    EXPECT_EQ(difference(frame(), before), 0);
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn);
    task.release();
}

// Whatever changes the document or the camera is drawn anew, and what comes back to the
// first view shows as it did.
TEST_F(ViewTest, AChangeOfTheCameraOrTheDocumentIsDrawnAnew)
{
    Panel panel(*view);
    const QImage before = frame();
    const long drawn = view->graphicsScene()->documentFrames();
    g->yaw(30.0f);
    EXPECT_GT(difference(frame(), before), 500);
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn + 1);
    g->setHomeView();
    EXPECT_EQ(difference(frame(), before), 0);
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn + 2);
    click(nowhere());
    EXPECT_EQ(g->getPickedModelCnt(), 0);
    EXPECT_GT(difference(frame(), before), 0) << "the cube is no longer drawn picked";
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn + 3);
}

// The window system may give the view's buffer its new size only after the first frame drawn
// at that size: a panel's change after the view grew or shrank shows the whole document, as a
// frame drawn anew does.
TEST_F(ViewTest, APanelsChangeAfterTheViewsSizeChangedShowsTheWholeDocument)
{
    const QSize first = view->size();
    for (const QSize size : {QSize(640, 480), QSize(400, 300), first}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        view->setFixedSize(size);
        settle();
        Panel panel(*view);
        panel.label->setText(QStringLiteral("1%"));
        const QImage shown = frame();
        view->graphicsScene()->redraw();
        const QImage drawn = frame();
        EXPECT_EQ(shown.size(), drawn.size());
        EXPECT_EQ(difference(shown, drawn), 0);
    }
}

// The view shows the document as the screen shows it drawn, whether a frame was drawn whole or
// put back: a multisampled view keeps the smoothing of every edge, which a frame read sample by
// sample would lose.
TEST_F(ViewTest, AFrameDrawnOrPutBackIsTheDocumentAsTheScreenShowsIt)
{
    // The cube's edges at a slant, where smoothing shows.
    g->yaw(17.0f);
    g->pitch(11.0f);
    const long drawn = view->graphicsScene()->documentFrames();
    gl->repaint();
    const QImage whole = gl->grabFrameBuffer().convertToFormat(QImage::Format_RGB32);
    const QImage putBack = frame().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn + 1) << "drawn whole once, then put back";
    const QImage screen = resolvedDocument(*gl);
    // Drawn outside the view's own paint, the document may differ in a stray pixel; a frame
    // read sample by sample differs on every edge, a quarter of this view.
    const int stray = screen.width() * screen.height() / 1000;
    EXPECT_LE(difference(whole, screen), stray);
    EXPECT_LE(difference(putBack, screen), stray);
    g->setHomeView();
}

// Each change of what the view draws, the panels' own included (the preview's layer, the
// height line of the layer-height field, the machine's frame), draws the document anew: the
// frame kept is never shown for a document that changed.
TEST_F(ViewTest, EveryChangeOfWhatTheViewDrawsDrawsItAnew)
{
    struct Change
    {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
        bool shows;
    };
    const DatMachine machine = Singleton<UiStateMgr>::instance()->machine();
    const std::vector<Change> changes = {
        {"the frame's size", [&] { g->setFrameSize(100, 100, 100); },
         [&] { g->setFrameSize(machine.frameSizeX, machine.frameSizeY, machine.frameSizeZ); }, true},
        {"the frame's space", [&] { g->setFrameSpace(machine.frameSpace + 20); },
         [&] { g->setFrameSpace(machine.frameSpace); }, false},
        {"the height line", [&] { g->setModelCurrentHeightColor(5, 1, 0, 0); },
         [&] { g->setModelCurrentHeightColor(graph::FLOAT_MIN, 0, 0, 0); }, false},
        {"the gradual colours", [&] { g->setModelGradualColorFlag(true); }, [&] { g->setModelGradualColorFlag(false); },
         false},
        {"the gradual layers", [&] { g->setModelGraudalLayerColors({}); }, [] {}, false},
        {"the facet highlight", [&] { g->enableFacetHighlight(true); }, [&] { g->enableFacetHighlight(false); }, false},
        {"the picked facet", [&] { g->showPickedFacet(true); }, [&] { g->showPickedFacet(false); }, false},
        {"the highlight", [&] { g->setHighlightType(graph::HighlightType(1)); },
         [&] { g->setHighlightType(graph::HighlightType(0)); }, false},
        {"the dragging mode", [&] { g->setDraggingMode(graph::DM_ROTATE); }, [&] { g->setDraggingMode(graph::DM_NONE); },
         false},
        {"the previewed prime tower", [&] { g->showPreviewPrimeTower(false); }, [] {}, false},
        {"the preview's layer", [&] { g->setGcodeCurLayer(1); }, [] {}, false},
    };
    Panel panel(*view);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QImage before = frame();
        const long drawn = view->graphicsScene()->documentFrames();
        change.make();
        const QImage after = frame();
        EXPECT_EQ(view->graphicsScene()->documentFrames(), drawn + 1);
        if (change.shows)
            EXPECT_GT(difference(after, before), 0) << "the change is shown";
        change.undo();
        settle();
    }
}
