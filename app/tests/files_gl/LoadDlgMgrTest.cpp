// Opening and saving through the file manager: real tasks, the real document, and the
// user's answers given to the boxes and dialogs it shows.
#include "DocumentTestSupport.h"
#include "../Answers.h"
#include "../HoldTask.h"
#include "../LocaleScope.h"

#include "MeshModel.h"
#include "Model.h"
#include "Support.h"
#include "settings/PathMgr.h"

#include <QDialog>
#include <QDir>
#include <QFileOpenEvent>
#include <QSemaphore>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <sys/resource.h>

namespace {

// Clicks the button of a message box that carries `label`.
ModalAnswer::Action clickButton(const QString& label)
{
    return [label](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == label) {
                button->click();
                return true;
            }
        }
        return false;
    };
}

// Presses a standard button of the box that shows text `textId`, and of no other.
ModalAnswer::Action pressOn(int textId, QMessageBox::StandardButton button)
{
    return [textId, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || box->text() != text(textId) || !box->button(button))
            return false;
        box->button(button)->click();
        return true;
    };
}

// Clicks Ok on the box whose text begins with text `textId`, and on no other.
ModalAnswer::Action okOnBoxStartingWith(int textId)
{
    return [textId](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->text().startsWith(text(textId)) || !box->button(QMessageBox::Ok))
            return false;
        box->button(QMessageBox::Ok)->click();
        return true;
    };
}

// A question about loaded models: their names above the question.
QString naming(const QString& names, int textId)
{
    return names + QStringLiteral("\n\n") + text(textId);
}

// The message boxes on the screen.
int shownBoxes()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    return int(std::count_if(all.begin(), all.end(),
                             [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }));
}

class LoadDlgMgrTest : public DocumentTest
{
protected:
    void setMode(int mode)
    {
        Singleton<UiStateMgr>::instance()->setUiMode(mode, nullptr);
        QCoreApplication::processEvents();
    }
    // Starts the load as the menus do and waits until the task and the answers are done.
    bool loadAndWait(const QStringList& files)
    {
        TaskEnds ends;
        if (!loadDlgMgr()->loadFile(files))
            return false;
        EXPECT_TRUE(ends.waitStops(1));
        QCoreApplication::processEvents();
        return true;
    }
    bool onPlate()
    {
        graph::ModelPtrs all;
        graphMgr()->getModelList(all);
        return graphMgr()->isModelListInPlatformOrCenter(all);
    }
    // A closed surface with one side only, every edge with two faces: no winding makes
    // it consistent, so a repair always leaves faults.
    QString kleinBottle(const QString& name)
    {
        const int around = 24, across = 9;
        auto mesh = std::make_shared<cwmesh::Mesh>();
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < around; ++i)
            for (int j = 0; j < across; ++j) {
                const double u = 2 * pi * i / around, v = 2 * pi * j / across;
                const double r = 3 + std::cos(u / 2) * std::sin(v) - std::sin(u / 2) * std::sin(2 * v);
                mesh->vertices.emplace_back(float(10 * r * std::cos(u)), float(10 * r * std::sin(u)),
                                            float(10 * (std::sin(u / 2) * std::sin(v) + std::cos(u / 2) * std::sin(2 * v))));
            }
        // Once around, the tube comes back turned over: column `around` is column 0 mirrored.
        const auto at = [&](int i, int j) {
            return std::uint32_t(i == around ? (across - j % across) % across : i * across + j % across);
        };
        for (int i = 0; i < around; ++i)
            for (int j = 0; j < across; ++j)
                mesh->indices.insert(mesh->indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                                           at(i + 1, j + 1), at(i, j + 1)});
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, cwmesh::Matrix4()}}, true, nullptr,
                                               nullptr), 0);
        return path(name);
    }
    // Two 10 mm cubes lying on each other, each with corners of its own (a file format that
    // keeps its vertices as written), beside a cube with one face missing: the repair closes
    // that one, but no point of either cube on the other tells whether one holds the other.
    // With more `pairs`, each such pair another 40 mm along.
    QString cubesOnEachOther(const QString& name, int pairs = 1)
    {
        std::vector<std::pair<float, std::size_t>> cubes;
        for (int p = 0; p < pairs; ++p)
            cubes.insert(cubes.end(), 2, {40.0f * float(p), 12});
        cubes.emplace_back(20.0f, 11);
        QByteArray obj;
        std::uint32_t first = 1;
        for (const auto& [x, faces] : cubes) {
            const auto mesh = cwmesh::Simple3DObject::makeCube(10.0f);
            for (const cwmesh::Vector3& v : mesh->vertices)
                obj += QStringLiteral("v %1 %2 %3\n").arg(v.x + x).arg(v.y).arg(v.z).toLatin1();
            for (std::size_t t = 0; t < faces; ++t)
                obj += QStringLiteral("f %1 %2 %3\n")
                           .arg(first + mesh->indices[3 * t])
                           .arg(first + mesh->indices[3 * t + 1])
                           .arg(first + mesh->indices[3 * t + 2])
                           .toLatin1();
            first += std::uint32_t(mesh->vertices.size());
        }
        return writeBytes(name, obj);
    }
    bool anyFaulty()
    {
        graph::ModelPtrs all;
        graphMgr()->getModelList(all);
        for (graph::ModelPtr& m : all)
            if (graphMgr()->isModelError(m))
                return true;
        return false;
    }
};

} // namespace

