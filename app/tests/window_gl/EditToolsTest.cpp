// The edit tool bar and its pop-ups in the real main window, driven with keys and clicks
// against the real document.
#include "WindowTestApp.h"
#include "../FieldNotes.h"
#include "ViewDriving.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/tasks/TaskBase.h"
#include "back/tasks/TaskGenSupport.h"
#include "back/UiStateMgr.h"
#include "overlay/CutDlg.h"
#include "overlay/EditMenu.h"
#include "overlay/GlayerWgt.h"
#include "overlay/ExtruderDlg.h"
#include "overlay/MoveDlg.h"
#include "overlay/OverlayMenu.h"
#include "overlay/RotateDlg.h"
#include "overlay/ScaleDlg.h"
#include "overlay/ViewDlg.h"
#include "settings/ConfigMgr.h"
#include "slice/SliceDlg.h"
#include "view/GraphicsView.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgExpandBtn.h"
#include "widgets/ImgPushBtn.h"
#include "window/MainMenuTable.h"
#include "window/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QMenu>
#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QStackedLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

enum Tool
{
    kView,
    kMove,
    kRotate,
    kScale,
    kCut,
    kExtruder
};

// Holds the task thread until released; it may claim the document.
class Hold : public TaskBase
{
public:
    explicit Hold(bool document) : m_document(document) {}
    bool usesDocument() const override { return m_document; }
    QString description() const override { return QStringLiteral("hold"); }
    void run() override { m_release.acquire(); }
    void release() { m_release.release(); }

private:
    bool m_document;
    QSemaphore m_release;
};

QVector3D pickedSize()
{
    float x = 0, y = 0, z = 0;
    EXPECT_GT(facade()->getPickedModelSize(x, y, z), 0);
    return {x, y, z};
}

QVector3D pickedPos()
{
    float x = 0, y = 0, z = 0;
    EXPECT_GT(facade()->getPickedModelPos(x, y, z), 0);
    return {x, y, z};
}

bool boxShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); });
}

