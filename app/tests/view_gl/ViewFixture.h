#pragma once

#include "ViewTestApp.h"
#include "../ModalAnswer.h"

#include "view/CutDlgAid.h"
#include "view/GraphicsScene.h"
#include "view/GraphicsView.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"

#include "MeshLoader.h"
#include "Model.h"
#include "Scene.h"
#include "Simple3DObject.h"
// The support library has a holder of the same file name.
#include "../../../graph/src/Singleton.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVector3D>
#include <QWheelEvent>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

// The view in a shown top-level window of fixed size. It is made once: the task thread and
// the document exist once per process.
inline GraphicsView& theView()
{
    static GraphicsView* view = [] {
        viewApp();
        auto* v = new GraphicsView;
        v->setFixedSize(480, 360);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }();
    return *view;
}

// Lets queued work arrive: relays from the task thread, repaints.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Waits until no task runs and its results have reached the document.
inline void waitTask()
{
    QElapsedTimer t;
    t.start();
    while (Singleton<TaskMgr>::instance()->isBusy() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(Singleton<TaskMgr>::instance()->isBusy());
    settle();
}

// A task that holds the task thread, reading the document, until it is let go.
class HoldingTask : public TaskBase
{
public:
    bool usesDocument() const override { return true; }
    QString description() const override { return QStringLiteral("holding"); }
    void run() override
    {
        while (!m_release.load())
            QThread::msleep(1);
    }
    void start()
    {
        m_release = false;
        ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(this));
    }
    void release()
    {
        m_release = true;
        waitTask();
    }

private:
    std::atomic<bool> m_release{true};
};

// Model files of the test's own.
class ModelFiles
{
public:
    // A cube of `size` mm standing on the middle of the plate, as binary STL.
    QString cube(const QString& name = QStringLiteral("cube.stl"), float size = 80.0f) const
    {
        const QString path = m_dir.filePath(name);
        cwmesh::MeshLoader::saveMesh(path.toStdString(),
                                     {{cwmesh::Simple3DObject::makeCube(size), cwmesh::Matrix4::identity}},
                                     true, nullptr, nullptr);
        return path;
    }
    // A block 80 mm wide whose front leans out over the plate as it rises: the underside faces
    // down and towards the viewer of the home view, its normal (0, -0.866, -0.5). The front
    // leaves the plate at y 0 and reaches y -ledgeReach at the top, 60 mm up.
    static constexpr float ledgeHeight = 60.0f;
    static constexpr float ledgeReach = 34.641016f; // the height times tan 30 degrees
    QString ledge() const
    {
        auto mesh = std::make_shared<cwmesh::Mesh>();
        // The cross-section in (y, z), counter-clockwise seen from +x, at x 0 and x 40.
        const float section[4][2] = {{0, 0}, {40, 0}, {40, ledgeHeight}, {-ledgeReach, ledgeHeight}};
        for (float x : {0.0f, 80.0f})
            for (const auto& p : section)
                mesh->vertices.emplace_back(x, p[0], p[1]);
        mesh->indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
        for (unsigned i = 0; i < 4; ++i)
        {
            const unsigned j = (i + 1) % 4;
            mesh->indices.insert(mesh->indices.end(), {i, j, j + 4, i, j + 4, i + 4});
        }
        mesh->generateNormal();
        mesh->updateBoundingBox();
        const QString path = m_dir.filePath(QStringLiteral("ledge.stl"));
        cwmesh::MeshLoader::saveMesh(path.toStdString(), {{mesh, cwmesh::Matrix4::identity}}, true, nullptr,
                                     nullptr);
        return path;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The view with one picked cube in model editing, the camera at home.
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = &theView();
        gl = static_cast<QGLWidget*>(view->viewport());
        g = Singleton<GraphMgr>::instance();
        ui = Singleton<UiStateMgr>::instance();
        waitTask();
        ui->setUiMode(0, nullptr);
        ui->setModelEditMode(0, nullptr);
        ui->setModelRotateMode(0, nullptr);
        ui->setModelCutDir(0, nullptr);
        ui->setSupportEditMode(0, nullptr);
        ui->setPrimeTowerEditMode(0, nullptr);
        Singleton<CutDlgAid>::instance()->resetCutPlane();
        g->newProj();
        g->clearUndoStack();
        g->setHomeView();
        storedSupport = Singleton<ConfigMgr>::instance()->m_support;
        loadCube();
    }
    void TearDown() override { Singleton<ConfigMgr>::instance()->m_support = storedSupport; }