TEST_F(LoadDlgMgrTest, AcceptedFilesByMode)
{
    struct Case
    {
        int mode;
        QStringList files;
        QStringList accepted;
    };
    const QStringList three{"a.stl", "b.obj", "c.3mf"};
    const QList<Case> cases{
        {0, {"p.vxp"}, {"p.vxp"}},
        {0, {"photo.JPEG"}, {"photo.JPEG"}},
        {0, {"print.g"}, {"print.g"}},
        {0, {"print.gx"}, {"print.gx"}},
        {0, {"print.gcode"}, {"print.gcode"}},
        {0, {"a.stl", "print.gcode"}, {}},
        {1, {"print.GCODE"}, {"print.GCODE"}},
        {0, three, three},
        {0, {"a.stl", "b.slc"}, {"a.stl", "b.slc"}},
        {0, {"a.stl", "p.vxp"}, {}},
        {0, {"a.stl", "b.png", "c.stl"}, {}},
        {0, {"A.STL", "notes.txt", "parts.tar.gz", "b.obj"}, {"A.STL", "b.obj"}},
        {0, {"model.cwm"}, {}},
        {1, {"print.gx"}, {"print.gx"}},
        {1, {"print.x3g"}, {"print.x3g"}},
        {1, {"a.stl"}, {}},
        {1, {"a.gx", "b.gx"}, {}},
        {2, {"a.stl"}, {}},
        {3, {"p.vxp"}, {}},
        {4, {"print.g"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1: %2").arg(c.mode).arg(c.files.join(' ')).toStdString());
        setMode(c.mode);
        EXPECT_EQ(loadDlgMgr()->getAcceptedFileList(c.files), c.accepted);
    }
}

TEST_F(LoadDlgMgrTest, OneLoadTaskAndEveryFileAnnounced)
{
    config()->autoLayout = true;
    QSignalSpy loaded(loadDlgMgr(), &LoadDlgMgr::fileLoaded);
    const QStringList files{cube("a.stl"), cube("b.stl", 6), cube("c.stl", 4)};
    ASSERT_TRUE(loadAndWait(files));
    QStringList announced;
    for (const QList<QVariant>& args : loaded)
        announced << args.at(0).toString();
    EXPECT_EQ(announced, files);
    EXPECT_EQ(modelCount(), 3);
}

TEST_F(LoadDlgMgrTest, APictureGoesToTheReliefDialogAndNothingLoads)
{
    QSignalSpy images(loadDlgMgr(), &LoadDlgMgr::imageSelected);
    QSignalSpy loaded(loadDlgMgr(), &LoadDlgMgr::fileLoaded);
    TaskEnds ends;
    EXPECT_TRUE(loadDlgMgr()->loadFile(QStringList{path("photo.png"), cube("a.stl")}));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.at(0).at(0).toString(), path("photo.png"));
    EXPECT_EQ(loaded.size(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(taskMgr()->isBusy());
    EXPECT_EQ(ends.stops, 0);
}

TEST_F(LoadDlgMgrTest, ABusyTaskThreadRefusesEveryStart)
{
    HoldTask hold;
    ASSERT_TRUE(taskMgr()->doTask(&hold));
    const QString file = cube("a.stl");
    const std::function<bool()> starts[] = {
        [&] { return loadDlgMgr()->loadFile(file); },
        [&] { return loadDlgMgr()->loadFile(); },
        [&] { return loadDlgMgr()->saveProj(); },
        [&] { return loadDlgMgr()->repairModels({}); },
        [&] {
            loadDlgMgr()->saveFileAs();
            return false;
        },
        [&] {
            QFileOpenEvent event(file);
            EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &event));
            return false;
        },
    };
    for (const auto& start : starts) {
        ModalAnswer answer(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(start());
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(answer.title(), text(14));
        EXPECT_EQ(answer.text(), text(592));
    }
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
    EXPECT_EQ(modelCount(), 0);
}

TEST_F(LoadDlgMgrTest, TheDesktopsOpenRequestLoadsTheFile)
{
    config()->autoLayout = true;
    QSignalSpy loaded(loadDlgMgr(), &LoadDlgMgr::fileLoaded);
    TaskEnds ends;
    QFileOpenEvent event(cube("a.stl"));
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &event));
    ASSERT_TRUE(ends.waitStops(1));
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(waitUntil([this] { return modelCount() == 1; }));
}

