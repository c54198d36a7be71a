// The document tasks on the running task thread, against the real document.
#include "DocumentTestSupport.h"

#include "back/tasks/TaskCut.h"
#include "back/tasks/TaskGenSupport.h"
#include "back/tasks/TaskLoadAnaglyph.h"
#include "widgets/UnwrittenText.h"

#include "../SmallDisk.h"

#include <QDir>
#include <QImage>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Drives the load, save, repair, support, cut and relief tasks and checks how they end. Most tests
// prepare files in the fixture's temporary folder, give a task its arguments, start it with run()
// or load() and compare the end signals it returns, as one list of strings, with the expected
// text. The load and save tasks are static objects shared by the whole program, so arguments have
// to be set before a run and the last ones stay in the task afterwards. The first two tests only
// question task objects and start nothing on the thread.
class DocumentTasksTest : public DocumentTest
{
};

// Print-file lines the preview reads: a few layers of extrusion.
QByteArray gcodeText()
{
    // Z, X and E are written without units or line numbers. Layer 1 gives Z 0.400000, X1 and E3,
    // layer 5 gives Z 1.200000, X1 and E7, so height and extrusion both keep rising through the
    // file.
    std::string gcode = "G1 X0 Y0 Z0.2 F600\nG1 X1 E1\n";
    for (int layer = 1; layer < 6; ++layer)
        gcode += "G1 Z" + std::to_string(0.2 * (layer + 1)) + "\nG1 X" + std::to_string(layer % 2) + " E"
                 + std::to_string(2 + layer) + "\n";
    return QByteArray::fromStdString(gcode);
}

} // namespace

TEST_F(DocumentTasksTest, AnswerAsDocumentTasks)
{
    TaskGenSupport support;
    TaskLoadAnaglyph relief;
    TaskCut cut;
    struct Case
    {
        // A reference, so the static tasks are questioned themselves and not copied; the three
        // local tasks are declared before the table and outlive it.
        const TaskBase& task;
        int textId;
        bool changesScene;
    };
    const Case cases[] = {
        {LoadDlgMgr::s_loadTask, 197, true},   {LoadDlgMgr::s_saveTask, 199, false},
        {LoadDlgMgr::s_repairTask, 203, true}, {support, 196, true},
        {relief, 194, true},                   {cut, 195, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textId);
        EXPECT_EQ(c.task.description(), text(c.textId));
        // The save is the one task here that leaves the scene alone, yet it is still expected to
        // claim the document below.
        EXPECT_EQ(c.task.changesScene(), c.changesScene);
        EXPECT_TRUE(c.task.usesDocument()) << "the save reads the whole document on the task thread";
        EXPECT_FALSE(c.task.canAbort());
    }
}

TEST_F(DocumentTasksTest, PicturesAreExchangedNotCopied)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    TaskLoadAnaglyph relief;
    relief.setArgs(picture, QStringLiteral("relief"), graph::AnaglyphParam());
    // The picture went into the task and the null image of the fresh task came back in its place.
    EXPECT_TRUE(picture.isNull());

    TaskSaveFile save;
    QImage first(8, 8, QImage::Format_ARGB32);
    first.fill(Qt::blue);
    save.setFileName(first, QStringLiteral("a.vxp"), true);
    EXPECT_TRUE(first.isNull()) << "the task held no thumbnail before";
    // Left unfilled because only its size matters: 2x2 goes in and the 8x8 picture of the first
    // call must come out. The task is never run, so no a.vxp is written.
    QImage second(2, 2, QImage::Format_ARGB32);
    save.setFileName(second, QStringLiteral("a.vxp"), true);
    EXPECT_EQ(second.size(), QSize(8, 8)) << "the previous thumbnail comes back";
}

