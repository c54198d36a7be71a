// The display takes OpenGL away from the running program: the 3D view's context can no longer
// be made current (the test's make-current fails from some moment on, as a display's would).
// The view stops drawing instead of crashing, the user is told once, and the work can still be
// saved, without a picture of it.
#include "ShownWindowTest.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/ViewContext.h"
#include "view/GraphicsScene.h"
#include "view/GraphicsView.h"
#include "window/MainMenuTable.h"

#include "RenderMesh.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QTemporaryDir>

#include <atomic>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
LoadDlgMgr* loader() { return Singleton<LoadDlgMgr>::instance(); }

// Counts the display lists the view draws.
class DrawnLists
{
public:
    DrawnLists()
    {
        graph::RenderMesh::setDrawProbe([this] { ++m_count; });
    }
    ~DrawnLists() { graph::RenderMesh::setDrawProbe(nullptr); }
    int count() const { return m_count; }

private:
    std::atomic<int> m_count{0};
};

class ViewContextLostTest : public ShownWindowTest
{
protected:
    void TearDown() override
    {
        ViewContext::setMakeCurrent({});
        ShownWindowTest::TearDown();
    }

    // A frame in which the view must draw the document: a bare repaint puts its last frame back.
    void paint()
    {
        window->view()->graphicsScene()->redraw();
        window->view()->viewport()->repaint();
    }

    // A file dialog answered with the whole path at once.
    static ModalAnswer::Action wholePath(const QString& path)
    {
        return [path](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return false;
            edit->setText(path);
            static_cast<QDialog*>(w)->accept();
            return true;
        };
    }

    QTemporaryDir m_dir;
};

TEST_F(ViewContextLostTest, TheViewStopsDrawingTellsOnceAndTheWorkIsStillSaved)
{
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(loader()->loadFile(writeBoxFile(m_dir.filePath(QStringLiteral("box.stl")))));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    }
    DrawnLists drawn;
    paint();
    ASSERT_GT(drawn.count(), 0) << "the model is not drawn before the loss";
    ASSERT_FALSE(Singleton<ViewContext>::instance()->isLost());

    // From here on the display refuses every context of the program.
    ViewContext::setMakeCurrent([](QOpenGLContext*, QSurface*) { return false; });
    {
        QStringList told;
        ModalAnswer boxes(ModalAnswer::everyBox(told));
        const int before = drawn.count();
        paint();
        paint();
        window->view()->viewport()->update();
        ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
        // Whatever else asks for frames meanwhile draws nothing and tells nothing more.
        paint();
        QCoreApplication::processEvents();
        EXPECT_EQ(drawn.count(), before);
        EXPECT_EQ(told, QStringList{text(908)});
        EXPECT_TRUE(Singleton<ViewContext>::instance()->isLost());
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr) << "a lost context stays current";
    }

    QImage thumb(8, 8, QImage::Format_RGB32);
    EXPECT_FALSE(facade()->getModelThumb(thumb, 64, 64, true, true, 0.0f));
    EXPECT_TRUE(thumb.isNull());

    const QString project = m_dir.filePath(QStringLiteral("kept.vxp"));
    {
        ModalAnswer name(wholePath(project));
        loader()->saveFileAs();
        EXPECT_TRUE(name.answered());
    }
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QFile::exists(project));
    // Opened again, it holds the model.
    window->action(Entry::NewProj)->trigger(); // saved: no question
    QCoreApplication::processEvents();
    ASSERT_EQ(facade()->getModelCnt(), 0);
    {
        QStringList told;
        ModalAnswer boxes(ModalAnswer::everyBox(told));
        ASSERT_TRUE(loader()->loadFile(project));
        ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    }
}

} // namespace