TEST_F(LoadDlgMgrTest, OpenDialogRefusesMixedSelections)
{
    const QString a = cube("a.stl");
    writeBytes("p.vxp", "project");
    // The toolkit's own dialog takes the typed names.
    ModalAnswer choose(chooseFile(QStringLiteral("\"a.stl\" \"p.vxp\"")));
    ModalAnswer refuse(ModalAnswer::press(QMessageBox::Ok));
    EXPECT_FALSE(loadDlgMgr()->loadFile());
    EXPECT_TRUE(choose.answered());
    EXPECT_TRUE(refuse.answered());
    EXPECT_EQ(refuse.text(), text(538));

    ModalAnswer cancel(ModalAnswer::cancelFileDialog());
    EXPECT_FALSE(loadDlgMgr()->loadFile());
    EXPECT_TRUE(cancel.answered());
    EXPECT_EQ(modelCount(), 0);
}

TEST_F(LoadDlgMgrTest, OpenDialogLoadsAndRemembersTheFolder)
{
    config()->autoLayout = true;
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("parts"));
    const QString a = cube("parts/a.stl");
    const QString b = cube("parts/b.obj.stl", 5);
    ModalAnswer choose(chooseFile(QStringLiteral("\"%1\" \"%2\"").arg(a, b)));
    TaskEnds ends;
    EXPECT_TRUE(loadDlgMgr()->loadFile());
    ASSERT_TRUE(ends.waitStops(1));
    EXPECT_EQ(ends.events, QStringList{"finished"});
    EXPECT_EQ(config()->loadFileDir, path("parts"));
    EXPECT_TRUE(waitUntil([this] { return modelCount() == 2; }));
}

// Where the Load dialog opens, and what it shows typed in as a file name, for the folder the
// program remembers: on a first run under a home without "Documents" the program's documents
// folder, made for it; a remembered folder gone since, the nearest folder above it. Never the
// process's current folder with a missing folder's name typed in.
TEST_F(LoadDlgMgrTest, TheLoadDialogOpensInAFolderThatIsThereWithNoNameTypedIn)
{
    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(path("home/parts")));
    const struct
    {
        const char* what;
        std::function<QString()> remembered;
        QString opens;
    } rows[] = {
        {"a first run under a home without Documents",
         [&] { return ConfigMgr(PathMgr(path("app"), home, path("home"))).loadFileDir; },
         home + "/Documents/Strativo"},
        {"a folder removed since", [&] { return home + "/parts/gone/deeper"; }, home + "/parts"},
        {"a folder that is there", [&] { return home + "/parts"; }, home + "/parts"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        config()->loadFileDir = row.remembered();
        QString folder, typed = QStringLiteral("(not shown)");
        // Not waiting for the focus: on an X server shared by tests side by side another
        // window may hold it for good.
        ModalAnswer look([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            auto* name = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name)
                return false;
            folder = static_cast<QFileDialog*>(w)->directory().absolutePath();
            typed = name->text();
            static_cast<QFileDialog*>(w)->reject();
            return true;
        });
        EXPECT_FALSE(loadDlgMgr()->loadFile());
        ASSERT_TRUE(look.answered());
        EXPECT_EQ(folder.toStdString(), row.opens.toStdString());
        EXPECT_EQ(typed.toStdString(), "") << "no name typed in";
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

TEST_F(LoadDlgMgrTest, QuestionBeforeThrowingAwayChanges)
{
    EXPECT_TRUE(loadDlgMgr()->questionSaveAndWait(QString())) << "nothing to lose: no question";
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("a.stl")}));
    ASSERT_TRUE(graphMgr()->hasUnsavedChanges());

    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        EXPECT_TRUE(loadDlgMgr()->questionSaveAndWait(QString()));
        EXPECT_EQ(no.title(), text(14));
        EXPECT_EQ(no.text(), text(572));
    }
    for (const ModalAnswer::Action& refusal : {ModalAnswer::press(QMessageBox::Cancel), ModalAnswer::close()}) {
        ModalAnswer answer(refusal);
        EXPECT_FALSE(loadDlgMgr()->questionSaveAndWait(QStringLiteral("Close?")));
        EXPECT_EQ(answer.text(), QStringLiteral("Close?"));
    }
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        // A project never saved asks for its name, as a project only.
        ModalAnswer cancelName([](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (dlg)
                EXPECT_EQ(dlg->nameFilters(), QStringList{"*.vxp"});
            return ModalAnswer::cancelFileDialog()(w);
        });
        EXPECT_FALSE(loadDlgMgr()->questionSaveAndWait(QString()));
        EXPECT_TRUE(cancelName.answered());
        EXPECT_FALSE(taskMgr()->isBusy());
    }
    {
        // The save fails: the caller must keep the document.
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        ModalAnswer name(chooseFile(path("full.vxp")));
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        limited.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limited);
        const bool goOn = loadDlgMgr()->questionSaveAndWait(QString());
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(goOn);
        EXPECT_TRUE(name.answered());
        EXPECT_FALSE(QFileInfo::exists(path("full.vxp")));
        EXPECT_TRUE(graphMgr()->hasUnsavedChanges());
    }
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        ModalAnswer name(chooseFile(path("saved.vxp")));
        EXPECT_TRUE(loadDlgMgr()->questionSaveAndWait(QString()));
        EXPECT_TRUE(QFileInfo(path("saved.vxp")).size() > 0);
        EXPECT_FALSE(graphMgr()->hasUnsavedChanges());
    }
}