// A failed file is reported and the following ones still load; the run ends with the
// last failure.
TEST_F(DocumentTasksTest, LoadingGoesOnAfterAFailedFile)
{
    // The text ends before the first vertex, so the reader finds no complete face.
    const QString broken = writeBytes("broken.stl", QByteArray("solid x\nfacet normal 0 0 1\nouter loop\n"));
    // The capital extension checks that the kind of a file is recognised whatever its case.
    const QStringList files{cube("a.stl"), broken, cube("c.STL")};
    QStringList texts;
    // As the context of the connection, it makes the lambda run in this thread, so texts needs no
    // lock. It is declared after texts and therefore destroyed first, which ends the connection
    // while the list still exists.
    QObject hook;
    QObject::connect(taskMgr(), &TaskMgr::taskUpdated, &hook, [&texts](TaskBase*, TaskStatus status) {
        // Updates with a negative percent carry the text that announces a file; plain progress is
        // left out so that the list can be compared as a whole.
        if (status.percent < 0)
            texts << status.text;
    });
    // One event for three files: the failure stands in place of "finished", although two models
    // were loaded.
    EXPECT_EQ(load(files), QStringList{loadFailed(broken, text(968))});
    EXPECT_EQ(modelCount(), 2);
    QStringList expected;
    for (const QString& file : files)
        expected << text(197) + ' ' + file;
    // The broken file is announced like the others, in its place between them.
    EXPECT_EQ(texts, expected);
}

TEST_F(DocumentTasksTest, DamagedFilesOfEveryKindFailAlone)
{
    // A binary STL whose header promises triangles and then ends.
    QByteArray stl(84, '\0');
    // A binary STL has an 80 byte header and then a 32 bit little-endian triangle count. Byte 80
    // is its lowest byte, so the file promises 100 triangles of 50 bytes, 5000 bytes in all, and
    // ends at byte 84.
    stl[80] = 100;
    // The mesh readers tell a file with no face they could read; the others give no reason.
    const std::pair<QString, QString> damaged[] = {
        {writeBytes("short.stl", stl), text(968)},
        {writeBytes("junk.3mf", QByteArray("PK\x03\x04 not really a container")), QString()},
        {writeBytes("junk.slc", QByteArray(40, '\x7f')), QString()},
        {writeBytes("junk.obj", QByteArray("v 1 2\nf 1 2 9\n")), text(968)},
    };
    for (const auto& [file, reason] : damaged) {
        SCOPED_TRACE(file.toStdString());
        // A reader without a reason needs the plain form, as loadFailed() would still add a line
        // break after the file name.
        EXPECT_EQ(load({file}), QStringList{reason.isEmpty() ? errored(5, 537, file) : loadFailed(file, reason)});
    }
    EXPECT_EQ(modelCount(), 0);
    // Holds because SetUp starts a new project and nothing loaded since: a failed load must not
    // leave an undo step.
    EXPECT_FALSE(graphMgr()->canUndoEdit());
}

TEST_F(DocumentTasksTest, FilesOfNoKnownKindAreSkippedSilently)
{
    const QString archive = writeBytes("parts.tar.gz", "not a model");
    // notes.txt is never created. That the run still finishes shows that an unknown kind is passed
    // over before anyone asks whether the file exists; the known kind below is reported as
    // missing.
    EXPECT_EQ(load({archive, path("notes.txt")}), QStringList{"finished"});
    EXPECT_EQ(modelCount(), 0);
    EXPECT_EQ(load({path("missing.obj")}), QStringList{loadFailed(path("missing.obj"), noSuchFile())});
}

TEST_F(DocumentTasksTest, APrintFileSwitchesToThePreviewOnlyWhenItLoaded)
{
    UiStateMgr* ui = Singleton<UiStateMgr>::instance();
    // The length has to be given: the text is 11 bytes and two zero bytes follow, and without the
    // 13 the array would end at the first zero.
    const QString truncated = writeBytes("cut.gx", QByteArray("xgcode 1.0\n\0\0", 13));
    EXPECT_EQ(load({truncated}), QStringList{errored(5, 537, truncated)});
    EXPECT_EQ(ui->uiMode(), 0);

    EXPECT_EQ(load({writeBytes("part.g", gcodeText())}), QStringList{"finished"});
    // The switch is polled for, since run() waits for the task to stop and not for the mode to
    // change.
    EXPECT_TRUE(waitUntil([ui] { return ui->uiMode() == 1; }));
}