    void loadCube() { load(files.cube()); }
    void load(const QString& path)
    {
        ModalAnswer none(ModalAnswer::press(QMessageBox::No));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
        waitTask();
        EXPECT_FALSE(none.answered()) << none.text().toStdString();
        ASSERT_EQ(g->getModelCnt(), 1);
        ASSERT_EQ(g->getPickedModelCnt(), 1);
    }

    // Gives the picked cube a support, as a generated one stands under it. The document
    // offers no other way yet.
    void supportPickedCube()
    {
        graph::ModelPtrs picked;
        g->getPickedModelList(picked);
        ASSERT_EQ(picked.size(), 1u);
        auto support = std::make_shared<graph::Support>();
        support->addRenderMesh(cwmesh::Simple3DObject::makeCylinder(1.0f, 1.0f, 8),
                               graph::Support::makeTransformMatrix(cwmesh::Vector3(0.0f, 0.0f, 0.5f),
                                                                   cwmesh::Vector3(0.0f, 0.0f, 0.0f), true));
        picked[0]->addSupport(support);
        ASSERT_GT(g->getPickedModelSupportCnt(), 0);
    }

    // Lifts the cube off the plate, comes close and enters support editing with line
    // supports; returns a point on the lower rim of the cube's side where a click adds a
    // support under it (found by trying, then undone).
    QPoint supportSpot()
    {
        const QPoint cube = onCube();
        drag(cube, cube - QPoint(0, 30), Qt::LeftButton, Qt::ShiftModifier);
        wheel(onCube(), QPoint(0, 600));
        const QRect box = modelPixels(frame()).box;
        Singleton<ConfigMgr>::instance()->m_support.type = 1;
        ui->setUiMode(2, nullptr);
        ui->setSupportEditMode(0, nullptr);
        EXPECT_FALSE(g->canUndoEdit());
        QPoint spot;
        for (int up = 1; up <= 8 && !g->canUndoEdit(); ++up)
        {
            spot = QPoint(box.center().x(), box.bottom() - up);
            click(spot);
        }
        EXPECT_TRUE(g->canUndoEdit());
        g->undoEdit();
        EXPECT_FALSE(g->canUndoEdit());
        return spot;
    }

    // Replaces the cube by the ledge, comes close to its underside and enters support editing
    // with supports of the type.
    void editLedgeSupports(int type)
    {
        g->newProj();
        g->clearUndoStack();
        load(files.ledge());
        for (int i = 0; i < 3; ++i)
            wheel(ledgeUnderside(ModelFiles::ledgeHeight / 2), QPoint(0, 600));
        Singleton<ConfigMgr>::instance()->m_support.type = type;
        ui->setUiMode(2, nullptr);
        ui->setSupportEditMode(0, nullptr);
        settle();
    }
    // Where a point of the ledge appears in the view: `front` mm out from where its front
    // leaves the plate, `up` mm high, in the middle of its width.
    QPoint onLedge(float front, float up)
    {
        const auto box = modelBox();
        return shownAt(cwmesh::Vector3((box.first.x() + box.second.x()) / 2,
                                       box.first.y() + ModelFiles::ledgeReach - front, box.first.z() + up));
    }
    // Where a point of the scene appears in the view.
    QPoint shownAt(const cwmesh::Vector3& p)
    {
        const cwmesh::Vector3 w = graph::Singleton<graph::Scene>::instance()->sceneToViewport(p);
        return QPoint(int(std::lround(w.x)), viewport()->height() - int(std::lround(w.y)));
    }
    // A point of the leaning underside `up` mm high, and a point of the plate under it,
    // `out` mm further out.
    QPoint ledgeUnderside(float up) { return onLedge(up * ModelFiles::ledgeReach / ModelFiles::ledgeHeight, up); }
    QPoint plateBelowLedge(float up, float out)
    {
        return onLedge(up * ModelFiles::ledgeReach / ModelFiles::ledgeHeight + out, 0);
    }
    static std::shared_ptr<graph::Support> previewSupport()
    {
        return graph::Singleton<graph::Scene>::instance()->previewSupport();
    }