// Types into a field as the user does and ends with Return.
void type(QAbstractSpinBox* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

class EditToolsTest : public ::testing::Test
{
protected:
    EditToolsTest() { windowApp(); }

    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        closeFirstRunGuide(*window);
        bar = window->overlay()->findChild<EditMenu*>();
        ASSERT_TRUE(bar);
        const auto found = bar->findChildren<ImgExpandBtn*>();
        ASSERT_EQ(found.size(), 6);
        std::copy(found.begin(), found.end(), tools.begin());
    }

    void TearDown() override
    {
        // The task thread shares the view's context: it ends before the window goes.
        tasks()->exit(-1);
        window.reset();
    }

    // A key as the user types it while the window is active. A shortcut presses its tool at
    // once and lets it go, clicking it, a moment later; true when a tool took the key.
    bool key(Qt::Key k)
    {
        QApplication::setActiveWindow(window.get());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window.get(), k);
        const auto pressed = [this] {
            return std::any_of(tools.begin(), tools.end(), [](ImgExpandBtn* b) { return b->isDown(); });
        };
        if (!pressed())
            return false;
        EXPECT_TRUE(waitUntil([&] { return !pressed(); }));
        return true;
    }

    // A tool's button clicked as the shortcut does.
    void press(Tool t)
    {
        tools[t]->click();
        QCoreApplication::processEvents();
    }

    void load(const QString& path, int models)
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
        ASSERT_TRUE(waitUntil([&] { return facade()->getModelCnt() == models && !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
    }

    // A 20 mm cube, picked, with an empty history.
    void loadCube()
    {
        load(writeBoxFile(m_dir.filePath(QStringLiteral("cube.stl"))), 1);
        facade()->pickAll();
        facade()->clearUndoStack();
        QCoreApplication::processEvents();
    }

    // A box of 10 by 20 by 5 mm lying on the plate, picked, with an empty history.
    void loadBox()
    {
        load(writeCuboidFile(m_dir.filePath(QStringLiteral("box.stl")), 10, 20, 5), 1);
        facade()->pickAll();
        facade()->clearUndoStack();
        QCoreApplication::processEvents();
    }

    // Undo (or redo) by its key, as the user does.
    void undoKey(bool redo = false)
    {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), redo ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

    // The cube lifted from the plate and given supports, picked.
    void loadSupportedCube()
    {
        loadCube();
        facade()->movePickedModel(0.0f, 0.0f, 15.0f); // hanging in the air: it needs supports
        uiState()->setUiMode(2, window.get());
        facade()->pickAll();
        QCoreApplication::processEvents();
        graph::ModelPtrs models;
        facade()->getModelList(models);
        TaskGenSupport generate;
        generate.setArgs(models, Singleton<ConfigMgr>::instance()->m_support);
        // The panel tells when a support run has finished.
        ModalAnswer finished(ModalAnswer::press(QMessageBox::Ok));
        ASSERT_TRUE(tasks()->doTask(&generate));
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.text(), text(590));
        {
            // Back in model editing the window offers to save the new supports.
            ModalAnswer notNow(ModalAnswer::press(QMessageBox::No));
            uiState()->setUiMode(0, window.get());
            EXPECT_EQ(notNow.text(), text(573));
        }
        QCoreApplication::processEvents();
        facade()->pickAll();
        QCoreApplication::processEvents();
        ASSERT_GT(facade()->getPickedModelSupportCnt(), 0);
    }

    void loadContour()
    {
        load(QStringLiteral(CW_SLC_SAMPLE), 1);
        facade()->pickAll();
        QCoreApplication::processEvents();
        ASSERT_EQ(facade()->getPickedSlcCnt(), 1);
    }

    // A square without height: a mesh with no extent in Z.
    QString flatSquare()
    {
        QFile f(m_dir.filePath(QStringLiteral("flat.stl")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("solid flat\n"
                " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 20 0 0\n   vertex 20 20 0\n"
                "  endloop\n endfacet\n"
                " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 20 20 0\n   vertex 0 20 0\n"
                "  endloop\n endfacet\n"
                "endsolid flat\n");
        return f.fileName();
    }

    // Print as the user does, with the dialog's settings, into `out`; the preview follows.
    void sliceIntoThePreview(const QString& out)
    {
        Singleton<ConfigMgr>::instance()->expertMode = false;
        Singleton<ConfigMgr>::instance()->m_slice.previewAfterSlice = true;
        ModalAnswer settings([](QWidget* w) {
            auto* slice = qobject_cast<SliceDlg*>(w);
            if (slice)
                QTest::mouseClick(&slice->okBtn(), Qt::LeftButton);
            return slice != nullptr;
        });
        ModalAnswer name(ModalAnswer::pasteFileName(out));
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(settings.answered());
        EXPECT_TRUE(name.answered());
        ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
    }

    void clickBack()
    {
        auto* back = window->overlay()->button(OverlayMenu::Back);
        ASSERT_TRUE(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCoreApplication::processEvents();
        ASSERT_EQ(uiState()->uiMode(), 0);
    }

    template <class Dlg>
    Dlg* dlg() const
    {
        return bar->findChild<Dlg*>();
    }
    template <class Dlg>
    QList<ClampSpin*> fields() const
    {
        return dlg<Dlg>()->template findChildren<ClampSpin*>();
    }
    // The first field of the pop-up of `tool`, opened.
    template <class Dlg>
    ClampSpin* firstFieldOpened(Tool tool)
    {
        press(tool);
        if (!tools[tool]->isExpanded())
            press(tool);
        return fields<Dlg>()[0];
    }
    // Whether the pop-up shows its content rather than the hint.
    template <class Dlg>
    bool showsContent() const
    {
        auto* pages = dlg<Dlg>()->template findChild<QStackedLayout*>();
        return pages->currentIndex() == 1;
    }
    static QPushButton* button(QWidget* in, const QString& label)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == label)
                return b;
        ADD_FAILURE() << "no button " << label.toStdString();
        return nullptr;
    }
    static QPushButton* button(QWidget* in, int textId) { return button(in, text(textId)); }
    // The widget in the pop-up column, or none.
    QWidget* shownDlg() const
    {
        QLayout* column = bar->layout()->itemAt(1)->layout();
        for (int i = 0; i < column->count(); ++i)
            if (QWidget* w = column->itemAt(i)->widget())
                return w;
        return nullptr;
    }

    std::unique_ptr<MainWindow> window;
    EditMenu* bar = nullptr;
    std::array<ImgExpandBtn*, 6> tools = {};
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(EditToolsTest, ToolsFollowTheModelsAndTheSupports)
{
    EXPECT_TRUE(tools[kView]->isChecked());
    for (Tool t : {kMove, kRotate, kScale, kCut, kExtruder})
        EXPECT_FALSE(tools[t]->isEnabled()) << t;
    EXPECT_TRUE(tools[kView]->isEnabled());

    loadSupportedCube();
    struct Row
    {
        Tool current;
        bool fallsBack;
    };
    for (const Row& r : {Row{kRotate, true}, Row{kScale, true}, Row{kCut, true}, Row{kMove, false}}) {
        // Chosen while nothing was picked, then the supported model is picked.
        facade()->clearPickedModel();
        QCoreApplication::processEvents();
        press(r.current);
        ASSERT_TRUE(tools[r.current]->isChecked());
        facade()->pickAll();
        QCoreApplication::processEvents();
        EXPECT_EQ(tools[kView]->isChecked(), r.fallsBack) << r.current;
        EXPECT_EQ(uiState()->modelEditMode(), r.fallsBack ? 5 : 0) << r.current;
        EXPECT_TRUE(tools[kMove]->isEnabled());
        for (Tool t : {kRotate, kScale, kCut})
            EXPECT_FALSE(tools[t]->isEnabled()) << t;
    }
}

TEST_F(EditToolsTest, ContourModelCannotBeCut)
{
    loadCube();
    press(kCut);
    EXPECT_EQ(uiState()->modelEditMode(), 3);
    EXPECT_TRUE(tools[kCut]->toolTip().isEmpty());
    facade()->newProj();
    loadContour();
    EXPECT_TRUE(tools[kView]->isChecked());
    EXPECT_FALSE(tools[kCut]->isEnabled());
    EXPECT_EQ(tools[kCut]->toolTip(), text(738));
    EXPECT_TRUE(tools[kRotate]->isEnabled());
}

TEST_F(EditToolsTest, ExtruderToolOnlyWithTwoExtruders)
{
    loadCube();
    EXPECT_TRUE(tools[kExtruder]->isHidden());
    DatMachine duo = uiState()->machine();
    duo.dualExtruder = true;
    uiState()->setMachineForTest(duo, nullptr);
    EXPECT_FALSE(tools[kExtruder]->isHidden());
    const QRect withExtruder = bar->getBtnsRect();
    press(kExtruder);
    EXPECT_EQ(uiState()->modelEditMode(), 4);

    duo.dualExtruder = false;
    uiState()->setMachineForTest(duo, nullptr);
    EXPECT_TRUE(tools[kExtruder]->isHidden());
    EXPECT_TRUE(tools[kView]->isChecked());
    EXPECT_EQ(uiState()->modelEditMode(), 5);
    EXPECT_LT(bar->getBtnsRect().height(), withExtruder.height());
    EXPECT_TRUE(bar->getBtnsRect().contains(tools[kCut]->geometry().translated(bar->pos())));
}

TEST_F(EditToolsTest, LeavingModelEditingKeepsTheToolForTheReturn)
{
    loadCube();
    press(kRotate);
    uiState()->setUiMode(1, window.get());
    EXPECT_EQ(uiState()->modelEditMode(), 5);
    EXPECT_TRUE(tools[kRotate]->isChecked());
    uiState()->setUiMode(0, window.get());
    EXPECT_EQ(uiState()->modelEditMode(), 1);
    // Edit mode set elsewhere checks its tool.
    uiState()->setModelEditMode(2, nullptr);
    EXPECT_TRUE(tools[kScale]->isChecked());
}

TEST_F(EditToolsTest, KeysSelectOpenAndCloseThePopUps)
{
    loadCube();
    window->view()->setFocus();
    EXPECT_TRUE(key(Qt::Key_M));
    EXPECT_TRUE(tools[kMove]->isChecked());
    EXPECT_EQ(uiState()->modelEditMode(), 0);
    EXPECT_FALSE(shownDlg());
    EXPECT_TRUE(key(Qt::Key_M));
    ASSERT_EQ(shownDlg(), dlg<MoveDlg>());
    EXPECT_TRUE(dlg<MoveDlg>()->isVisible());
    EXPECT_TRUE(tools[kMove]->isExpanded());

    // While a field takes the keys, letters are text, not tools.
    ClampSpin* x = fields<MoveDlg>()[0];
    x->setFocus();
    x->selectAll();
    EXPECT_FALSE(key(Qt::Key_R));
    EXPECT_TRUE(tools[kMove]->isChecked());
    // A press on the view gives the keys back to the tools; the letter left in the field is
    // noted beside it as the field is left, and the next key is a tool's at once.
    viewdriving::click(*window, QPoint(window->view()->width() - 20, 20));
    const QString noted = notedRefusal(x);
    EXPECT_TRUE(noted.contains(QLatin1String("\"r\""), Qt::CaseInsensitive)) << noted.toStdString();
    EXPECT_FALSE(boxShown());
    EXPECT_TRUE(key(Qt::Key_R));
    EXPECT_TRUE(tools[kRotate]->isChecked());
    EXPECT_EQ(shownDlg(), dlg<RotateDlg>()) << "a click on another tool moves the open pop-up there";
    EXPECT_FALSE(dlg<MoveDlg>()->isVisible());

    QTest::mouseClick(tools[kScale], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(shownDlg(), dlg<ScaleDlg>());
    EXPECT_FALSE(dlg<RotateDlg>()->isVisible());

    dlg<ScaleDlg>()->findChild<ImgPushBtn*>()->click();
    EXPECT_FALSE(shownDlg());
    EXPECT_EQ(bar->layout()->itemAt(1)->layout()->count(), 0);
    EXPECT_FALSE(tools[kScale]->isExpanded());
    EXPECT_TRUE(tools[kScale]->isChecked());
}

TEST_F(EditToolsTest, EachPopUpStandsAtItsToolsHeight)
{
    loadCube();
    DatMachine duo = uiState()->machine();
    duo.dualExtruder = true;
    uiState()->setMachineForTest(duo, nullptr);
    int lastTop = -1;
    for (Tool t : {kView, kMove, kRotate, kScale, kCut, kExtruder}) {
        press(t);
        if (!tools[t]->isExpanded())
            press(t);
        QWidget* shown = shownDlg();
        ASSERT_TRUE(shown) << t;
        bar->layout()->activate();
        const QRect popUp = shown->geometry();
        const QRect tool = tools[t]->geometry();
        EXPECT_TRUE(popUp.top() <= tool.bottom() && tool.top() <= popUp.bottom()) << t;
        EXPECT_GE(popUp.top(), lastTop) << t;
        lastTop = popUp.top();
    }
}

TEST_F(EditToolsTest, MoveFieldsMoveByTheDifferenceAsOneStep)
{
    loadCube();
    const QVector3D start = pickedPos();
    QList<ClampSpin*> xyz = fields<MoveDlg>();
    ASSERT_EQ(xyz.size(), 3);
    EXPECT_NEAR(xyz[0]->value(), start.x(), 0.01);
    EXPECT_TRUE(showsContent<MoveDlg>());

    type(xyz[0], QString::number(start.x() + 6.0, 'f', 2));
    EXPECT_NEAR(pickedPos().x(), start.x() + 6.0f, 0.01);
    EXPECT_NEAR(pickedPos().y(), start.y(), 1e-4);
    EXPECT_NEAR(xyz[0]->value(), start.x() + 6.0, 0.005);
    facade()->undoEdit();
    EXPECT_FALSE(facade()->canUndoEdit()) << "one step";
    EXPECT_NEAR(xyz[0]->value(), start.x(), 0.01) << "undo rewrites the fields";

    facade()->clearUndoStack();
    // The number shown: the suffix stays in the field as the number is typed over.
    type(xyz[1], xyz[1]->cleanText());
    EXPECT_FALSE(facade()->canUndoEdit()) << "the shown value again moves nothing";

    // Dragged in the view with the move tool: the model follows and the fields follow it.
    press(kMove);
    const QPoint on = viewdriving::modelOnScreen(*window, viewdriving::frame(*window));
    viewdriving::drag(*window, on, on + QPoint(60, 0), Qt::LeftButton);
    const QVector3D dragged = pickedPos();
    EXPECT_GT((dragged - start).length(), 1.0f);
    EXPECT_NEAR(xyz[0]->value(), dragged.x(), 0.01);
    EXPECT_NEAR(xyz[1]->value(), dragged.y(), 0.01);
    EXPECT_TRUE(xyz[2]->isEnabled());
}

TEST_F(EditToolsTest, MoveFieldsShowWhereTheLoadedModelWasPutOnThePlate)
{
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(
        writeBoxFile(m_dir.filePath(QStringLiteral("raised.stl")), 20.0, 15.0)));
    ASSERT_TRUE(waitUntil([&] { return onPlate.answered() && facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(facade()->getPickedModelCnt(), 1) << "the loaded model is picked";
    const QVector3D placed = pickedPos();
    ASSERT_NEAR(placed.z(), 0.0f, 0.01f) << "put on the plate";
    QList<ClampSpin*> xyz = fields<MoveDlg>();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(xyz[axis]->value(), placed[axis], 0.01) << axis;
    // What the user reads plus six is six further.
    type(xyz[0], QString::number(xyz[0]->value() + 6.0, 'f', 2));
    EXPECT_NEAR(pickedPos().x(), placed.x() + 6.0f, 0.01);
}

TEST_F(EditToolsTest, MoveHeightIsClosedForSupportedModels)
{
    loadSupportedCube();
    EXPECT_FALSE(fields<MoveDlg>()[2]->isEnabled());
    EXPECT_TRUE(fields<MoveDlg>()[0]->isEnabled());
    // The selection vanishes while the pop-up is open: the hint comes back.
    facade()->clearPickedModel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(showsContent<MoveDlg>());
    EXPECT_TRUE(fields<MoveDlg>()[2]->isEnabled());
}

TEST_F(EditToolsTest, RotateFieldsTurnByWhatIsNew)
{
    loadCube();
    QList<ClampSpin*> xyz = fields<RotateDlg>();
    const auto ySizeAfter = [] { return pickedSize().y(); };
    const double deg = M_PI / 180;
    type(xyz[0], "30");
    EXPECT_NEAR(ySizeAfter(), 20 * (std::cos(30 * deg) + std::sin(30 * deg)), 0.05);
    type(xyz[0], "45");
    EXPECT_NEAR(ySizeAfter(), 20 * std::sqrt(2.0), 0.05);
    facade()->clearUndoStack();
    type(xyz[0], "45");
    EXPECT_FALSE(facade()->canUndoEdit());
    EXPECT_EQ(xyz[0]->value(), 45.0);

    // A quarter turn by button leaves the field; a turn from elsewhere zeroes it.
    button(dlg<RotateDlg>(), "+90" + text(2))->click();
    EXPECT_EQ(xyz[0]->value(), 45.0);
    facade()->resetPickedModelRotation();
    EXPECT_EQ(xyz[0]->value(), 0.0);
    EXPECT_NEAR(ySizeAfter(), 20, 0.05);
}

TEST_F(EditToolsTest, ContourModelsTurnByHalfTurnsAboutXAndY)
{
    loadCube();
    auto* surface = dlg<RotateDlg>()->findChild<QCheckBox*>();
    surface->setChecked(true);
    EXPECT_EQ(uiState()->modelRotateMode(), 1);
    facade()->newProj();
    loadContour();
    EXPECT_FALSE(surface->isChecked());
    EXPECT_FALSE(surface->isEnabled());
    EXPECT_EQ(uiState()->modelRotateMode(), 0);
    QList<ClampSpin*> xyz = fields<RotateDlg>();
    EXPECT_FALSE(xyz[0]->isEnabled());
    EXPECT_FALSE(xyz[1]->isEnabled());
    EXPECT_TRUE(xyz[2]->isEnabled());
    QStringList labels;
    for (QPushButton* b : dlg<RotateDlg>()->findChildren<QPushButton*>())
        labels << b->text();
    const QString d = text(2);
    EXPECT_EQ(labels.count("+180" + d), 2) << labels.join('|').toStdString();
    EXPECT_EQ(labels.count("-180" + d), 2);
    EXPECT_EQ(labels.count("+90" + d), 1);
}

TEST_F(EditToolsTest, ScaleByPercentSizeAndUnits)
{
    loadCube();
    ScaleDlg* scale = dlg<ScaleDlg>();
    QList<ClampSpin*> f = fields<ScaleDlg>(); // size and percent of X, Y, Z
    ASSERT_EQ(f.size(), 6);
    const auto sizes = [&] { return QVector3D(f[0]->value(), f[2]->value(), f[4]->value()); };
    type(f[1], "200");
    EXPECT_NEAR((pickedSize() - QVector3D(40, 40, 40)).length(), 0, 0.01);
    EXPECT_NEAR((sizes() - QVector3D(40, 40, 40)).length(), 0, 0.02);
    for (int i : {1, 3, 5})
        EXPECT_EQ(f[i]->value(), 200.0) << i;
    type(f[3], "100");
    EXPECT_NEAR((pickedSize() - QVector3D(20, 20, 20)).length(), 0, 0.01);

    scale->findChild<QCheckBox*>()->setChecked(false);
    type(f[0], "30");
    EXPECT_NEAR((pickedSize() - QVector3D(30, 20, 20)).length(), 0, 0.01);
    EXPECT_NEAR(f[1]->value(), 150, 0.01);
    EXPECT_EQ(f[3]->value(), 100.0);

    facade()->resetPickedModelSize();
    QPushButton* units = button(scale, 104);
    units->click();
    EXPECT_NEAR(pickedSize().x(), 20 * 25.4f, 0.1);
    EXPECT_EQ(units->text(), text(105));
    EXPECT_NEAR(f[1]->value(), 2540.0, 0.01) << "the percentage follows the size";
    units->click();
    EXPECT_NEAR(pickedSize().x(), 20, 0.01);
    EXPECT_EQ(units->text(), text(104));

    button(scale, 106)->click();
    const DatMachine& m = uiState()->machine();
    const QVector3D fitted = pickedSize();
    EXPECT_GT(fitted.x(), 100);
    EXPECT_TRUE(fitted.x() <= m.frameSizeX + 0.01f && fitted.y() <= m.frameSizeY + 0.01f && fitted.z() <= m.frameSizeZ + 0.01f);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(f[2 * axis]->value(), fitted[axis], 0.01) << axis;
        EXPECT_NEAR(f[2 * axis + 1]->value(), fitted[axis] / 20 * 100, 0.01) << "counted from 20 mm, " << axis;
    }
}

// After every change of size, undo and redo included, each field shows what the model holds:
// the size, and the percentage of the size the cube had when it was picked. A percentage
// typed then counts from there.
TEST_F(EditToolsTest, ScaleFieldsShowTheModelAfterUndoAndRedo)
{
    loadCube();
    ScaleDlg* scale = dlg<ScaleDlg>();
    QList<ClampSpin*> f = fields<ScaleDlg>(); // size and percent of X, Y, Z
    ASSERT_EQ(f.size(), 6);
    const auto showsTheModel = [&](const char* after) {
        SCOPED_TRACE(after);
        const QVector3D real = pickedSize();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(f[2 * axis]->value(), real[axis], 0.005) << "size " << axis;
            EXPECT_NEAR(f[2 * axis + 1]->value(), real[axis] / 20 * 100, 0.005) << "percent " << axis;
        }
        return real;
    };
    type(f[0], "9999");
    const QVector3D typed = showsTheModel("typed 9999 mm");
    EXPECT_NEAR(typed.x(), 9999, 0.01);
    button(scale, 106)->click();
    const QVector3D maximal = showsTheModel("Maximum");
    EXPECT_LT(maximal.x(), 1000);
    facade()->undoEdit();
    EXPECT_NEAR((showsTheModel("undo of Maximum") - typed).length(), 0, 0.01);
    facade()->redoEdit();
    EXPECT_NEAR((showsTheModel("redo of Maximum") - maximal).length(), 0, 0.01);
    facade()->undoEdit();
    facade()->undoEdit();
    EXPECT_NEAR((showsTheModel("undo of both") - QVector3D(20, 20, 20)).length(), 0, 0.01);
    facade()->redoEdit();
    showsTheModel("redo of the typed size");

    // One axis alone, then the reset button, each undone.
    scale->findChild<QCheckBox*>()->setChecked(false);
    type(f[5], "50");
    showsTheModel("Z alone");
    button(scale, 101)->click();
    EXPECT_NEAR((showsTheModel("reset") - QVector3D(20, 20, 20)).length(), 0, 0.01);
    facade()->undoEdit();
    showsTheModel("undo of the reset");
    facade()->undoEdit();
    EXPECT_NEAR((showsTheModel("undo of Z alone") - typed).length(), 0, 0.01);
    scale->findChild<QCheckBox*>()->setChecked(true);

    type(f[3], "100");
    EXPECT_NEAR((showsTheModel("100 % typed after undo") - QVector3D(20, 20, 20)).length(), 0, 0.01);
}

// A turn, a mirror or a reset counts from the box it leaves: every percentage then
// reads 100, and typing what a field shows keeps the model as it is. Undo brings back the
// percentages of the state before, counted from where they were; redo those of the new box.
TEST_F(EditToolsTest, ScalePercentagesCountFromTheBoxOfEachTurn)
{
    loadBox();
    ScaleDlg* scale = dlg<ScaleDlg>();
    QList<ClampSpin*> f = fields<ScaleDlg>(); // size and percent of X, Y, Z
    ASSERT_EQ(f.size(), 6);
    const auto near = [](const QVector3D& a, const QVector3D& b) { return (a - b).length() < 0.01f; };
    const auto shows = [&](const QVector3D& percent) {
        const QVector3D real = pickedSize();
        const QVector3D sizes(f[0]->value(), f[2]->value(), f[4]->value());
        const QVector3D percents(f[1]->value(), f[3]->value(), f[5]->value());
        EXPECT_TRUE(near(sizes, real)) << "sizes shown " << sizes.x() << ' ' << sizes.y() << ' ' << sizes.z();
        EXPECT_TRUE(near(percents, percent))
            << "percentages shown " << percents.x() << ' ' << percents.y() << ' ' << percents.z();
        return real;
    };
    // Each field typed again as it reads, and 100 % typed: nothing changes.
    const auto typingWhatIsShownKeeps = [&](const QVector3D& size) {
        for (ClampSpin* field : f)
            type(field, field->text().remove(field->suffix()));
        type(f[1], "100");
        EXPECT_TRUE(near(pickedSize(), size)) << "now " << pickedSize().x() << ' ' << pickedSize().y();
    };
    const QVector3D doubled(20, 40, 10);
    const QVector3D whole(100, 100, 100);
    const struct
    {
        const char* name;
        std::function<void()> act;
        QVector3D size;
    } rows[] = {
        {"turn about Z", [&] { type(fields<RotateDlg>()[2], "90"); }, {40, 20, 10}},
        {"turn about X", [&] { type(fields<RotateDlg>()[0], "90"); }, {20, 10, 40}},
        {"mirror", [&] { window->action(Entry::MirrorX)->trigger(); }, doubled},
        {"reset of the turn", [&] { button(dlg<RotateDlg>(), 101)->click(); }, doubled},
        {"reset of the size", [&] { button(scale, 101)->click(); }, {10, 20, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        type(f[1], "200");
        ASSERT_TRUE(near(shows({200, 200, 200}), doubled));
        r.act();
        const QVector3D changed = shows(whole);
        EXPECT_TRUE(near(changed, r.size));
        typingWhatIsShownKeeps(changed);
        undoKey();
        EXPECT_TRUE(near(shows({200, 200, 200}), doubled)) << "undone";
        undoKey(true);
        EXPECT_TRUE(near(shows(whole), changed)) << "redone";
        typingWhatIsShownKeeps(changed);
        type(f[3], "50");
        EXPECT_TRUE(near(shows({50, 50, 50}), changed * 0.5f)) << "counted from the new box";
        undoKey();
        undoKey();
        undoKey();
        EXPECT_TRUE(near(shows(whole), QVector3D(10, 20, 5))) << "back where it was picked";
    }
}

// The units button offers what undoes the models' state: undo and redo bring its offer back
// with the models, and a conversion each model holds stays with it whoever is picked besides.
TEST_F(EditToolsTest, ScaleUnitsButtonFollowsUndoRedoAndTheSelection)
{
    loadBox();
    ScaleDlg* scale = dlg<ScaleDlg>();
    QPushButton* units = button(scale, 104);
    ASSERT_TRUE(units);
    const auto offers = [&](int textId, float x) {
        EXPECT_EQ(units->text(), text(textId));
        EXPECT_NEAR(pickedSize().x(), x, x * 1e-4);
    };
    const float inMm = 10 * 25.4f;
    units->click();
    offers(105, inMm);
    undoKey();
    offers(104, 10);
    units->click();
    offers(105, inMm);
    undoKey();
    undoKey(true);
    offers(105, inMm);
    units->click();
    offers(104, 10);
    undoKey();
    offers(105, inMm);
    // A reset of the size takes the conversion back with it.
    button(scale, 101)->click();
    offers(104, 10);
    undoKey();
    offers(105, inMm);

    // A model loaded now is picked alone; it holds no conversion.
    load(writeCuboidFile(m_dir.filePath(QStringLiteral("second.stl")), 10, 20, 5), 2);
    facade()->clearUndoStack();
    offers(104, 10);
    units->click();
    offers(105, inMm);
    facade()->pickAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(units->text(), text(105)) << "each picked model holds one";
    units->click();
    EXPECT_EQ(units->text(), text(104));
    EXPECT_NEAR(pickedSize().z(), 5, 0.01);
    undoKey();
    EXPECT_EQ(units->text(), text(105));
    EXPECT_NEAR(pickedSize().z(), 5 * 25.4f, 0.01);
    undoKey();
    EXPECT_EQ(units->text(), text(104)) << "the second model's conversion is undone, the first one's stays";
    units->click();
    EXPECT_EQ(units->text(), text(105));
    EXPECT_NEAR(pickedSize().z(), 5 * 25.4f * 25.4f, 0.1) << "both converted once more";
}

// The move fields show where the model is after undo and redo.
TEST_F(EditToolsTest, MoveFieldsShowTheModelAfterUndoAndRedo)
{
    loadCube();
    QList<ClampSpin*> f = fields<MoveDlg>();
    ASSERT_EQ(f.size(), 3);
    const auto showsTheModel = [&](const char* after) {
        SCOPED_TRACE(after);
        const QVector3D real = pickedPos();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(f[axis]->value(), real[axis], 0.005) << axis;
        return real;
    };
    const QVector3D start = showsTheModel("loaded");
    type(f[0], QString::number(start.x() + 12.5, 'f', 2));
    const QVector3D moved = showsTheModel("moved");
    EXPECT_NEAR(moved.x() - start.x(), 12.5, 0.01);
    facade()->undoEdit();
    EXPECT_NEAR((showsTheModel("undo") - start).length(), 0, 0.01);
    facade()->redoEdit();
    EXPECT_NEAR((showsTheModel("redo") - moved).length(), 0, 0.01);
}

// Enter applies the typed value once and keeps it, whatever happened before: the reset
// button clicked, then another file. The click makes the reset button the default button,
// and inside the overlay the focus can move on without telling it, so it may still be the
// default while a field is edited.
TEST_F(EditToolsTest, EnterInAScaleFieldKeepsTheValueAfterAResetAndAnotherFile)
{
    loadCube();
    QApplication::setActiveWindow(window.get());
    ScaleDlg* scale = dlg<ScaleDlg>();
    // The first click chooses the tool, the second opens its pop-up.
    for (int click = 0; click < 2 && shownDlg() != scale; ++click)
        QTest::mouseClick(tools[kScale], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(shownDlg(), scale);
    QPushButton* reset = button(scale, 101);
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(reset->isDefault());
    load(writeBoxFile(m_dir.filePath(QStringLiteral("other.stl"))), 2);
    ASSERT_TRUE(showsContent<ScaleDlg>()) << "the new model is picked";
    facade()->clearUndoStack();
    const QVector3D before = pickedSize();
    QList<ClampSpin*> f = fields<ScaleDlg>(); // size and percent of X, Y, Z
    ASSERT_EQ(f.size(), 6);
    auto* percent = f[1]->findChild<QLineEdit*>();
    QTest::mouseClick(percent, Qt::LeftButton);
    reset->setDefault(true); // as the click left it where the focus moved on unseen
    QTest::keyClick(percent, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(percent, QStringLiteral("200"));
    QTest::keyClick(percent, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_NEAR((pickedSize() - 2 * before).length(), 0, 0.01);
    EXPECT_EQ(f[1]->value(), 200.0);
    facade()->undoEdit();
    EXPECT_FALSE(facade()->canUndoEdit()) << "applied once, as one step";
    EXPECT_NEAR((pickedSize() - before).length(), 0, 0.01);
}

// A percentage or size that would take an axis beyond what its fields show is refused, naming
// the range the typed field takes then; the models keep their size and the fields show it.
TEST_F(EditToolsTest, ScaleBeyondWhatTheFieldsShowIsToldNotFitted)
{
    loadCube();
    ScaleDlg* scale = dlg<ScaleDlg>();
    QList<ClampSpin*> f = fields<ScaleDlg>(); // size and percent of X, Y, Z
    ASSERT_EQ(f.size(), 6);
    const struct {
        bool uniform;
        int field;
        const char* typed;
        const char* bottom; // the range the message names, as the field writes it
        const char* top;
    } rows[] = {
        // 20 mm at 100 %: 9999 mm, the size fields' top, is 49995 %.
        {true, 1, "99999", "0.05%", "49995.00%"},
        {false, 5, "99999", "0.05%", "49995.00%"},
        // 0.01 mm, the size fields' bottom, is 0.05 %.
        {true, 3, "0.01", "0.05%", "49995.00%"},
        // Within every field: taken as typed.
        {true, 0, "30", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in field " + std::to_string(r.field));
        facade()->resetPickedModelSize();
        scale->findChild<QCheckBox*>()->setChecked(r.uniform);
        type(f[r.field], QLatin1String(r.typed));
        QCoreApplication::processEvents();
        EXPECT_FALSE(boxShown());
        const QString noted = notedRefusal(f[r.field]);
        const QVector3D real = pickedSize();
        if (!r.top) {
            EXPECT_EQ(noted, QString());
            EXPECT_NEAR(real.x(), 30, 1e-4);
            continue;
        }
        EXPECT_TRUE(noted.contains(QLatin1String(r.bottom)) && noted.contains(QLatin1String(r.top)))
            << "fitted without a word: " << noted.toStdString();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(real[axis], 20, 1e-4) << "the models keep their size, " << axis;
            EXPECT_NEAR(f[2 * axis]->value(), 20, 0.005) << "the size shown, " << axis;
            EXPECT_NEAR(f[2 * axis + 1]->value(), 100, 0.005) << axis;
        }
    }
    scale->findChild<QCheckBox*>()->setChecked(true);
}

TEST_F(EditToolsTest, FlatMeshKeepsItsZeroAxis)
{
    // The open mesh is kept as it is; it goes on the plate.
    const auto answer = [](QWidget* w, auto pick) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* b = box ? pick(box) : nullptr;
        if (b)
            b->click();
        return b != nullptr;
    };
    ModalAnswer ignore([&](QWidget* w) {
        return answer(w, [](QMessageBox* box) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == text(142))
                    return b;
            return nullptr;
        });
    });
    ModalAnswer onPlate(
        [&](QWidget* w) { return answer(w, [](QMessageBox* box) { return box->button(QMessageBox::Yes); }); });
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(flatSquare()));
    ASSERT_TRUE(waitUntil([] { return facade()->getModelCnt() == 1 && !tasks()->isBusy(); }));
    ASSERT_TRUE(waitUntil([&] { return ignore.answered(); }));
    facade()->pickAll();
    facade()->clearUndoStack();
    QCoreApplication::processEvents();
    ASSERT_LT(pickedSize().z(), 0.001f);
    QList<ClampSpin*> f = fields<ScaleDlg>();
    type(f[4], "5");
    EXPECT_FALSE(facade()->canUndoEdit());
    EXPECT_NEAR(pickedSize().x(), 20, 0.01);
    for (int i : {1, 3, 5})
        EXPECT_EQ(f[i]->value(), 100.0) << i;
    EXPECT_EQ(f[4]->value(), f[4]->minimum()) << "the field shows the model again";
    type(f[1], "50");
    EXPECT_NEAR(pickedSize().x(), 10, 0.01) << "the other axes still scale";
}

TEST_F(EditToolsTest, CutPlaneFollowsDirectionToolAndSelection)
{
    loadCube();
    CutDlg* cut = dlg<CutDlg>();
    auto* dirs = cut->findChild<QComboBox*>();
    ClampSpin* pos = fields<CutDlg>()[0];
    press(kCut);

    {
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        button(cut, 107)->click();
        EXPECT_TRUE(box.answered());
        EXPECT_EQ(box.text(), text(552));
    }
    EXPECT_EQ(facade()->getModelCnt(), 1);

    dirs->setCurrentIndex(3);
    EXPECT_EQ(uiState()->modelCutDir(), 3);
    EXPECT_NEAR(pos->value(), 10, 0.01);
    EXPECT_NEAR(facade()->getCutPlaneDist(), 10, 0.01);
    pos->setFocus();
    pos->selectAll();
    QTest::keyClicks(pos, "12.5");
    EXPECT_NEAR(facade()->getCutPlaneDist(), 12.5, 0.01) << "typed, not yet confirmed";

    press(kMove);
    EXPECT_EQ(facade()->getCutPlaneDist(), 0.0f) << "another tool removes the plane";
    press(kCut);
    EXPECT_NEAR(facade()->getCutPlaneDist(), 10, 0.01);

    facade()->clearPickedModel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(showsContent<CutDlg>());
    dirs->setCurrentIndex(1);
    EXPECT_EQ(uiState()->modelCutDir(), 1);
    EXPECT_EQ(facade()->getCutPlaneDist(), 0.0f) << "nothing picked: no plane";

    facade()->pickAll();
    QCoreApplication::processEvents();
    dirs->setCurrentIndex(0);
    EXPECT_EQ(pos->value(), 0.0);
    EXPECT_EQ(facade()->getCutPlaneDist(), 0.0f);
}

TEST_F(EditToolsTest, StartCutLeavesTwoPartsWithOrWithoutKeepingThemInPlace)
{
    for (bool keep : {true, false}) {
        facade()->newProj();
        loadCube();
        press(kView);
        press(kCut);
        CutDlg* cut = dlg<CutDlg>();
        cut->findChild<QCheckBox*>()->setChecked(keep);
        EXPECT_EQ(uiState()->cutKeepPartsPos(), keep);
        cut->findChild<QComboBox*>()->setCurrentIndex(3);
        ASSERT_NEAR(facade()->getCutPlaneDist(), 10, 0.01);

        {
            // Another task runs: the cut waits and the plane stays.
            Hold hold(false);
            ASSERT_TRUE(tasks()->doTask(&hold));
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            button(cut, 107)->click();
            EXPECT_EQ(box.text(), text(592));
            hold.release();
            ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        }
        EXPECT_NEAR(facade()->getCutPlaneDist(), 10, 0.01);

        button(cut, 107)->click();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && facade()->getModelCnt() == 2; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(facade()->getCutPlaneDist(), 0.0f);
        facade()->pickAll();
        QCoreApplication::processEvents();
        const QVector3D all = pickedSize();
        if (keep)
            EXPECT_NEAR((all - QVector3D(20, 20, 20)).length(), 0, 0.01) << "the parts stay where they were";
        else
            EXPECT_GT((all - QVector3D(20, 20, 20)).length(), 0.1) << "the parts were placed apart";
    }
}

// A plane typed beside the model, or on its face, cuts nothing: Start Cut says the plane misses
// the model and starts no cut; the model stays picked and the plane where it was typed, for the
// user to move it into the model.
TEST_F(EditToolsTest, ACutBesideTheModelKeepsTheSelectionAndSaysSo)
{
    loadCube();
    press(kCut);
    CutDlg* cut = dlg<CutDlg>();
    ClampSpin* pos = fields<CutDlg>()[0];
    const struct
    {
        const char* what;
        int dir;
        double fromCentre;
    } rows[] = {{"far above the model", 3, 490}, {"on its top face", 3, 10}, {"beside it along X", 1, 500},
                {"beside it along Y", 2, -500}};
    std::vector<TaskBase*> started;
    QObject recorder;
    QObject::connect(tasks(), &TaskMgr::taskStarted, &recorder, [&started](TaskBase* t) { started.push_back(t); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        cut->findChild<QComboBox*>()->setCurrentIndex(row.dir);
        const double at = pos->value() + row.fromCentre;
        type(pos, QString::number(at));
        ASSERT_NEAR(facade()->getCutPlaneDist(), at, 0.01);
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        button(cut, 107)->click();
        EXPECT_TRUE(box.answered());
        EXPECT_EQ(box.text(), text(924));
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(started.empty()) << "no cut started";
        EXPECT_EQ(facade()->getModelCnt(), 1);
        EXPECT_EQ(facade()->getPickedModelCnt(), 1) << "the model stays picked";
        EXPECT_TRUE(showsContent<CutDlg>());
        EXPECT_NEAR(facade()->getCutPlaneDist(), at, 0.01) << "the plane stays";
    }
}

TEST_F(EditToolsTest, ExtruderChoicesFollowTheMachine)
{
    loadCube();
    DatMachine duo = uiState()->machine();
    duo.dualExtruder = true;
    duo.separatedExtruder = false;
    uiState()->setMachineForTest(duo, nullptr);
    ExtruderDlg* ex = dlg<ExtruderDlg>();
    press(kExtruder);
    press(kExtruder);
    EXPECT_TRUE(showsContent<ExtruderDlg>());
    QPushButton* duplicate = button(ex, 110);
    QPushButton* mirror = button(ex, 111);
    EXPECT_FALSE(duplicate->isVisible());
    EXPECT_FALSE(mirror->isVisible());
    duo.separatedExtruder = true;
    uiState()->setMachineForTest(duo, nullptr);
    EXPECT_TRUE(duplicate->isVisible());
    EXPECT_TRUE(mirror->isVisible());

    bool right = false, left = false;
    button(ex, 109)->click();
    facade()->getExtruderUsed(right, left);
    EXPECT_TRUE(left);
    EXPECT_FALSE(right);
    mirror->click();
    EXPECT_EQ(facade()->getFrameMode(), graph::FM_MIRROR);
    facade()->getExtruderUsed(right, left);
    EXPECT_TRUE(right);
    button(ex, 101)->click();
    EXPECT_EQ(facade()->getFrameMode(), graph::FM_SINGLE);
    facade()->getExtruderUsed(right, left);
    EXPECT_TRUE(right);
    EXPECT_FALSE(left);

    duo.separatedExtruder = false;
    uiState()->setMachineForTest(duo, nullptr);
    EXPECT_FALSE(mirror->isVisible());
}

TEST_F(EditToolsTest, EveryViewButtonMovesTheCamera)
{
    loadCube();
    facade()->clearPickedModel();
    QCoreApplication::processEvents();
    press(kView);
    ViewDlg* view = dlg<ViewDlg>();
    EXPECT_TRUE(showsContent<ViewDlg>()) << "the views need no model";
    button(view, 101)->click();
    QImage last = viewdriving::frame(*window);
    const QImage home = last;
    for (int id : {75, 76, 77, 78, 79, 80}) {
        button(view, id)->click();
        const QImage now = viewdriving::frame(*window);
        EXPECT_GT(viewdriving::differing(last, now), 100) << id;
        last = now;
    }
    button(view, 101)->click();
    EXPECT_LT(viewdriving::differing(home, viewdriving::frame(*window)), 10);
}

// Every numeric field of the pop-ups: beyond either end, emptied, and with a decimal comma.
TEST_F(EditToolsTest, NumericFieldsReadTheLocaleAndTellWhatTheyRefuse)
{
    struct LocaleGuard
    {
        QLocale before;
        ~LocaleGuard() { QLocale::setDefault(before); }
    } guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Field
    {
        ClampSpin* box;
        double min, max;
    };
    MoveDlg move;
    RotateDlg rotate;
    ScaleDlg scale;
    CutDlg cut;
    std::vector<Field> all;
    for (ClampSpin* b : move.findChildren<ClampSpin*>())
        all.push_back({b, -9999, 9999});
    for (ClampSpin* b : rotate.findChildren<ClampSpin*>())
        all.push_back({b, -360, 360});
    const QList<ClampSpin*> scaleFields = scale.findChildren<ClampSpin*>();
    for (int i = 0; i < scaleFields.size(); ++i)
        all.push_back({scaleFields[i], 0.01, i % 2 ? 99999.0 : 9999.0});
    all.push_back({cut.findChild<ClampSpin*>(), -9999, 9999});
    ASSERT_EQ(all.size(), 3u + 3u + 6u + 1u);

    for (const Field& f : all) {
        QWidget holder;
        f.box->setParent(&holder);
        holder.show();
        std::vector<double> emitted;
        QObject::connect(f.box, qOverload<double>(&QDoubleSpinBox::valueChanged),
                         [&](double v) { emitted.push_back(v); });
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        f.box->setValue(7);
        type(f.box, "12,5");
        EXPECT_EQ(f.box->value(), 12.5) << f.max;
        const size_t before = emitted.size();
        type(f.box, "");
        EXPECT_FALSE(notedRefusal(f.box).isEmpty()) << "an emptied field is told";
        EXPECT_EQ(f.box->value(), 12.5);
        for (size_t i = before; i < emitted.size(); ++i)
            EXPECT_EQ(emitted[i], 12.5) << "an emptied field changes nothing";
        // Beyond either end: told with the range, and the field keeps what it held. Where no
        // minus sign is allowed, zero lies below the range.
        QLocale written;
        written.setNumberOptions(QLocale::OmitGroupSeparator);
        for (const char* beyond : {"123456", f.min < 0 ? "-123456" : "0"}) {
            SCOPED_TRACE(beyond);
            type(f.box, QLatin1String(beyond));
            const QString noted = notedRefusal(f.box);
            EXPECT_TRUE(noted.contains(written.toString(f.max, 'f', f.box->decimals()))) << noted.toStdString();
            EXPECT_EQ(f.box->value(), 12.5);
        }
        EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
        f.box->setParent(nullptr);
        delete f.box;
    }
}

// After a refusal in a pop-up over the view, the refusal is told in the balloon beside the
// pop-up, level with the field, and marked on the field; no window opens, and the keyboard stays
// in the field with its value selected: what the user types next replaces it. Clicks and keys go
// through the main window as the window system sends them.
TEST_F(EditToolsTest, AfterARefusalTheKeysReachTheRefusedField)
{
    loadCube();
    const struct
    {
        const char* name;
        std::function<QWidget*()> open; // the field, shown
    } rows[] = {
        {"move", [this] { return static_cast<QWidget*>(firstFieldOpened<MoveDlg>(kMove)); }},
        {"rotate", [this] { return static_cast<QWidget*>(firstFieldOpened<RotateDlg>(kRotate)); }},
        {"scale", [this] { return static_cast<QWidget*>(firstFieldOpened<ScaleDlg>(kScale)); }},
    };
    QWindow* shown = window->windowHandle();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QWidget* field = r.open();
        ASSERT_TRUE(field && field->isVisible());
        auto* edit = qobject_cast<QLineEdit*>(field) ? static_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>();
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                          window->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
        edit->selectAll();
        const QString held = edit->text();
        for (const Qt::Key k : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_Return})
            QTest::keyClick(shown, k);
        EXPECT_FALSE(notedRefusal(field).isEmpty()) << "refused without a word";
        EXPECT_TRUE(FieldNote::of(field)->marked());
        expectBalloonFor(field, {field});
        if (const FieldBalloon* balloon = FieldBalloon::shown()) {
            const QRect place = balloon->geometry();
            const QRect panel = onScreen(field->parentWidget()->parentWidget());
            EXPECT_FALSE(place.intersects(panel)) << "beside the pop-up";
            EXPECT_LT(place.left() - panel.right(), 3 * field->height()) << "near it";
            EXPECT_TRUE(place.top() <= onScreen(field).center().y() && onScreen(field).center().y() <= place.bottom())
                << "level with the field";
        }
        EXPECT_EQ(windowsBeside(window.get()), QWidgetList()) << "no window for a typed value";
        EXPECT_EQ(edit->text(), held);

        QTest::keyClick(shown, Qt::Key_3);
        EXPECT_TRUE(edit->text().startsWith(QLatin1Char('3'))) << edit->text().toStdString();
    }
}

// With a refusal noted in a pop-up, a press on the view gives the keys to the window, whose
// shortcuts act at the first press: undo takes back the move taken before the refusal, and the
// field shows the position undone, which ends the note.
TEST_F(EditToolsTest, WindowShortcutsActAtOnceWithARefusalNoted)
{
    loadCube();
    ClampSpin* x = firstFieldOpened<MoveDlg>(kMove);
    QLineEdit* edit = x->findChild<QLineEdit*>();
    QWindow* shown = window->windowHandle();
    const QVector3D start = pickedPos();
    const auto enter = [&](const QString& typed) {
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                          window->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
        edit->selectAll();
        for (const QChar c : typed)
            QTest::keyClick(shown, c.toLatin1());
        QTest::keyClick(shown, Qt::Key_Return);
    };
    enter(QString::number(double(start.x()) + 6.0, 'f', 2));
    ASSERT_NEAR(pickedPos().x(), start.x() + 6.0f, 0.01);
    enter(QStringLiteral("99999"));
    ASSERT_FALSE(notedRefusal(x).isEmpty());

    viewdriving::click(*window, QPoint(window->view()->width() - 20, 20));
    undoKey();
    facade()->pickAll(); // the press on the view let the model go
    EXPECT_NEAR(pickedPos().x(), start.x(), 0.01) << "undone at the first press";
    EXPECT_EQ(notedRefusal(x), QString()) << "the field shows a new value";
    EXPECT_EQ(windowsBeside(window.get()), QWidgetList());
}

// 50 typed in the Move pop-up's X, then Ctrl+S or Save chosen in its menu: the save takes the
// entry first, as a click elsewhere would, and the project is saved with the model moved. 99999
// typed, then the same: the entry is refused and told, and the model stays where it was; the
// field keeps its mark through that save and the next.
TEST_F(EditToolsTest, SavingByItsKeyOrMenuTakesTheEntryTypedInAPopUpFirst)
{
    const auto byKey = [this] {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    };
    const auto byMenu = [this] {
        QAction* save = window->action(Entry::SaveProj);
        QMenu* menu = nullptr;
        for (QWidget* w : save->associatedWidgets())
            menu = menu ? menu : qobject_cast<QMenu*>(w);
        ASSERT_TRUE(menu);
        menu->popup(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(save).center());
    };
    const struct
    {
        const char* name;
        std::function<void()> save;
    } ways[] = {{"Ctrl+S", byKey}, {"the menu item", byMenu}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        loadCube();
        ClampSpin* x = firstFieldOpened<MoveDlg>(kMove);
        QLineEdit* edit = x->findChild<QLineEdit*>();
        const QString project = m_dir.filePath(QStringLiteral("moved.vxp"));
        QFile::remove(project);
        const auto typeAndSave = [&](const QString& typed) {
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              window->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
            edit->selectAll();
            for (const QChar c : typed)
                QTest::keyClick(window->windowHandle(), c.toLatin1());
            way.save();
            // Told as the save was asked for, in the balloon; the fields read the model anew once
            // the save is over, which shows the same value and keeps the mark.
            const QString told = FieldBalloon::shown() ? FieldBalloon::shown()->text() : QString();
            EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
            QCoreApplication::processEvents();
            return told;
        };
        {
            ModalAnswer name(ModalAnswer::pasteFileName(project));
            EXPECT_EQ(typeAndSave(QStringLiteral("50")), QString());
            EXPECT_TRUE(name.answered());
        }
        EXPECT_NEAR(pickedPos().x(), 50.0f, 0.01) << "moved before the save";

        const QString told = typeAndSave(QStringLiteral("99999"));
        EXPECT_TRUE(told.contains(QStringLiteral("99999"))) << told.toStdString();
        EXPECT_NEAR(x->value(), 50.0, 0.01);
        EXPECT_NEAR(pickedPos().x(), 50.0f, 0.01);
        EXPECT_TRUE(FieldNote::of(x)->refusal().contains(QStringLiteral("99999"))) << "the mark stays";
        way.save();
        EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(FieldNote::of(x)->refusal().contains(QStringLiteral("99999")))
            << "the mark stays through a save";

        window->action(Entry::NewProj)->trigger();
        QCoreApplication::processEvents();
        ASSERT_EQ(facade()->getModelCnt(), 0);
        load(project, 1);
        facade()->pickAll();
        EXPECT_NEAR(pickedPos().x(), 50.0f, 0.01) << "saved moved";
        window->action(Entry::NewProj)->trigger();
        QCoreApplication::processEvents();
    }
}

// 77777 typed in a field of a pop-up that reads its fields again once a save is over, then
// Ctrl+S: the save tells the refusal in the balloon, and through it and the next save the field
// keeps its frame and the refusal as its tooltip, showing the value it held.
TEST_F(EditToolsTest, PopUpsKeepTheMarkOfARefusalThroughASave)
{
    const auto width = [this] { return double(pickedSize().x()); };
    const struct
    {
        const char* name;
        std::function<ClampSpin*()> open;
        std::function<double()> model; // what the field changes
    } rows[] = {
        {"scale, size", [this] { return firstFieldOpened<ScaleDlg>(kScale); }, width},
        // Beyond what the other axes' fields can show: refused by the pop-up, not the field.
        {"scale, per cent",
         [this] {
             firstFieldOpened<ScaleDlg>(kScale);
             return fields<ScaleDlg>()[1];
         },
         width},
        {"cut, position",
         [this] {
             press(kCut);
             dlg<CutDlg>()->findChild<QComboBox*>()->setCurrentIndex(3);
             return fields<CutDlg>()[0];
         },
         [] { return double(facade()->getCutPlaneDist()); }},
    };
    QWindow* shown = window->windowHandle();
    const auto save = [this] {
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    };
    const auto saved = [] {
        EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
        QCoreApplication::processEvents();
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        loadCube();
        ClampSpin* field = r.open();
        ASSERT_TRUE(field->isVisible());
        QLineEdit* edit = field->findChild<QLineEdit*>();
        const QString held = edit->text();
        const double before = r.model();
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                          window->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
        edit->selectAll();
        for (const Qt::Key k : {Qt::Key_7, Qt::Key_7, Qt::Key_7, Qt::Key_7, Qt::Key_7})
            QTest::keyClick(shown, k);
        {
            ModalAnswer name(ModalAnswer::pasteFileName(m_dir.filePath(QString::fromLatin1(r.name) + ".vxp")));
            save();
            const FieldBalloon* balloon = FieldBalloon::shown();
            EXPECT_TRUE(balloon && balloon->field() == field && balloon->text().contains(QStringLiteral("77777")))
                << "told as the save is asked for";
            saved();
            EXPECT_TRUE(name.answered());
        }
        for (const char* when : {"the save", "the next save"}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(edit->text(), held) << "the value it held";
            EXPECT_NEAR(r.model(), before, 0.005) << "the models as they were";
            const QString refused = FieldNote::of(field)->refusal();
            EXPECT_TRUE(refused.contains(QStringLiteral("77777"))) << refused.toStdString();
            EXPECT_TRUE(drawnMarked(field, field->rect())) << "framed";
            EXPECT_TRUE(tipAt(field, field->rect().center()).contains(refused)) << "its tooltip";
            save();
            saved();
        }
        window->action(Entry::NewProj)->trigger();
        QCoreApplication::processEvents();
    }
}

// Paste chosen from the own menu of a pop-up's field over the view leaves the keyboard in the
// field: Return then takes the pasted entry.
TEST_F(EditToolsTest, RightClickPasteAndReturnInAPopUpMoveTheModel)
{
    loadCube();
    ClampSpin* x = firstFieldOpened<MoveDlg>(kMove);
    QLineEdit* edit = x->findChild<QLineEdit*>();
    QWindow* shown = window->windowHandle();
    const QPoint at = window->mapFromGlobal(edit->mapToGlobal(edit->rect().center()));
    // Without a window manager the window is made active by hand, as a click makes it there.
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, at);
    edit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12"));
    // Paste clicked in the field's menu, which is drawn into the view, once it is open.
    bool pasted = false;
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        for (QMenu* m : x->findChildren<QMenu*>())
            menu = m->isVisible() ? m : menu;
        if (!menu || pasted)
            return;
        for (QAction* a : menu->actions()) {
            if (a->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Paste"))) {
                pasted = true;
                const QPoint on = menu->mapToGlobal(menu->actionGeometry(a).center());
                QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(on));
                return;
            }
        }
    });
    picker.start(10);
    QTest::mouseClick(shown, Qt::RightButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return pasted; }));
    picker.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->text().startsWith(QLatin1String("12"))) << edit->text().toStdString();

    QTest::keyClick(shown, Qt::Key_Return);
    EXPECT_NEAR(pickedPos().x(), 12.0f, 0.01) << "Return took the pasted entry";
    EXPECT_TRUE(x->hasFocus()) << "the keyboard stays in the field";
    QTest::keyClick(shown, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(edit->selectedText().isEmpty()) << "Control+A selected the field's text";
    EXPECT_TRUE(edit->text().startsWith(edit->selectedText()));
}

