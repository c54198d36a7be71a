/*
 * Sends drag enter, leave and drop events to the view's viewport and counts the models afterwards.
 * enter() fills the mime data that drop() sends again, so a test calls enter() first. The counts
 * include the one cube that ViewTest loads at set-up.
 */
#include "ViewFixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

namespace
{

class ViewDropTest : public ViewTest
{
protected:
    // Drags `urls` over the view; true when the view takes them.
    bool enter(const QList<QUrl>& urls)
    {
        // Replaces the list of the previous call, so rows of a table do not add up.
        mime.setUrls(urls);
        QDragEnterEvent e(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
        return e.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent e;
        QApplication::sendEvent(viewport(), &e);
    }
    // Sends the drop whatever enter() returned, so a test can also try one after a refusal or a
    // leave. Waiting for the task lets the loaded models reach the document before they are
    // counted.
    void drop()
    {
        QDropEvent e(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
        waitTask();
    }
    // Only builds the URL; the file need not exist.
    QUrl file(const QString& name) { return QUrl::fromLocalFile(files.path(name)); }

    QMimeData mime;
};

} // namespace

TEST_F(ViewDropTest, RefusesWhatCannotBeOpenedTogether)
{
    QDir().mkpath(files.path(QStringLiteral("folder")));
    files.cube(QStringLiteral("a.stl"));
    struct Row
    {
        const char* name;
        QList<QUrl> urls;
    };
    // Of these paths only the folder and a.stl exist on disk. A lone a.stl is accepted in
    // DragThatLeftOpensNothing, so here it is the company of b.gx that gets it refused.
    const Row rows[] = {
        {"a folder", {file(QStringLiteral("folder"))}},
        {"a web link", {QUrl(QStringLiteral("http://127.0.0.1/cube.stl"))}},
        {"two projects", {file(QStringLiteral("a.vxp")), file(QStringLiteral("b.vxp"))}},
        {"a model with a print file", {file(QStringLiteral("a.stl")), file(QStringLiteral("b.gx"))}},
        {"nothing", {}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(enter(r.urls));
        drop();
        EXPECT_EQ(g->getModelCnt(), 1);
    }
}

TEST_F(ViewDropTest, ThreeModelFilesAllArrive)
{
    const QList<QUrl> urls{QUrl::fromLocalFile(files.cube(QStringLiteral("a.stl"), 20)),
                           QUrl::fromLocalFile(files.cube(QStringLiteral("b.stl"), 30)),
                           QUrl::fromLocalFile(files.cube(QStringLiteral("c.stl"), 40))};
    ASSERT_TRUE(enter(urls));
    drop();
    // The cube from set-up and the three dropped ones.
    EXPECT_EQ(g->getModelCnt(), 4);
}

TEST_F(ViewDropTest, DragThatLeftOpensNothing)
{
    ASSERT_TRUE(enter({QUrl::fromLocalFile(files.cube(QStringLiteral("a.stl")))}));
    leave();
    drop();
    EXPECT_EQ(g->getModelCnt(), 1);
}

TEST_F(ViewDropTest, FileGoneBeforeTheDropIsReportedAndTheOthersLoad)
{
    const QString gone = files.cube(QStringLiteral("gone.stl"));
    const QString kept = files.cube(QStringLiteral("kept.stl"), 20);
    ASSERT_TRUE(enter({QUrl::fromLocalFile(gone), QUrl::fromLocalFile(kept)}));
    // Removed only after the view took the drag, so the loss shows up at the drop.
    QFile::remove(gone);
    QSignalSpy errors(Singleton<TaskMgr>::instance(), &TaskMgr::taskErrored);
    drop();
    EXPECT_EQ(errors.count(), 1);
    // The cube from set-up and kept.stl: the one error does not stop the other file.
    EXPECT_EQ(g->getModelCnt(), 2);
}