    QWidget* viewport() const { return view->viewport(); }

    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, p, viewport()->mapToGlobal(p), button, held, mods);
        QApplication::sendEvent(viewport(), &e);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, p, b, b, m);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    // A move holding `held`; none is a hover.
    void move(QPoint p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, p, Qt::NoButton, held, m);
    }
    void click(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        press(p, Qt::LeftButton, m);
        release(p, Qt::LeftButton, m);
    }
    void doubleClick(QPoint p)
    {
        click(p);
        mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        release(p);
    }
    // Press, moves in `steps` even steps, release.
    void drag(QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton,
              Qt::KeyboardModifiers m = Qt::NoModifier, int steps = 5)
    {
        holdDrag(from, to, b, m, steps);
        release(to, b, m);
    }
    // The same, the button still held at the end.
    void holdDrag(QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers m = Qt::NoModifier, int steps = 5)
    {
        press(from, b, m);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps, b, m);
    }
    // Enters tree support editing on the ledge and drags from its underside to the plate in
    // front without letting go; returns where the release goes. `before` gets the picture
    // before the press.
    QPoint holdTreeSupportDrag(QImage& before)
    {
        editLedgeSupports(0);
        const QPoint top = ledgeUnderside(40);
        const QPoint foot = plateBelowLedge(40, 6);
        before = frame();
        holdDrag(top, foot);
        return foot;
    }
    void wheel(QPoint p, QPoint angleDelta)
    {
        QWheelEvent e(p, viewport()->mapToGlobal(p), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &e);
    }

    // What the user sees, freshly drawn.
    QImage frame()
    {
        settle();
        gl->repaint();
        return gl->grabFrameBuffer();
    }

    // The box of the models on the plate.
    std::pair<QVector3D, QVector3D> modelBox()
    {
        QVector3D lo, hi;
        g->getModelAabb(lo, hi, false);
        return {lo, hi};
    }

    // Where the cube appears: models are drawn in greys, everything else of the scene in
    // tinted colours except the thin lines of the build frame, so a model pixel is a grey
    // one amid grey neighbours.
    struct Shown
    {
        int pixels = 0;
        QRect box;
        QPoint centre() const { return box.center(); }
    };
    static Shown modelPixels(const QImage& img)
    {
        const auto grey = [&img](int x, int y) {
            const QRgb p = img.pixel(x, y);
            return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
        };
        Shown s;
        const auto amidGreys = [&grey](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!grey(x + dx, y + dy))
                        return false;
            return true;
        };
        for (int y = 1; y + 1 < img.height(); ++y)
            for (int x = 1; x + 1 < img.width(); ++x)
            {
                if (!amidGreys(x, y))
                    continue;
                ++s.pixels;
                s.box |= QRect(x, y, 1, 1);
            }
        return s;
    }
    // Pixels in which two pictures differ.
    static int difference(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    // The cube's middle on the screen, and a point where nothing is.
    QPoint onCube() { return modelPixels(frame()).centre(); }
    static QPoint nowhere() { return QPoint(20, 20); }

    ModelFiles files;
    CfgSupport storedSupport; // tests change the support options; they return afterwards
    GraphicsView* view = nullptr;
    QGLWidget* gl = nullptr;
    GraphMgr* g = nullptr;
    UiStateMgr* ui = nullptr;
};