TEST_F(DocumentTasksTest, ACorruptProjectLeavesTheDocumentAsItWas)
{
    ASSERT_EQ(load({cube("a.stl"), cube("b.stl", 5, 30)}), QStringList{"finished"});
    // Taken before the failed load, to compare with afterwards. The two asserts below matter as
    // well: had the flags been false already, finding them unchanged would prove little.
    const int picked = graphMgr()->getPickedModelCnt();
    ASSERT_TRUE(graphMgr()->hasUnsavedChanges());
    ASSERT_TRUE(graphMgr()->canUndoEdit());

    QByteArray project(200, '\x11');
    // Eleven characters replace eleven bytes, so the file keeps its 200 bytes: a readable start
    // and then nothing but the byte 0x11.
    project.replace(0, 11, "#Valdemarix");
    const QString corrupt = writeBytes("corrupt.vxp", project);
    EXPECT_EQ(load({corrupt}), QStringList{errored(5, 537, corrupt)});
    EXPECT_EQ(modelCount(), 2);
    EXPECT_EQ(graphMgr()->getPickedModelCnt(), picked);
    EXPECT_TRUE(graphMgr()->hasUnsavedChanges());
    EXPECT_TRUE(graphMgr()->canUndoEdit());
    // The name of the corrupt file must not become the name of the project.
    EXPECT_TRUE(graphMgr()->isProjNew());
}

namespace {

// The failed save's box: the file, then why.
QString unsaved(const QString& file, int cause)
{
    // The cause is an errno value such as EFBIG, put into words by the same function the box is
    // expected to use.
    return errored(7, 580, file) + QLatin1Char('\n') + UnwrittenText::cause(cause);
}

} // namespace

TEST_F(DocumentTasksTest, SaveAsWritesByExtension)
{
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    // A variable is needed because setFileName() exchanges pictures. After the first call it may
    // hold a thumbnail that an earlier save left in the shared task.
    QImage none;
    struct Case
    {
        const char* name;
        bool written;
    };
    const Case cases[] = {{"out.stl", true}, {"out.OBJ", true}, {"out.3mf", true}, {"out.vxp", true},
                          {"out.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(c.name);
        LoadDlgMgr::s_saveTask.setFileName(none, target, true);
        // A name of no kind we write is an error, not a silent success.
        EXPECT_EQ(run(LoadDlgMgr::s_saveTask),
                  QStringList{c.written ? QString("finished") : errored(7, 580, target)});
        // QFileInfo gives size 0 for a missing file too, so this covers both a file never made and
        // one left empty.
        EXPECT_EQ(QFileInfo(target).size() > 0, c.written);
    }
    EXPECT_EQ(load({path("out.stl"), path("out.OBJ"), path("out.3mf")}), QStringList{"finished"});
    // The model already there plus one from each of the three mesh files; the project is left out
    // of the reload.
    EXPECT_EQ(modelCount(), 4);
    // Hidden files are listed too, so a leftover temporary file with "out" in its name would raise
    // the count above the four written targets.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter("out").size(), 4)
        << "nothing left beside the files";
}

// The mesh file is written beside the old one and moved over it: the old file's
// permissions must survive, and a new file must not come out private.
TEST_F(DocumentTasksTest, ASavedMeshKeepsTheReplacedFilesPermissions)
{
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    // Mode 0640. QFile::permissions() reports what the current user may do beside the owner's
    // bits, so both sets are needed for the comparison to be equal.
    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                      | QFile::WriteUser | QFile::ReadGroup;
    const QString old = writeBytes("old.stl", "old");
    ASSERT_TRUE(QFile::setPermissions(old, shared));
    QImage none;
    for (const QString& target : {old, path("new.stl")}) {
        LoadDlgMgr::s_saveTask.setFileName(none, target, true);
        ASSERT_EQ(run(LoadDlgMgr::s_saveTask), QStringList{"finished"});
    }
    EXPECT_EQ(QFile::permissions(old), shared);
    // A file left at mode 0600 would fail here.
    EXPECT_TRUE(QFile::permissions(path("new.stl")) & QFile::ReadOther);
    // A binary STL without triangles is 84 bytes long, so a larger file holds faces.
    EXPECT_GT(QFileInfo(old).size(), 84);
}

TEST_F(DocumentTasksTest, SavingOverAFileThatCannotBeCompletedKeepsTheOldOne)
{
    ASSERT_EQ(load({cube("a.stl"), cube("b.stl", 8, 30)}), QStringList{"finished"});
    const QByteArray old(300, 'o');
    QImage thumb(64, 64, QImage::Format_ARGB32);
    thumb.fill(Qt::green);
    for (const char* name : {"old.stl", "old.obj", "old.vxp"}) {
        SCOPED_TRACE(name);
        const QString target = writeBytes(name, old);
        // Listed after the target was written, so the target belongs to the expected entries.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList events;
        {
            // The old 300 bytes fit under the limit, while the new file must not: two cubes as
            // binary STL take 84 + 24 * 50 = 1284 bytes. The block ends the limit before the
            // results are checked.
            FileSizeLimit limit(400);
            LoadDlgMgr::s_saveTask.setFileName(thumb, target, true);
            events = run(LoadDlgMgr::s_saveTask);
        }
        EXPECT_EQ(events, QStringList{unsaved(target, EFBIG)});
        EXPECT_EQ(bytesOf(target), old);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), before) << "no file left behind";
    }
}