// The preview's layer field given a layer the file lacks shows the last layer, with no note,
// and the buttons drawn in the view act at the first click.
TEST_F(EditToolsTest, ALayerTheFileLacksGoesToTheLastAndTheViewsButtonsActAtOnce)
{
    const QString path = m_dir.filePath(QStringLiteral("part.gcode"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G21\nG90\nM83\nG1 Z0.2 F3000\nG1 X10 Y10\n;LAYER:0\n"
               "G1 X40 Y10 E2\nG1 X40 Y40 E2\nG1 X10 Y40 E2\nG1 X10 Y10 E2\n"
               "G1 Z0.4\n;LAYER:1\nG1 X40 Y10 E2\nG1 X40 Y40 E2\n");
    file.close();
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }));
    QCoreApplication::processEvents();
    auto* edit = window->overlay()->findChild<GlayerWgt*>()->findChild<QLineEdit*>();
    ASSERT_TRUE(edit->isVisible());
    // The first layer drawn, so that the entry moves the preview.
    window->overlay()->findChild<GlayerWgt*>()->findChild<QSlider*>()->setValue(1);
    ASSERT_EQ(edit->text(), QStringLiteral("1"));
    QWindow* shown = window->windowHandle();
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                      window->mapFromGlobal(edit->mapToGlobal(edit->rect().center())));
    edit->selectAll();
    for (const char c : {'9', '9', '9', '9'})
        QTest::keyClick(shown, c);
    QTest::keyClick(shown, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("2")) << "the last layer";
    EXPECT_EQ(notedRefusal(edit), QString());
    EXPECT_EQ(windowsBeside(window.get()), QWidgetList());

    auto* back = window->overlay()->button(OverlayMenu::Back);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier,
                      window->mapFromGlobal(back->mapToGlobal(back->rect().center())));
    QCoreApplication::processEvents();
    EXPECT_EQ(uiState()->uiMode(), 0) << "Back acted at the first click";
}