TEST_F(LoadDlgMgrTest, AFileOfAKindTheModeDoesNotOpenIsRefusedByName)
{
    const struct
    {
        int mode;
        QString name;
    } cases[] = {{0, QStringLiteral("notes.txt")}, {1, QStringLiteral("a.stl")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        setMode(c.mode);
        const QString file = c.name.endsWith(".stl") ? cube(c.name) : writeBytes(c.name, "text");
        ModalAnswer choose(chooseFile(file));
        ModalAnswer refuse(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(loadDlgMgr()->loadFile());
        ASSERT_TRUE(refuse.answered());
        EXPECT_TRUE(refuse.text().contains(c.name)) << refuse.text().toStdString();
        EXPECT_TRUE(refuse.text().contains(text(738))) << refuse.text().toStdString();
        EXPECT_FALSE(taskMgr()->isBusy());
    }
    EXPECT_EQ(modelCount(), 0);
}

// The save question runs its own event loop: a task started there takes the thread, and
// the load must then be refused with a word, not reported as done.
TEST_F(LoadDlgMgrTest, ALoadRefusedByTheTaskThreadIsNoSuccess)
{
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("a.stl")}));
    writeBytes("p.vxp", "project");
    HoldTask hold;
    ModalAnswer no([&hold](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || box->text() != text(572))
            return false;
        EXPECT_TRUE(taskMgr()->doTask(&hold));
        box->button(QMessageBox::No)->click();
        return true;
    });
    ModalAnswer busy(pressOn(592, QMessageBox::Ok));
    QSignalSpy loaded(loadDlgMgr(), &LoadDlgMgr::fileLoaded);
    EXPECT_FALSE(loadDlgMgr()->loadFile(path("p.vxp")));
    EXPECT_TRUE(no.answered());
    EXPECT_TRUE(busy.answered());
    EXPECT_EQ(loaded.size(), 0);
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
    EXPECT_EQ(modelCount(), 1);
}

// The preview hides the document's unsaved state; closing from there must still ask, and
// a Yes returns to model editing, where the project can be saved.
TEST_F(LoadDlgMgrTest, ClosingFromThePreviewStillAsks)
{
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("a.stl")}));
    setMode(1);
    ASSERT_FALSE(graphMgr()->isDirty());

    ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
    ModalAnswer name(chooseFile(path("kept.vxp")));
    EXPECT_TRUE(loadDlgMgr()->questionSaveAndWait(QString()));
    EXPECT_TRUE(yes.answered());
    EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), 0);
    EXPECT_TRUE(QFileInfo(path("kept.vxp")).size() > 0);
    EXPECT_FALSE(graphMgr()->hasUnsavedChanges());
}

TEST_F(LoadDlgMgrTest, OpeningAProjectOverChangesAsksFirst)
{
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("a.stl")}));
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        ModalAnswer name(chooseFile(path("first.vxp")));
        ASSERT_TRUE(loadDlgMgr()->saveProj());
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
    }
    ASSERT_TRUE(loadAndWait({cube("b.stl", 5)}));
    {
        ModalAnswer cancel(ModalAnswer::press(QMessageBox::Cancel));
        EXPECT_FALSE(loadDlgMgr()->loadFile(path("first.vxp")));
        EXPECT_EQ(cancel.text(), text(572));
        EXPECT_EQ(modelCount(), 2);
    }
    ModalAnswer no(ModalAnswer::press(QMessageBox::No));
    ASSERT_TRUE(loadAndWait({path("first.vxp")}));
    EXPECT_TRUE(no.answered());
    EXPECT_TRUE(waitUntil([this] { return modelCount() == 1; }));
}