// A file the user made read-only is not replaced, and the box says that this is why.
TEST_F(DocumentTasksTest, SavingOverAReadOnlyFileKeepsItAndSaysWhy)
{
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // The bits of the file; the user's own flags would tell what the superuser may do.
    const auto modeOf = [](const QString& file) {
        return QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    QImage none;
    for (const char* name : {"kept.stl", "kept.vxp"}) {
        SCOPED_TRACE(name);
        const QString target = writeBytes(name, "old");
        ASSERT_TRUE(QFile::setPermissions(target, readOnly));
        LoadDlgMgr::s_saveTask.setFileName(none, target, true);
        // Moving a new file over an old one asks for rights on the folder, not on the file, so the
        // save has to respect the target's own mode for this refusal to happen.
        EXPECT_EQ(run(LoadDlgMgr::s_saveTask),
                  QStringList{unsaved(target, EACCES) + QLatin1Char('\n') + text(764)});
        EXPECT_EQ(bytesOf(target), QByteArray("old"));
        EXPECT_EQ(modeOf(target), readOnly);
        // Made writable again, it is saved over, with the reason gone.
        ASSERT_TRUE(QFile::setPermissions(target, readOnly | QFile::WriteOwner));
        // Run again without new arguments: the task still holds the target name from the refused
        // save.
        EXPECT_EQ(run(LoadDlgMgr::s_saveTask), QStringList{"finished"});
        EXPECT_GT(QFileInfo(target).size(), 3);
    }
}

// The superuser's save does not follow another user's link to a file not theirs: the link and
// the file stay as they were, nothing is left beside them, and the box says why.
TEST_F(DocumentTasksTest, SavingThroughALinkTheSuperuserDoesNotFollowKeepsItAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the rights to give a link to another user";
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    QImage none;
    for (const char* name : {"linked.stl", "linked.vxp"}) {
        SCOPED_TRACE(name);
        const QString system = writeBytes(QStringLiteral("system-") + name, "system's");
        const QString target = path(name);
        ASSERT_TRUE(QFile::link(system, target));
        // lchown changes the link itself and not the file behind it, which stays with the user
        // running the test.
        ASSERT_EQ(::lchown(QFile::encodeName(target).constData(), 4242, 4242), 0);
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        LoadDlgMgr::s_saveTask.setFileName(none, target, true);
        EXPECT_EQ(run(LoadDlgMgr::s_saveTask),
                  QStringList{unsaved(target, EPERM) + QLatin1Char('\n') + text(966)});
        EXPECT_EQ(bytesOf(system), QByteArray("system's"));
        // The link must still be a link; a save that moved its file over the name would have
        // replaced it.
        EXPECT_EQ(QFileInfo(target).symLinkTarget(), system);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before)
            << "nothing left beside the link";
    }
}

TEST_F(DocumentTasksTest, SavingUnderTheProjectsNameThatFailsNamesTheProject)
{
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub"));
    QImage none;
    // This save gives the project its name, which the last save of the test falls back on.
    LoadDlgMgr::s_saveTask.setFileName(none, path("sub/kept.vxp"), true);
    ASSERT_EQ(run(LoadDlgMgr::s_saveTask), QStringList{"finished"});
    ASSERT_FALSE(graphMgr()->isProjNew());

    // The project's folder becomes a plain file: the project cannot be written there.
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    // The saved path now leads through a regular file, which the system answers with ENOTDIR.
    writeBytes("sub", "in the way");
    ASSERT_EQ(load({cube("b.stl", 5, 30)}), QStringList{"finished"});
    LoadDlgMgr::s_saveTask.setFileName(none, QString(), false);
    // No name was passed, so the report has to take the file from the project itself.
    EXPECT_EQ(run(LoadDlgMgr::s_saveTask), QStringList{unsaved(graphMgr()->getProjectName(), ENOTDIR)});
}