TEST_F(EditToolsTest, PopUpsWaitWhileATaskHoldsTheDocument)
{
    loadCube();
    const QVector3D start = pickedPos();
    QList<ClampSpin*> xyz = fields<MoveDlg>();
    Hold hold(true);
    ASSERT_TRUE(tasks()->doTask(&hold));
    ASSERT_TRUE(waitUntil([&] { return !xyz[0]->isEnabled(); }));
    for (QWidget* w : std::initializer_list<QWidget*>{fields<RotateDlg>()[0], fields<ScaleDlg>()[0],
                                                      fields<CutDlg>()[0], button(dlg<ExtruderDlg>(), 109)})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(button(dlg<ViewDlg>(), 75)->isEnabled()) << "the camera needs no document";
    xyz[0]->setValue(start.x() + 30);
    EXPECT_EQ(pickedPos(), start);
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return xyz[0]->isEnabled(); }));
    EXPECT_NEAR(xyz[0]->value(), start.x(), 0.01) << "the fields show the model again";
}

// Whatever takes the models out of the pop-ups' sight and gives them back leaves each pop-up
// showing them as they are: sizes and percentages, where they stand, and the angles typed
// while nothing else turned them. A project opened anew picks new models, counted afresh.
TEST_F(EditToolsTest, PopUpsShowTheModelsAsTheyAreAfterThePreviewAMachineAndAProject)
{
    loadBox();
    QList<ClampSpin*> scale = fields<ScaleDlg>(); // size and percent of X, Y, Z
    QList<ClampSpin*> move = fields<MoveDlg>();
    QList<ClampSpin*> turn = fields<RotateDlg>();
    ASSERT_EQ(scale.size(), 6);
    type(turn[2], "90");
    type(scale[1], "50");
    type(move[0], QString::number(double(pickedPos().x()) + 12.5, 'f', 2));
    const QVector3D size = pickedSize();
    const QVector3D pos = pickedPos();
    ASSERT_NEAR((size - QVector3D(10, 5, 2.5)).length(), 0, 0.01) << "turned, then halved";

    const int machine = uiState()->machineId();
    const auto otherMachine = [machine] { uiState()->setMachineId(machine == 9 ? 6 : 9, nullptr); };
    const QString project = m_dir.filePath(QStringLiteral("slab.vxp"));
    const struct
    {
        const char* name;
        std::function<void()> act;
        float percent;
        float angle; // about Z
    } rows[] = {
        {"a slice, its preview and Back",
         [&] {
             sliceIntoThePreview(m_dir.filePath(QStringLiteral("first.gx")));
             clickBack();
         },
         50, 90},
        {"another machine chosen in the preview",
         [&] {
             sliceIntoThePreview(m_dir.filePath(QStringLiteral("second.gx")));
             // The preview was made for the machine before: the change closes it and says so.
             ModalAnswer told(ModalAnswer::press(QMessageBox::Ok));
             otherMachine();
             EXPECT_TRUE(waitUntil([&] { return told.answered(); }));
             QCoreApplication::processEvents();
             EXPECT_EQ(uiState()->uiMode(), 0);
         },
         50, 90},
        {"the machine chosen back", [&] { uiState()->setMachineId(machine, nullptr); }, 50, 90},
        // Undo and redo turn the models by other means: the angles start anew.
        {"undo and redo", [&] { undoKey(); undoKey(true); }, 50, 0},
        {"the project saved and opened again",
         [&] {
             ModalAnswer name(ModalAnswer::pasteFileName(project));
             QApplication::setActiveWindow(window.get());
             QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
             EXPECT_TRUE(name.answered());
             ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy() && !facade()->isDirty(); }));
             window->action(Entry::NewProj)->trigger();
             QCoreApplication::processEvents();
             ASSERT_EQ(facade()->getModelCnt(), 0);
             load(project, 1);
             facade()->pickAll();
             QCoreApplication::processEvents();
         },
         100, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.act();
        EXPECT_NEAR((pickedSize() - size).length(), 0, 0.01) << "the models themselves are kept";
        EXPECT_NEAR((pickedPos() - pos).length(), 0, 0.01);
        EXPECT_TRUE(showsContent<ScaleDlg>() && showsContent<MoveDlg>() && showsContent<RotateDlg>());
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(scale[2 * axis]->value(), size[axis], 0.005) << "size " << axis;
            EXPECT_NEAR(scale[2 * axis + 1]->value(), r.percent, 0.005) << "percent " << axis;
            EXPECT_NEAR(move[axis]->value(), pos[axis], 0.005) << "position " << axis;
            EXPECT_EQ(turn[axis]->value(), axis == 2 ? r.angle : 0.0f) << "angle " << axis;
        }
    }
    // What the fields show is what typing them keeps.
    type(scale[1], QString::number(scale[1]->value(), 'f', 2));
    type(move[0], QString::number(move[0]->value(), 'f', 2));
    EXPECT_NEAR((pickedSize() - size).length(), 0, 0.01);
    EXPECT_NEAR((pickedPos() - pos).length(), 0, 0.01);
}