TEST_F(LoadDlgMgrTest, ModelsOffThePlateAreOfferedAPlace)
{
    for (const QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(button == QMessageBox::Yes ? "yes" : "no");
        graphMgr()->newProj();
        ModalAnswer answer(ModalAnswer::press(button));
        ASSERT_TRUE(loadAndWait({cube("far.stl", 10, 900, 900, 0)}));
        ASSERT_TRUE(waitUntil([&answer] { return answer.answered(); }));
        EXPECT_EQ(answer.text(), naming(QStringLiteral("far"), 547));
        EXPECT_EQ(onPlate(), button == QMessageBox::Yes);
    }

    graphMgr()->newProj();
    config()->autoLayout = true;
    ModalAnswer none(ModalAnswer::press(QMessageBox::Yes));
    ASSERT_TRUE(loadAndWait({cube("far.stl", 10, 900, 900, 0), cube("near.stl", 10)}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(none.answered()) << "arranged without a question";
    EXPECT_TRUE(onPlate());
}

TEST_F(LoadDlgMgrTest, FaultyModelsRepairDeleteOrIgnore)
{
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("sound.stl")}));
    {
        ModalAnswer ignore(clickButton(text(142)));
        ASSERT_TRUE(loadAndWait({openCube("open.stl")}));
        ASSERT_TRUE(waitUntil([&ignore] { return ignore.answered(); }));
        EXPECT_EQ(ignore.title(), text(37));
        EXPECT_EQ(ignore.text(), naming(QStringLiteral("open"), 545));
        EXPECT_EQ(modelCount(), 2);
        EXPECT_TRUE(anyFaulty());
    }
    {
        ModalAnswer remove(clickButton(text(141)));
        ASSERT_TRUE(loadAndWait({openCube("open2.stl")}));
        ASSERT_TRUE(waitUntil([&remove] { return remove.answered(); }));
        EXPECT_EQ(modelCount(), 2) << "only the models of that load go";
    }
    graphMgr()->newProj();
    ModalAnswer repair(clickButton(text(140)));
    ModalAnswer repaired(pressOn(550, QMessageBox::Ok));
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->loadFile(openCube("open3.stl")));
    ASSERT_TRUE(waitUntil([&repaired] { return repaired.answered(); }));
    EXPECT_EQ(repaired.text(), text(550));
    EXPECT_EQ(ends.events, (QStringList{"finished", "finished"}));
    EXPECT_FALSE(anyFaulty());
}

// Files opened together are asked about one at a time, each question naming its file, in the
// order they were read; the answers are held back until all three are read, when boxes opened
// over each other would all be up.
TEST_F(LoadDlgMgrTest, QuestionsAboutSeveralFilesComeOneAtATimeEachNamingItsFile)
{
    config()->autoLayout = false;
    const QStringList files = {openCube(QStringLiteral("first.stl")), openCube(QStringLiteral("second.stl")),
                               cube(QStringLiteral("third.stl"), 10, 900, 900, 0)};
    QStringList asked;
    QList<int> shown;
    ModalAnswer answers([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || modelCount() < 3)
            return false;
        asked << box->text();
        shown << shownBoxes();
        QAbstractButton* no = box->button(QMessageBox::No);
        for (QAbstractButton* b : box->buttons())
            if (!no && b->text() == text(142))
                no = b;
        no->click();
        return false;
    });
    ASSERT_TRUE(loadDlgMgr()->loadFile(files));
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 3 && !taskMgr()->isBusy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (QStringList{naming(QStringLiteral("first"), 545), naming(QStringLiteral("second"), 545),
                                  naming(QStringLiteral("third"), 547)}));
    EXPECT_EQ(shown, (QList<int>{1, 1, 1})) << "no box over another";
    EXPECT_EQ(modelCount(), 3);
}

// A question about a loaded model waits while another window is modal (the machine choice of
// the first start, a dialog of the user's), and comes when it has closed.
TEST_F(LoadDlgMgrTest, AQuestionAboutALoadWaitsForTheBoxOpenBeforeIt)
{
    config()->autoLayout = true;
    QDialog before;
    before.setModal(true);
    before.show();
    ASSERT_TRUE(waitUntil([&before] { return QApplication::activeModalWidget() == &before; }));
    ModalAnswer ignore(clickButton(text(142)));
    ASSERT_TRUE(loadAndWait({openCube(QStringLiteral("open.stl"))}));
    ASSERT_EQ(modelCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ignore.answered()) << "nothing over the open dialog";
    EXPECT_EQ(shownBoxes(), 0);
    before.accept();
    ASSERT_TRUE(waitUntil([&ignore] { return ignore.answered(); }));
    EXPECT_EQ(ignore.text(), naming(QStringLiteral("open"), 545));
}