// The box of a project that could not be saved names the file and the system's reason, and
// the project already there stays as it was.
TEST_F(DocumentTasksTest, AProjectThatCannotBeSavedIsToldWithItsReason)
{
    ASSERT_EQ(load({cube("a.stl"), cube("b.stl", 8, 30)}), QStringList{"finished"});
    SmallDisk disk(path("disk"));
    struct Row
    {
        const char* what;
        QString target;
        bool oldProject; // a project of that name is there first
        // Kept as a function so that the obstacle is set up in its own round and not while the
        // table is built.
        std::function<void()> prepare;
        int cause;
    };
    const Row rows[] = {
        {"a full disk", path("disk/full.vxp"), true, [&disk] { disk.fill(); }, disk.fullError()},
        {"a folder below a regular file", path("plain/below.vxp"), false, [this] { writeBytes("plain", "a file"); },
         ENOTDIR},
        {"a folder at the name", path("folder.vxp"), false,
         [this] { ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.vxp")); }, EISDIR},
    };
    const QByteArray old(300, 'o');
    QImage none;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The old project has to be written before prepare(), since a filled disk would not take
        // it. writeBytes() expects a name relative to the temporary folder, hence the conversion
        // of the full path.
        if (r.oldProject)
            writeBytes(QDir(m_dir.path()).relativeFilePath(r.target), old);
        r.prepare();
        LoadDlgMgr::s_saveTask.setFileName(none, r.target, true);
        EXPECT_EQ(run(LoadDlgMgr::s_saveTask), QStringList{unsaved(r.target, r.cause)});
        // Makes room again before the next round, and leaves only the project for the listing
        // after the loop.
        disk.empty();
        if (r.oldProject)
            EXPECT_EQ(bytesOf(r.target), old) << "the old project left whole";
    }
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("full.vxp")}) << "nothing left beside it";
}

TEST_F(DocumentTasksTest, ReliefFromAPicture)
{
    graph::AnaglyphParam plate;
    plate.width = 20.0f;
    plate.depth = 20.0f;
    plate.reliefHeight = 2.0f;
    plate.baseThickness = 1.0f;
    TaskLoadAnaglyph relief;
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    relief.setArgs(picture, QStringLiteral("relief"), plate);
    EXPECT_EQ(run(relief), QStringList{"finished"});
    EXPECT_TRUE(waitUntil([this] { return modelCount() == 1; }));

    QImage none;
    relief.setArgs(none, QStringLiteral("nothing"), plate);
    // A null picture gives an error without a file name, and the model of the first run stays.
    EXPECT_EQ(run(relief), QStringList{errored(6, 528)});
    EXPECT_EQ(modelCount(), 1);
}

// Work the document refuses ends in the task's own error; a cut that misses every model finishes.
TEST_F(DocumentTasksTest, RefusedWorkEndsInTheTasksError)
{
    ASSERT_EQ(load({cube("a.stl")}), QStringList{"finished"});
    graph::ModelPtrs models;
    graphMgr()->getModelList(models);
    TaskGenSupport support; // outside support editing
    support.setArgs(models, config()->m_support);
    TaskCut cut; // the plane far above the model cuts nothing
    cut.setArgs(models, true);
    EXPECT_EQ(run(support), QStringList{errored(4, 509)});
    graphMgr()->addCutPlane(graph::CPT_AXIS_Z);
    graphMgr()->setCutPlaneDist(1000.0f);
    EXPECT_EQ(run(cut), QStringList{"finished"});
    // Still the one model: the cut neither split nor removed it, and the refused support task
    // added nothing.
    EXPECT_EQ(modelCount(), 1);
    EXPECT_EQ(graphMgr()->getModelSupportCnt(), 0);
}