// Maximum on a model a turn left below the plate: it ends in the middle of the plate, standing on
// it, and every pop-up reads it as it is at once, no pick needed: the Move fields its new place,
// the Scale fields its size; the turn typed before is kept through the slice, its preview and Back.
TEST_F(EditToolsTest, PopUpsReadTheModelMaximumSizedAfterATurn)
{
    // A plate 20 mm by 10 mm and 0.5 mm thick: turned about Y it stands 10 mm tall about the middle
    // of its old height, its lowest point 4.75 mm below the plate.
    load(writeCuboidFile(m_dir.filePath(QStringLiteral("plate.stl")), 10, 20, 0.5), 1);
    facade()->pickAll();
    QCoreApplication::processEvents();
    QList<ClampSpin*> scale = fields<ScaleDlg>();
    QList<ClampSpin*> move = fields<MoveDlg>();
    QList<ClampSpin*> turn = fields<RotateDlg>();
    type(turn[1], "90");
    ASSERT_NEAR(pickedPos().z(), -4.75f, 0.01f) << "the turn leaves it below the plate";

    QPushButton* maximum = button(dlg<ScaleDlg>(), 106);
    ASSERT_TRUE(maximum);
    QTest::mouseClick(maximum, Qt::LeftButton);
    QCoreApplication::processEvents();
    const QVector3D pos = pickedPos(), size = pickedSize();
    EXPECT_NEAR((pos - QVector3D(0, 0, 0)).length(), 0, 0.01) << "centred, standing on the plate";
    EXPECT_GT(size.y(), 100.0f) << "sized to the plate";
    EXPECT_TRUE(facade()->modelsOffPlate().empty());
    const auto showsTheModel = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(move[axis]->value(), pos[axis], 0.005) << "position " << axis;
            EXPECT_NEAR(scale[2 * axis]->value(), size[axis], 0.005) << "size " << axis;
            EXPECT_EQ(turn[axis]->value(), axis == 1 ? 90.0f : 0.0f) << "angle " << axis;
        }
    };
    showsTheModel("after Maximum");

    sliceIntoThePreview(m_dir.filePath(QStringLiteral("maximum.gx")));
    ASSERT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("maximum.gx")))) << "it prints";
    clickBack();
    EXPECT_NEAR((pickedPos() - pos).length(), 0, 0.01);
    showsTheModel("after the preview and Back");
}