// A mesh file that ends before its faces puts what it held on the plate and says, naming
// the file, that it was loaded in part: it did not fail.
TEST_F(LoadDlgMgrTest, ACutShortMeshIsLoadedAndReportedIncomplete)
{
    config()->autoLayout = true;
    QFile whole(cube(QStringLiteral("whole.stl")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray binary = whole.readAll();
    const QString ascii = path(QStringLiteral("whole_a.stl"));
    ASSERT_EQ(cwmesh::MeshLoader::saveMesh(ascii.toStdString(), {{cwmesh::Simple3DObject::makeCube(10), {}}}, false,
                                           nullptr, nullptr),
              0);
    QFile asciiFile(ascii);
    ASSERT_TRUE(asciiFile.open(QIODevice::ReadOnly));
    const QByteArray asciiBytes = asciiFile.readAll();
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"binary.stl", binary.left(binary.size() - 30)},
        {"ascii.stl", asciiBytes.left(asciiBytes.lastIndexOf("vertex"))},
        {"faces.obj", "v 0 0 0\nv 9 0 0\nv 0 9 0\nv 0 0 9\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        graphMgr()->newProj();
        const QString file = writeBytes(QString::fromLatin1(f.name), f.bytes);
        ModalAnswer ignore(clickButton(text(142)));
        TaskEnds ends;
        ASSERT_TRUE(loadAndWait({file}));
        ASSERT_TRUE(waitUntil([&ignore] { return ignore.answered(); })) << "what was read has open edges";
        EXPECT_EQ(modelCount(), 1);
        ASSERT_EQ(ends.events.size(), 1);
        EXPECT_EQ(ends.events[0], errored(TaskError::LoadFile, 762, file) + QLatin1Char('\n') + text(756));
    }
}

// Faces that all collapse to a point, as in a file of zeros, hold no model: nothing is loaded,
// no repair is offered, and the box says why, as for any file that cannot be read.
TEST_F(LoadDlgMgrTest, AFileOfZerosIsRefusedWithItsReason)
{
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube(QStringLiteral("sound.stl"))}));
    const QString zeros = writeBytes(QStringLiteral("zeros.stl"), QByteArray(100000, '\0'));
    ModalAnswer offer(clickButton(text(142)));
    TaskEnds ends;
    ASSERT_TRUE(loadAndWait({zeros}));
    EXPECT_EQ(ends.events, QStringList{errored(TaskError::LoadFile, 537, zeros) + QLatin1Char('\n') + text(763)});
    EXPECT_EQ(modelCount(), 1);
    EXPECT_FALSE(offer.answered()) << "no repair is offered for what was not loaded";
}

