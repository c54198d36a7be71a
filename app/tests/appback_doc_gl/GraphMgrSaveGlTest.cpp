/*
 * Checks what saving leaves on disk: models merged into one STL file, projects saved under a path
 * or in place, and pictures rendered from the document. A save may succeed without writing, so the
 * tests look at file sizes and bytes beside the result, the signals and the unsaved state. The
 * preview is the special case: a project with unsaved edits cannot be saved there, while a clean
 * one reports success.
 */
#include "DocTestSupport.h"

#include <QFileInfo>

#include <cerrno>

using namespace doctest;

namespace {

class GraphMgrSave : public DocTest
{
protected:
    bool saveProjTo(const QString& path)
    {
        bool saved = false;
        onTaskThread([&] { saved = g->saveProj(path, QImage(), nullptr, nullptr) == 0; });
        return saved;
    }

    // Uses the overload without a path, which writes to the project file the document already has,
    // so the tests call saveProjTo first.
    bool saveProjInPlace()
    {
        bool saved = false;
        onTaskThread([&] { saved = g->saveProj(QImage(), nullptr, nullptr) == 0; });
        return saved;
    }

    // Clears the log last, so that a test sees just the signals sent after the switch to the
    // preview. A failed ASSERT here leaves this helper alone; the calling test goes on.
    void showPrintFile()
    {
        int code = -1;
        onTaskThread([&] { code = g->loadGcode(files.printFile(), nullptr, nullptr); });
        ASSERT_EQ(code, 0);
        g->setRenderMode(graph::RM_PREVIEW);
        log->clear();
    }

    // A file that cannot be opened gives the same empty array as an empty file.
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(GraphMgrSave, ModelsAreWrittenAsOneBinaryMesh)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    ASSERT_EQ(load(files.cubeStl(QStringLiteral("second.stl"))), 0);
    const QString path = files.path(QStringLiteral("out.stl"));
    bool saved = false;
    onTaskThread([&] { saved = g->saveModel(path, nullptr, nullptr) == 0; });
    ASSERT_TRUE(saved);
    // Binary STL: an 80-byte header, a count, 50 bytes per triangle; two cubes of 12.
    const QByteArray stl = bytes(path);
    // That makes 1284 bytes; with one cube alone it would be 684.
    ASSERT_EQ(stl.size(), 84 + 24 * 50);
    // The count is stored little-endian in bytes 80 to 83, so 24 sits wholly in the first of them.
    EXPECT_EQ(static_cast<unsigned char>(stl[80]), 24);

    int cause = 0;
    // The file out.stl written above stands where this path needs a folder.
    onTaskThread([&] { cause = g->saveModel(files.path(QStringLiteral("out.stl/below.stl")), nullptr, nullptr); });
    EXPECT_EQ(cause, ENOTDIR) << "a path under a file cannot be written, and the system says why";
}

TEST_F(GraphMgrSave, PathlessSaveOfACleanDocumentWritesNothing)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    const QString path = files.path(QStringLiteral("doc.vxp"));
    ASSERT_TRUE(saveProjTo(path));
    EXPECT_FALSE(g->isDirty());
    const QByteArray before = bytes(path);
    QFile(path).resize(0); // any write would show
    log->clear();

    EXPECT_TRUE(saveProjInPlace());
    EXPECT_EQ(log->names, (QStringList{"projStateUpdated"}));
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // With an edit the same call writes the project again.
    ASSERT_EQ(g->getPickedModelCnt(), 1);
    g->movePickedModel(5, 0, 0);
    ASSERT_TRUE(g->isDirty()) << log->names.join(' ').toStdString();
    EXPECT_TRUE(saveProjInPlace());
    EXPECT_GT(QFileInfo(path).size(), 0);
    EXPECT_FALSE(g->isDirty());
    // Shows that the first save wrote something, so the size of 0 came from the truncation and not
    // from an empty project.
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(GraphMgrSave, ProjectSaveInThePreviewFailsSilently)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    showPrintFile();
    const QString path = files.path(QStringLiteral("preview.vxp"));
    EXPECT_FALSE(saveProjTo(path));
    EXPECT_TRUE(log->names.isEmpty()) << log->names.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The preview hides the document's unsaved state from isDirty(), which the window title
// shows; the question before closing asks hasUnsavedChanges() instead.
TEST_F(GraphMgrSave, UnsavedEditsStayVisibleInThePreview)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    ASSERT_TRUE(g->hasUnsavedChanges());
    showPrintFile();
    EXPECT_FALSE(g->isDirty());
    EXPECT_TRUE(g->hasUnsavedChanges());

    // Back to model editing first, since saving these edits from the preview would fail.
    g->setRenderMode(graph::RM_MODEL_EDIT);
    const QString path = files.path(QStringLiteral("saved.vxp"));
    ASSERT_TRUE(saveProjTo(path));
    EXPECT_FALSE(g->hasUnsavedChanges());
    showPrintFile();
    EXPECT_FALSE(g->hasUnsavedChanges());
    EXPECT_TRUE(saveProjInPlace()) << "nothing to write";

    // Answering the save question in the preview must not report edits as saved that
    // were never written.
    g->setRenderMode(graph::RM_MODEL_EDIT);
    g->pickAll();
    g->movePickedModel(5, 0, 0);
    const QByteArray before = bytes(path);
    showPrintFile();
    // The same call succeeded in the preview a few lines above, when the document was clean; with
    // the move pending it must fail and leave the file's bytes alone.
    EXPECT_FALSE(saveProjInPlace());
    EXPECT_TRUE(log->names.isEmpty()) << log->names.join(' ').toStdString();
    EXPECT_EQ(bytes(path), before);
    EXPECT_TRUE(g->hasUnsavedChanges());
}

// Stops at the first pixel that differs. An image without pixels passes, so the caller checks the
// size as well.
bool alphaEverywhere(const QImage& image, int alpha)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != alpha)
                return false;
    return true;
}

TEST_F(GraphMgrSave, ThumbnailsOfTheDocument)
{
    // The starting size does not matter: the same image object comes back as 256 x 256, then 80 x
    // 60, then 800 x 600.
    QImage image(4, 4, QImage::Format_ARGB32);
    EXPECT_FALSE(g->getModelThumb(image, 256, 256, true, true, 0.0f)) << "an empty document";

    ASSERT_EQ(load(files.cubeStl()), 0);
    ASSERT_TRUE(g->getModelThumb(image, 256, 256, true, true, 0.0f));
    ASSERT_EQ(image.size(), QSize(256, 256));
    // With both flags true the background is transparent; the calls below pass false for both and
    // get opaque pictures.
    for (QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0);
    EXPECT_EQ(image.pixelColor(128, 128).alpha(), 255) << "the cube fills the middle";

    for (QSize size : {QSize(80, 60), QSize(800, 600)}) {
        ASSERT_TRUE(g->getModelThumb(image, size.width(), size.height(), false, false, 0.1f));
        EXPECT_EQ(image.size(), size);
        EXPECT_TRUE(alphaEverywhere(image, 255)) << "printer file pictures are opaque";
    }
}

} // namespace
