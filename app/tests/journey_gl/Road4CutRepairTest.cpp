// Road 4: a user opens a mesh with holes, lets the program repair it when it asks, cuts it
// in two at half its height with the cut pop-up and takes the cut back. Then, with that
// work unsaved, a damaged project is opened over it: the box says so and nothing is lost.
#include "Journey.h"
#include "UserAnswers.h"

#include "../window_gl/ViewDriving.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/CutDlg.h"
#include "overlay/EditMenu.h"
#include "view/GraphicsView.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgExpandBtn.h"

#include "Model.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace journey;

namespace {

// Drives the real main window through one chain of steps that share the window, the edit tools and
// one document, so their order matters: the state one step leaves is what the next starts from.
// The helpers write the mesh file, measure the models and read the title; the test compares these
// with numbers worked out from the ball's radius. Answers to modal boxes are set up before the
// menu entry that brings them, and work that goes on afterwards is awaited by polling the document
// and the task manager. The saved project later supplies the bytes for the damaged one.
GraphMgr* doc() { return Singleton<GraphMgr>::instance(); }
QString text(int id) { return TextMgr::ts(TextId{id}); }

// The expected heights derive from this: the whole ball is 30 high, the cut plane stands at 15 and
// both halves are 15 high.
constexpr double kRadius = 15.0;
// Has to stay above zero, or there are no holes to ask about, and must not exceed the 720 faces of
// the full ball, or the drawing loop below would not end.
constexpr int kDroppedFaces = 5;

// A ball of `kRadius` standing on the plate, as an ASCII mesh, with a few of its faces left
// out (the same ones on every run): the holes a repair has to close.
QString writeHoledBall(const QString& path)
{
    const int rings = 16;
    const int sectors = 24;
    std::vector<QVector3D> points;
    points.emplace_back(0, 0, 0);
    // Rings 1 to 15 only: at ring 0 and ring 16 the circle shrinks to a point, so the poles are
    // added once each, before and after this loop. Ring 8 has a polar angle of 90 degrees and so
    // lies at height 15, just where the cut will go.
    for (int r = 1; r < rings; ++r) {
        const double polar = M_PI * r / rings;
        for (int s = 0; s < sectors; ++s) {
            const double around = 2 * M_PI * s / sectors;
            points.emplace_back(kRadius * std::sin(polar) * std::cos(around),
                                kRadius * std::sin(polar) * std::sin(around),
                                kRadius - kRadius * std::cos(polar));
        }
    }
    points.emplace_back(0, 0, 2 * kRadius);
    // Index of a ring point, after the bottom pole at 0. The modulo closes the ring: at(1, 0) is
    // 1, at(1, 23) is 24 and at(1, 24) is 1 again. The last ring point is at(15, 23) = 360, so the
    // top pole is 361.
    const auto at = [sectors](int ring, int sector) { return 1 + (ring - 1) * sectors + sector % sectors; };
    const int top = int(points.size()) - 1;
    // Outward facing: counter-clockwise seen from outside.
    std::vector<std::array<int, 3>> faces;
    // One slice gives 30 faces: a triangle at either pole and two in each of the 14 bands between
    // rings. With 24 slices that makes 720.
    for (int s = 0; s < sectors; ++s) {
        // The bottom fan runs against the sector order and the top fan with it, as the two are
        // seen from opposite sides: slice 0 gives 0, 2, 1 here and 361, 337, 338 at the top.
        faces.push_back({0, at(1, s + 1), at(1, s)});
        for (int r = 1; r + 1 < rings; ++r) {
            // Both triangles of a patch share the diagonal from at(r, s + 1) to at(r + 1, s).
            // Changing it in one of them alone would open gaps besides the dropped faces.
            faces.push_back({at(r, s), at(r, s + 1), at(r + 1, s)});
            faces.push_back({at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
        }
        faces.push_back({top, at(rings - 1, s), at(rings - 1, s + 1)});
    }
    // The generator's raw output is fixed by the C++ standard, while a standard distribution may
    // give other numbers with another library.
    std::mt19937 seeded(4);
    std::set<size_t> dropped;
    // The set swallows repeated draws, so the loop goes on until five different faces are chosen.
    while (dropped.size() < size_t(kDroppedFaces))
        dropped.insert(seeded() % faces.size());
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Declared after the file, so it is destroyed first and flushes its text while the file is
    // still open. The mesh is complete once the function has returned.
    QTextStream out(&file);
    out << "solid ball\n";
    for (size_t f = 0; f < faces.size(); ++f) {
        if (dropped.count(f))
            continue;
        // With a zero normal only the order of the corners tells which side is outside.
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int corner : faces[f])
            out << "   vertex " << points[corner].x() << ' ' << points[corner].y() << ' ' << points[corner].z()
                << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid ball\n";
    return path;
}

// The heights of the models in the document, lowest first.
std::vector<double> modelHeights()
{
    // Sizes, not positions, are collected: two halves count as 15 each wherever they stand. The
    // list is empty without models, so callers make sure of the model count before they take
    // front() or an index.
    graph::ModelPtrs models;
    doc()->getModelList(models);
    std::vector<double> heights;
    for (const graph::ModelPtr& m : models)
        heights.push_back(m->aabb().getSize().z);
    std::sort(heights.begin(), heights.end());
    return heights;
}

// False for an empty document too, so it proves something only after the model count has been
// checked.
bool anyFaulty()
{
    graph::ModelPtrs models;
    doc()->getModelList(models);
    return std::any_of(models.begin(), models.end(), [](const graph::ModelPtr& m) { return doc()->isModelError(m); });
}

// Replaces the number in a field as a user does: all of it selected, the new one typed,
// confirmed with Return.
void typeNumber(QAbstractSpinBox* field, const QString& number)
{
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, number);
    QTest::keyClick(field, Qt::Key_Return);
}

bool titleMarksChanges(const MainWindow& window) { return window.windowTitle().endsWith(QLatin1Char('*')); }

} // namespace

// An ASSERT inside a step's lambda returns from that lambda only, not from the test. RoadStopped
// skips the remaining steps and leads to the closing lines at the end.
TEST(Journey, Road4CutRepair)
{
    app();
    Road road(QStringLiteral("4-cut-repair"));
    // Declared before the window and therefore destroyed after it, so the folder with the mesh and
    // both projects outlasts the program's use of them.
    QTemporaryDir files(homeFolder() + QStringLiteral("/road4-XXXXXX"));
    ASSERT_TRUE(files.isValid());
    const QString ball = writeHoledBall(files.filePath(QStringLiteral("holed ball.stl")));
    const QString project = files.filePath(QStringLiteral("ball.vxp"));
    std::unique_ptr<MainWindow> window;
    // Both are plain pointers to children of the window, set in the first step and valid only
    // while the window lives.
    EditMenu* tools = nullptr;
    CutDlg* cut = nullptr;

    try {
        road.step(QStringLiteral("start"), [&] {
            startPastTheGuide(window);
            tools = window->overlay()->findChild<EditMenu*>();
            ASSERT_TRUE(tools);
            cut = tools->findChild<CutDlg*>();
            ASSERT_TRUE(cut);
            EXPECT_EQ(doc()->getModelCnt(), 0);
        });

        road.step(QStringLiteral("open the holed ball and repair it"), [&] {
            // The file dialog has to be dealt with while chooseMenu runs: its answer is checked
            // right after that call, with no wait between.
            ModalAnswer dialog(ModalAnswer::pasteFileName(ball));
            // A ball away from the middle of the plate would be offered a place on it.
            ModalAnswer onPlate(pressOn(aboutModels(QStringLiteral("holed ball"), 547), QMessageBox::Yes));
            ModalAnswer question(clickOn(aboutModels(QStringLiteral("holed ball"), 545), text(140), &road, QStringLiteral("question")));
            ModalAnswer repaired(pressOn(text(550), QMessageBox::Ok, &road, QStringLiteral("notice")));
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("File"), QStringLiteral("Load File...")}));
            EXPECT_TRUE(dialog.answered());
            road.startClock();
            ASSERT_TRUE(waitUntil([&] { return question.answered(); })) << "the program asked about the holes";
            EXPECT_EQ(question.text(), aboutModels(QStringLiteral("holed ball"), 545)) << "it names the file";
            ASSERT_TRUE(road.waitTimed(QStringLiteral("repair to its notice"), [&] { return repaired.answered(); }))
                << "the repair ended with its notice";
            ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
            ASSERT_EQ(doc()->getModelCnt(), 1);
            EXPECT_FALSE(anyFaulty()) << "the holes are closed";
            // The full height was there before the repair as well: 24 faces meet at each pole, so
            // five dropped ones cannot remove it. This checks that closing the holes did not
            // change the ball's size.
            EXPECT_NEAR(modelHeights().front(), 2 * kRadius, 0.1);
        });

        road.step(QStringLiteral("pick the ball"), [&] {
            QWidget* viewport = window->view()->viewport();
            // A click on the empty sky lets go of what the load picked; one on the ball picks it.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 20, 20));
            // Waiting for zero first makes the later count of one proof of the click on the ball,
            // not a leftover of the load.
            ASSERT_TRUE(waitUntil([] { return doc()->getPickedModelCnt() == 0; })) << "nothing picked";
            const QPoint on = viewdriving::modelOnScreen(*window, viewdriving::frame(*window));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, on);
            ASSERT_TRUE(waitUntil([] { return doc()->getPickedModelCnt() == 1; })) << "the click picked the ball";
        });

        road.step(QStringLiteral("cut pop-up at half the height"), [&] {
            // The fifth button of this type among the tools' children, so a button added before it
            // shifts the index. value() gives null when there are fewer.
            ImgExpandBtn* cutTool = tools->findChildren<ImgExpandBtn*>().value(4);
            ASSERT_TRUE(cutTool);
            click(cutTool); // the cut tool
            click(cutTool); // its pop-up
            ASSERT_TRUE(waitUntil([&] { return cut->isVisible(); })) << "the cut pop-up opened";
            chooseInList(cut->findChild<QComboBox*>(), text(166));
            EXPECT_EQ(Singleton<UiStateMgr>::instance()->modelCutDir(), 3);
            typeNumber(cut->findChild<ClampSpin*>(), QString::number(kRadius));
            EXPECT_NEAR(doc()->getCutPlaneDist(), kRadius, 0.01) << "the plane stands at half the height";
        });

        road.step(QStringLiteral("start the cut"), [&] {
            QPushButton* start = buttonLabelled(cut, text(107));
            ASSERT_TRUE(start);
            click(start);
            road.startClock();
            // The count alone is not enough, as a task may still be running when the second model
            // appears.
            ASSERT_TRUE(road.waitTimed(QStringLiteral("cut to two models"), [] {
                return doc()->getModelCnt() == 2 && !Singleton<TaskMgr>::instance()->isBusy();
            })) << "two models after the cut";
            const std::vector<double> heights = modelHeights();
            // This checks the direction too: an upright cut through the middle would leave two
            // halves 30 high.
            EXPECT_NEAR(heights[0], kRadius, 0.2);
            EXPECT_NEAR(heights[1], kRadius, 0.2);
            EXPECT_FALSE(anyFaulty()) << "both halves are closed";
        });

        road.step(QStringLiteral("undo the cut"), [&] {
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Edit"), QStringLiteral("Undo")}));
            road.startClock();
            ASSERT_TRUE(road.waitTimed(QStringLiteral("undo to one model"), [] {
                return doc()->getModelCnt() == 1 && !Singleton<TaskMgr>::instance()->isBusy();
            })) << "one model again";
            EXPECT_NEAR(modelHeights().front(), 2 * kRadius, 0.1);
            // Nothing has been saved so far, so taking the cut back still leaves unsaved work.
            EXPECT_TRUE(titleMarksChanges(*window));
        });

        road.step(QStringLiteral("save the project"), [&] {
            ModalAnswer dialog(ModalAnswer::pasteFileName(project));
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("File"), QStringLiteral("Save Project")}));
            EXPECT_TRUE(dialog.answered());
            ASSERT_TRUE(waitUntil([&] { return !titleMarksChanges(*window); })) << "the title shows it saved";
            EXPECT_TRUE(window->windowTitle().contains(QFileInfo(project).fileName()));
            EXPECT_GT(QFileInfo(project).size(), 0);
        });

        road.step(QStringLiteral("redo the cut, unsaved"), [&] {
            // Relies on the undone cut staying available for redo after the save. The file holds
            // one ball and the document now two halves, which gives the next step its unsaved
            // work.
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Edit"), QStringLiteral("Redo")}));
            ASSERT_TRUE(waitUntil([] {
                return doc()->getModelCnt() == 2 && !Singleton<TaskMgr>::instance()->isBusy();
            })) << "the two halves again";
            EXPECT_TRUE(titleMarksChanges(*window));
        });

        road.step(QStringLiteral("open a damaged project over the unsaved work"), [&] {
            // The project as a broken copy or an interrupted transfer leaves it: its first half.
            const QString damaged = files.filePath(QStringLiteral("damaged.vxp"));
            QFile whole(project);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
            QFile part(damaged);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
            part.write(whole.read(whole.size() / 2));
            // Closing writes out buffered bytes, so the program finds the whole first half on
            // disk.
            part.close();
            const QString title = window->windowTitle();

            ModalAnswer dialog(ModalAnswer::pasteFileName(damaged));
            // No lets the load go on without saving, so from here the two halves exist only in
            // memory and the failed load must not clear them.
            ModalAnswer saveFirst(pressOn(text(572), QMessageBox::No));
            ModalAnswer failed(pressOn(text(537), QMessageBox::Ok, &road, QStringLiteral("box")));
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("File"), QStringLiteral("Load File...")}));
            EXPECT_TRUE(dialog.answered());
            EXPECT_TRUE(saveFirst.answered()) << "the unsaved work was offered to be saved";
            ASSERT_TRUE(waitUntil([&] { return failed.answered(); })) << "a box says the file could not be opened";
            EXPECT_TRUE(failed.text().contains(QStringLiteral("damaged.vxp"))) << failed.text().toStdString();
            ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }));
            // Lets events still queued after the task take effect, so a late change to the
            // document would show in the checks below.
            QCoreApplication::processEvents();
            EXPECT_EQ(doc()->getModelCnt(), 2) << "the halves are still there";
            const std::vector<double> heights = modelHeights();
            EXPECT_NEAR(heights.front(), kRadius, 0.2);
            EXPECT_NEAR(heights.back(), kRadius, 0.2);
            EXPECT_TRUE(doc()->hasUnsavedChanges());
            EXPECT_EQ(window->windowTitle(), title) << "still the saved project, still marked changed";
        });

        road.step(QStringLiteral("quit without saving"), [&] {
            ModalAnswer saveFirst(pressOn(text(572), QMessageBox::No));
            ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("File"), QStringLiteral("Quit")}));
            EXPECT_TRUE(saveFirst.answered()) << "the unsaved work was offered to be saved";
            EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "the window closed";
        });
    } catch (const RoadStopped&) {
    }
    // A road stopped early leaves unsaved work behind.
    ModalAnswer saveFirst(pressOn(text(572), QMessageBox::No));
    // Reached after the last step as well as after a stopped road. The answer above must be set up
    // before this call, which may bring the box about unsaved work.
    quit(window);
}