// A broken-mesh sample the repair cannot make whole: the notice after it names the faults
// with the choices of a faulty load instead of reporting a repair.
TEST_F(LoadDlgMgrTest, ARepairThatLeavesFaultsSaysSo)
{
    config()->autoLayout = true;
    const QString bottle = kleinBottle("bottle.stl");
    ModalAnswer repaired(pressOn(550, QMessageBox::Ok));
    // Each box of the sequence opens at the end of a repair, while the test may still wait for
    // the one before: one answerer, made before the load, takes them in order.
    // The first repair winds most of the surface alike, which leaves the seam it cannot mend:
    // the question comes again. The second finds nothing to change: the box says that the
    // faults remain, and the question does not come a third time (it would be ignored).
    bool askedAgain = false;
    Answers answers({clickButton(text(140)), clickButton(text(140)),
                     [&askedAgain](QWidget* w) {
                         if (clickButton(text(142))(w))
                             return askedAgain = true;
                         return pressOn(752, QMessageBox::Ok)(w);
                     }});
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->loadFile(bottle));
    ASSERT_TRUE(waitUntil([&answers] { return answers.done(); })) << answers.count();
    EXPECT_EQ(answers.titles.value(1), text(37));
    EXPECT_EQ(answers.texts.value(1), naming(QStringLiteral("bottle"), 545));
    ASSERT_FALSE(askedAgain);
    EXPECT_EQ(answers.texts.value(2), text(752));
    EXPECT_EQ(answers.titles.value(2), text(14));
    ASSERT_TRUE(ends.waitStops(3));
    EXPECT_EQ(ends.events, (QStringList{"finished", "finished", "finished"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(repaired.answered()) << "no word of a repair";
    EXPECT_TRUE(anyFaulty()) << "Repair Models stays offered";

    // Repair Models once more says the same, and leaves the mesh as it was.
    graph::ModelPtrs all;
    graphMgr()->getModelList(all);
    ASSERT_EQ(all.size(), 1u);
    const auto mesh = std::dynamic_pointer_cast<graph::MeshModel>(all.front())->mesh();
    const std::vector<std::uint32_t> indices = mesh->indices;
    ModalAnswer still(pressOn(752, QMessageBox::Ok));
    ASSERT_TRUE(loadDlgMgr()->repairModels(all));
    ASSERT_TRUE(waitUntil([&still] { return still.answered(); }));
    EXPECT_EQ(mesh->indices, indices);
    EXPECT_FALSE(repaired.answered());
}

// A repair that had to leave the nesting of shells open says so after the repair, naming
// the model and each shell, whether Repair was chosen after the load or from the menu.
TEST_F(LoadDlgMgrTest, ARepairThatLeftShellsOpenNamesTheModel)
{
    config()->autoLayout = true;
    const QString leftOpen = text(769).arg(QStringLiteral("pair"), QStringLiteral("12"));
    const QString told = text(550) + QStringLiteral("\n\n") + leftOpen + QLatin1Char('\n') + leftOpen
                         + QLatin1Char('\n') + text(771);
    ModalAnswer repair(clickButton(text(140)));
    ModalAnswer repaired(okOnBoxStartingWith(550));
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->loadFile(cubesOnEachOther("pair.obj")));
    ASSERT_TRUE(waitUntil([&repair] { return repair.answered(); }));
    ASSERT_TRUE(waitUntil([&repaired] { return repaired.answered(); }));
    EXPECT_EQ(repaired.title(), text(14));
    EXPECT_EQ(repaired.text(), told);
    EXPECT_EQ(ends.events, (QStringList{"finished", "finished"}));
    EXPECT_FALSE(anyFaulty());

    // The next repair judges the same shells again, and tells them again.
    graph::ModelPtrs all;
    graphMgr()->getModelList(all);
    ModalAnswer again(okOnBoxStartingWith(550));
    ASSERT_TRUE(loadDlgMgr()->repairModels(all));
    ASSERT_TRUE(waitUntil([&again] { return again.answered(); }));
    EXPECT_EQ(again.text(), told);

    // A repair of a model without such shells tells the repair alone.
    graphMgr()->newProj();
    ModalAnswer plain(clickButton(text(140)));
    ModalAnswer plainRepaired(okOnBoxStartingWith(550));
    ASSERT_TRUE(loadDlgMgr()->loadFile(openCube("open.stl")));
    ASSERT_TRUE(waitUntil([&plainRepaired] { return plainRepaired.answered(); }));
    EXPECT_EQ(plainRepaired.text(), text(550));
}

// Beyond the shells a repair names one by one, the rest are counted; under a locale of digits
// of its own, in them, as the faces of each shell are.
TEST_F(LoadDlgMgrTest, ShellsLeftOpenBeyondThoseNamedAreCountedInTheLocalesDigits)
{
    config()->autoLayout = true;
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString leftOpen = text(769).arg(QStringLiteral("pairs"), QString::fromUtf8("١٢"));
    ModalAnswer repair(clickButton(text(140)));
    ModalAnswer repaired(okOnBoxStartingWith(550));
    TaskEnds ends;
    // Eight shells: five named, three counted.
    ASSERT_TRUE(loadDlgMgr()->loadFile(cubesOnEachOther("pairs.obj", 4)));
    ASSERT_TRUE(waitUntil([&repaired] { return repaired.answered(); }));
    QStringList told{text(550) + QLatin1Char('\n')};
    for (int i = 0; i < 5; ++i)
        told << leftOpen;
    told << text(770).arg(QString::fromUtf8("٣")) << text(771);
    EXPECT_EQ(repaired.text(), told.join(QLatin1Char('\n')));
    EXPECT_EQ(ends.events, (QStringList{"finished", "finished"}));
}

// The answer comes while the same load still reads its next files: the repair waits for
// the thread instead of being dropped.
TEST_F(LoadDlgMgrTest, RepairChosenDuringALoadRunsAfterIt)
{
    config()->autoLayout = true;
    const QString last = cube("last.stl");
    QSemaphore gate;
    bool held = false;
    QObject hook;
    // The load task stops before its last file until the user has answered.
    QObject::connect(taskMgr(), &TaskMgr::taskUpdated, &hook, [&](TaskBase*, TaskStatus status) {
        if (!held && status.text.endsWith(last)) {
            held = true;
            gate.acquire();
        }
    }, Qt::DirectConnection);
    ModalAnswer repair(clickButton(text(140)));
    ModalAnswer repaired(pressOn(550, QMessageBox::Ok));
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->loadFile(QStringList{openCube("open.stl"), cube("b.stl", 5), last}));
    ASSERT_TRUE(waitUntil([&repair] { return repair.answered(); }));
    EXPECT_TRUE(taskMgr()->isBusy()) << "the load still runs";
    gate.release();
    ASSERT_TRUE(waitUntil([&repaired] { return repaired.answered(); }));
    EXPECT_EQ(ends.events, (QStringList{"finished", "finished"}));
    EXPECT_EQ(modelCount(), 3);
    EXPECT_FALSE(anyFaulty());
}

