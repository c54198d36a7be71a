/*
 * Checks what a slicing run returns, which file it writes and what errorString() says afterwards.
 * The fixture gives each test its own temporary directory and an engine profile that works inside
 * it, and each test builds its own SliceMgr. A run goes through slice(), which hands back a result
 * code directly and reports percentages through a plain callback; only then are the error text and
 * the output file examined.
 */
#include "TestApp.h"

#include "back/SliceMgr.h"

#include "front/Slicer.h"

#include "SliceFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace {

graph::ModelPtrs cube()
{
    return {slice_fixtures::cubeModel()};
}

class SliceMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        profile = slice_fixtures::realProfile(m_dir.filePath(QStringLiteral("work")),
                                              QStringLiteral(ENGINE_DIR));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The callback is a bare function pointer, so the fixture travels through the untyped user
    // argument: whoever passes this function must pass a SliceMgrTest pointer with it.
    static void record(int percent, void* user) { static_cast<SliceMgrTest*>(user)->percents.push_back(percent); }

    engine::SliceProfile profile;
    std::vector<int> percents;

private:
    QTemporaryDir m_dir;
};

using slice_fixtures::u32At;

TEST_F(SliceMgrTest, OneThumbnailFormWritesThePrinterFile)
{
    SliceMgr mgr;
    graph::ModelPtrs models = cube();
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(Qt::green);

    ASSERT_EQ(mgr.slice(models, profile, &thumb, path("cube.gx"), &SliceMgrTest::record, this), 0)
        << mgr.errorString().toStdString();
    EXPECT_EQ(mgr.errorString(), "");
    EXPECT_EQ(percents.back(), 100);
    QFile file(path("cube.gx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_GT(u32At(bytes, 20), 58u) << "the thumbnail is in";
    EXPECT_EQ(u32At(bytes, 24), u32At(bytes, 20)) << "no second thumbnail";
}

// The error text belongs to the last run: a failure sets it with its cause, a stop and a
// success clear it.
TEST_F(SliceMgrTest, ErrorTextFollowsTheLastRun)
{
    SliceMgr mgr;
    EXPECT_EQ(mgr.abortSlice(), 0) << "before any run";
    graph::ModelPtrs models = cube();
    // A copy is changed, so the fixture's own profile still names the real engine for the
    // successful run below.
    engine::SliceProfile missing = profile;
    missing.slicerPath = path("none.exe");

    EXPECT_EQ(mgr.slice(models, missing, nullptr, nullptr, path("a.gx"), nullptr, nullptr), 4);
    EXPECT_EQ(mgr.errorString(),
              "Process Operation Fail\nthe slicer engine " + path("none.exe") + " does not exist");

    // Called from a second thread and joined before the next run. That run must still return 0, so
    // a stop request made between runs may not carry over into it.
    std::thread([&] { EXPECT_EQ(mgr.abortSlice(), 0); }).join(); // the engine of the failed run
    EXPECT_EQ(mgr.slice(models, profile, nullptr, nullptr, path("a.gx"), nullptr, nullptr), 0);
    EXPECT_EQ(mgr.errorString(), "");

    graph::ModelPtrs none;
    // An empty model list gives -1 with a cause in the text, unlike the 4 of a missing engine.
    EXPECT_EQ(mgr.slice(none, profile, nullptr, nullptr, path("b.gx"), nullptr, nullptr), -1);
    EXPECT_TRUE(mgr.errorString().startsWith("Unknown Fail\nnothing to print")) << mgr.errorString().toStdString();
}

TEST_F(SliceMgrTest, WithoutASlicerEveryRunFails)
{
    // A null slicer is a legal argument: the run fails with the general text alone, with no second
    // line for a cause.
    SliceMgr mgr{std::unique_ptr<engine::Slicer>()};
    graph::ModelPtrs models = cube();
    EXPECT_EQ(mgr.slice(models, profile, nullptr, path("a.gx"), nullptr, nullptr), -1);
    EXPECT_EQ(mgr.errorString(), "Unknown Fail");
    EXPECT_EQ(mgr.abortSlice(), 0);
    EXPECT_FALSE(QFile::exists(path("a.gx")));
}

} // namespace