TEST_F(LoadDlgMgrTest, SaveAsOffersMeshFilesOnlyWithModelsAndWarnsAboutSupports)
{
    {
        // An empty document can only become a project.
        ModalAnswer cancel([](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg)
                return false;
            EXPECT_EQ(dlg->nameFilters(), QStringList{"*.vxp"});
            dlg->reject();
            return true;
        });
        loadDlgMgr()->saveFileAs();
        EXPECT_TRUE(cancel.answered());
    }
    config()->autoLayout = true;
    ASSERT_TRUE(loadAndWait({cube("a.stl")}));
    graph::ModelPtrs models;
    graphMgr()->getModelList(models);
    ASSERT_FALSE(models.empty());
    // Tree supports on the model, as the support tool leaves them.
    models.front()->addSupport(std::make_shared<graph::Support>());
    ASSERT_GT(graphMgr()->getModelSupportCnt(), 0);

    {
        ModalAnswer name([this](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg)
                return false;
            EXPECT_EQ(dlg->nameFilters(), (QStringList{"*.vxp *.stl *.obj *.3mf", "*.vxp", "*.stl *.obj *.3mf"}));
            return chooseFile(path("mesh.STL"))(w);
        });
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        loadDlgMgr()->saveFileAs();
        EXPECT_TRUE(no.answered());
        EXPECT_EQ(no.text(), text(522).arg(".STL"));
        QCoreApplication::processEvents();
        EXPECT_FALSE(taskMgr()->isBusy());
        EXPECT_FALSE(QFileInfo::exists(path("mesh.STL")));
    }
    {
        ModalAnswer name(chooseFile(path("mesh.stl")));
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        TaskEnds ends;
        loadDlgMgr()->saveFileAs();
        ASSERT_TRUE(ends.waitStops(1));
        EXPECT_EQ(ends.events, QStringList{"finished"});
        EXPECT_GT(QFileInfo(path("mesh.stl")).size(), 0);
    }
    {
        // A project keeps the supports apart: no question.
        ModalAnswer name(chooseFile(path("whole.vxp")));
        ModalAnswer none(ModalAnswer::press(QMessageBox::Yes));
        TaskEnds ends;
        loadDlgMgr()->saveFileAs();
        ASSERT_TRUE(ends.waitStops(1));
        EXPECT_FALSE(none.answered());
        EXPECT_GT(QFileInfo(path("whole.vxp")).size(), 0);
    }
}

// Files opened together fail each on its own: the one report of the load names every file
// that failed, in order, each with the reason its reader gave, when it gave one, while the
// sound file among them loads.
TEST_F(LoadDlgMgrTest, EveryFailureOfFilesOpenedTogetherIsToldWithItsReason)
{
    const QByteArray facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 9 0 0\nvertex %1 9 0\n"
                             "endloop\nendfacet\n";
    auto stl = [&](const QStringList& thirdCorners) {
        QByteArray text = "solid x\n";
        for (const QString& corner : thirdCorners)
            text += QString::fromLatin1(facet).arg(corner).toLatin1();
        return text + "endsolid x\n";
    };
    const QString someNan = writeBytes("nan.stl", stl({"0", "nan"}));
    const QString allNan = writeBytes("allnan.stl", stl({"nan", "inf"}));
    const QString missing = path("missing.stl");
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->openFiles({someNan, cube("cube.stl"), missing, allNan}));
    ASSERT_TRUE(ends.waitStops(1));
    const QString reason = QStringLiteral("A vertex coordinate is not a number or beyond 1e9 mm.");
    const QStringList failures{text(537) + ' ' + someNan + '\n' + reason, text(537) + ' ' + missing + '\n' + noSuchFile(),
                               text(537) + ' ' + allNan + '\n' + reason};
    EXPECT_EQ(ends.events, QStringList{QStringLiteral("errored %1 %2").arg(TaskError::LoadFile).arg(failures.join("\n\n"))});
    EXPECT_EQ(modelCount(), 1);
}
