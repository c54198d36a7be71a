// A prime tower placed over a model would be printed through it: both slicing dialogs refuse
// it on OK with a box that names the tower, before an output file is asked for; a tower beside
// the models slices as before.
#include "SliceTestSupport.h"

#include "settings/CustomPrefMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"

#include "Model.h"
#include "PrinterFileCheck.h"

#include <QFileDialog>

#include <cmath>
#include <functional>

namespace
{

const int kPla = 1;
const int kTowerOverModel = 751;
const int kTowerOffPlatform = 551;
const int kLeftOut = 753;
const int kTowerName = 66;
const int kVaseWithTower = 760;
const int kKivII = 6;
const int kKiv = 9; // its plate 150 mm square, the KIV II's 280 by 250
const int kRaftOrBrimForWall = 567;
const float kCube = 10.0f;

enum class Base
{
    None,
    Brim,
    Raft,
    BrimOnOk // a wall without brim or raft: OK asks for one, and the brim is chosen
};

// Every box that comes: notes its text, chooses the brim where it is offered, else says yes.
ModalAnswer::Action everyBoxChoosingBrim(QStringList& texts)
{
    return [&texts](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return false;
        texts << box->text();
        QAbstractButton* b = buttonWithText(box, TextMgr::ts(TextId{147}));
        b = b ? b : box->button(QMessageBox::Yes);
        (b ? b : box->button(QMessageBox::Ok))->click();
        return false;
    };
}

// The tower's square on the plate: its centre and half its side.
struct Square
{
    float x = 0, y = 0, half = 0;
};

graph::ModelPtr onlyModel()
{
    graph::ModelPtrs all;
    graphMgr()->getModelList(all);
    return all.size() == 1 ? all.front() : nullptr;
}

cwmesh::Vector3 centreOf(const graph::ModelPtr& model)
{
    return model ? model->allAABB().getCenter() : cwmesh::Vector3::zero;
}

// Edits the document's one model as the user's edit box does: picked, changed, let go.
void editModel(const std::function<void()>& edit)
{
    ASSERT_TRUE(onlyModel());
    graphMgr()->pickAll();
    edit();
    graphMgr()->clearPickedModel();
    QCoreApplication::processEvents();
}

// Moves the model so that its box, supports included, is centred at (x, y).
void centreAt(float x, float y)
{
    const cwmesh::Vector3 c = centreOf(onlyModel());
    editModel([&] { graphMgr()->movePickedModel(x - c.x, y - c.y, 0.0f); });
}

// Turns or scales the model; its centre stays where it was.
void keepCentre(const std::function<void()>& edit)
{
    const cwmesh::Vector3 before = centreOf(onlyModel());
    editModel(edit);
    const cwmesh::Vector3 after = centreOf(onlyModel());
    ASSERT_NEAR(after.x, before.x, 0.01f);
    ASSERT_NEAR(after.y, before.y, 0.01f);
}

class TowerOverModelTest : public SliceTest
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        uiState()->setMachineId(6, nullptr);
        CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
        cfg.printAfterSlice = cfg.previewAfterSlice = false;
        cfg.machines.at(6) = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
        m_expert = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    }
    void TearDown() override
    {
        Singleton<ConfigMgr>::instance()->m_sliceExpert = m_expert;
        ConfigMgr::syncSliceExpert();
        SliceTest::TearDown();
    }

    // A new document: a cube, and the tower placed with the mouse in tower editing in the
    // middle of the top view.
    Square cubeAndTower()
    {
        graphMgr()->newProj();
        load(cube(QStringLiteral("c.stl"), kCube));
        return towerInTheMiddle();
    }
    Square towerInTheMiddle()
    {
        uiState()->setUiMode(4, nullptr);
        graphMgr()->setViewport(0, 0, testView().width(), testView().height());
        graphMgr()->setTopView();
        // A click where the hidden tower of the document before stands leaves it hidden: the
        // first click goes elsewhere.
        graphMgr()->setPrimeTowerPosition(testView().width() / 2 + 2, testView().height() / 2);
        graphMgr()->setPrimeTowerPosition(testView().width() / 2, testView().height() / 2);
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
        Square s;
        graphMgr()->getPrimeTowerPosition(s.x, s.y);
        s.half = graphMgr()->getPrimeTowerSize() / 2.0f;
        EXPECT_TRUE(graphMgr()->isPrimeTowerShow());
        EXPECT_FALSE(graphMgr()->isPrimeTowerOutOfFrame());
        EXPECT_GT(s.half, kCube / 2.0f) << "the cases assume a tower wider than the cube";
        return s;
    }
    // The tower placed with the mouse so that its centre lands within a pixel or two of (x, y): two
    // clicks near the middle of the top view give the scale of the view.
    Square towerAt(float x, float y)
    {
        const Square middle = towerInTheMiddle();
        const int cx = testView().width() / 2, cy = testView().height() / 2;
        const int step = testView().height() / 6;
        uiState()->setUiMode(4, nullptr);
        graphMgr()->setPrimeTowerPosition(cx + step, cy - step);
        Square s = middle;
        graphMgr()->getPrimeTowerPosition(s.x, s.y);
        const float perMmX = step / (s.x - middle.x), perMmY = -step / (s.y - middle.y);
        graphMgr()->setPrimeTowerPosition(cx + int(std::lround((x - middle.x) * perMmX)),
                                          cy + int(std::lround((y - middle.y) * perMmY)));
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
        graphMgr()->getPrimeTowerPosition(s.x, s.y);
        EXPECT_NEAR(s.x, x, 1.5f / std::fabs(perMmX));
        EXPECT_NEAR(s.y, y, 1.5f / std::fabs(perMmY));
        return s;
    }
    // An L-shaped prism 10 mm high in a 60 mm square: bars 15 mm wide along its front and its
    // left side, so that the back right corner of its box, 45 mm square, is free.
    QString lShape(const QString& name)
    {
        const float outline[6][2] = {{0, 0}, {60, 0}, {60, 15}, {15, 15}, {15, 60}, {0, 60}};
        auto mesh = std::make_shared<cwmesh::Mesh>();
        for (float z : {0.0f, 10.0f})
            for (const auto& p : outline)
                mesh->vertices.emplace_back(p[0], p[1], z);
        // The outline's first corner sees every other: a fan from it covers the top and bottom.
        for (std::uint32_t i = 1; i + 1 < 6; ++i)
            mesh->indices.insert(mesh->indices.end(), {0, i + 1, i, 6, 6 + i, 6 + i + 1});
        for (std::uint32_t i = 0; i < 6; ++i) {
            const std::uint32_t j = (i + 1) % 6;
            mesh->indices.insert(mesh->indices.end(), {i, j, 6 + j, i, 6 + j, 6 + i});
        }
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, cwmesh::Matrix4()}}, true,
                                               nullptr, nullptr),
                  0);
        return path(name);
    }
    // The cube beside the tower's right edge, `gap` mm from it (less than 0: into the square).
    static void besideRight(const Square& s, float gap)
    {
        centreAt(s.x + s.half + kCube / 2.0f + gap, s.y);
    }

    // Whether each dialog's checks on OK let slicing go on, and the boxes they showed; with a
    // brim or a raft of 5 mm where asked.
    bool basicLetsThrough(QStringList& shown, Base base = Base::None, bool vase = false)
    {
        SliceDlg dlg(nullptr);
        engine::SliceProfile profile = baseProfile();
        profile.config.layerHeight = 0.2f;
        profile.config.firstLayerHeight = 0.3f;
        profile.config.infill.topSolidCnt = profile.config.infill.bottomSolidCnt = 4;
        profile.config.wall.enable = base == Base::BrimOnOk;
        profile.config.raft.enable = base == Base::Raft;
        profile.config.brim.enable = base == Base::Brim;
        profile.config.raft.margin = profile.config.brim.margin = 5.0f;
        profile.config.rightTemp = 200;
        profile.config.spiralize.vaseMode = vase;
        ModalAnswer every(everyBoxChoosingBrim(shown));
        return dlg.confirmAndAdjust(profile);
    }
    bool expertLetsThrough(QStringList& shown, Base base = Base::None, bool vase = false)
    {
        SliceDlgExpert dlg(nullptr, &m_profiles);
        dlg.tab().initState();
        SlicePrefExpert pref;
        pref.layerHeight = 0.2f;
        pref.firstHeight = 0.3f;
        pref.supportEnable = false;
        pref.preExtrudeEnable = false;
        pref.raftEnable = base == Base::Raft;
        pref.brimEnable = base == Base::Brim;
        pref.raftMargin = pref.brimMargin = 5.0f;
        pref.wallEnable = base == Base::BrimOnOk;
        pref.infillVaseMode = vase;
        graph::ModelPtrs list = models();
        ModalAnswer every(everyBoxChoosingBrim(shown));
        return dlg.confirmAndAdjust(pref, list);
    }

    StoredSlicing m_stored;
    CfgSliceExpert m_expert;
    CustomPrefMgr m_profiles{path(QStringLiteral("profiles"))};
};

// Where the cube's footprint meets the tower's square. Touching is no overlap: the tower's
// rings and the cube's walls both lie inside their outlines.
TEST_F(TowerOverModelTest, BothDialogsRefuseATowerThatOverlapsAFootprint)
{
    using Arrange = std::function<void(const Square&)>;
    const auto turned = [](float angle) {
        return [angle] { graphMgr()->rotatePickedModel(0.0f, 0.0f, 1.0f, angle); };
    };
    const float halfDiagonal = kCube / 2.0f * std::sqrt(2.0f);
    const struct
    {
        const char* name;
        Arrange arrange;
        bool over;
    } cases[] = {
        {"5 mm beside", [](const Square& s) { besideRight(s, 5.0f); }, false},
        {"touching the right edge", [](const Square& s) { besideRight(s, 0.0f); }, false},
        {"0.05 mm into the right edge", [](const Square& s) { besideRight(s, -0.05f); }, true},
        {"0.05 mm into the left edge",
         [](const Square& s) { centreAt(s.x - s.half - kCube / 2.0f + 0.05f, s.y); }, true},
        {"0.05 mm into the front edge",
         [](const Square& s) { centreAt(s.x, s.y - s.half - kCube / 2.0f + 0.05f); }, true},
        {"touching the back edge",
         [](const Square& s) { centreAt(s.x, s.y + s.half + kCube / 2.0f); }, false},
        {"corner over the tower's corner",
         [](const Square& s) {
             centreAt(s.x + s.half + kCube / 2.0f - 1.0f, s.y + s.half + kCube / 2.0f - 1.0f);
         },
         true},
        {"inside the square", [](const Square& s) { centreAt(s.x, s.y); }, true},
        {"turned 45 degrees, its corner 0.5 mm into the square",
         [&](const Square& s) {
             besideRight(s, halfDiagonal - kCube / 2.0f - 0.5f);
             keepCentre(turned(45.0f));
         },
         true},
        {"turned 45 degrees, its corner 0.5 mm short of the square",
         [&](const Square& s) {
             besideRight(s, halfDiagonal - kCube / 2.0f + 0.5f);
             keepCentre(turned(45.0f));
         },
         false},
        {"scaled by 1.2, 1 mm into the square",
         [](const Square& s) {
             besideRight(s, 0.0f);
             keepCentre([] { graphMgr()->scalePickedModel(1.2f, 1.2f, 1.2f); });
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Square s = cubeAndTower();
        ASSERT_FALSE(HasFatalFailure());
        c.arrange(s);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList refused = c.over ? QStringList{text(kTowerOverModel)} : QStringList{};
        QStringList basic, expert;
        EXPECT_EQ(basicLetsThrough(basic), !c.over);
        EXPECT_EQ(basic, refused);
        EXPECT_EQ(expertLetsThrough(expert), !c.over);
        EXPECT_EQ(expert, refused);
    }
}

// Supports stand on the plate too: a tower clear of the model but over the feet of its
// supports is refused.
TEST_F(TowerOverModelTest, SupportsCountAsPartOfTheFootprint)
{
    const Square s = cubeAndTower();
    ASSERT_FALSE(HasFatalFailure());
    generateTreeSupports();
    ASSERT_FALSE(HasFatalFailure());
    const graph::ModelPtr model = models().front();
    const float reach = model->allAABB().max.x - model->aabb().max.x;
    ASSERT_GT(reach, 0.2f) << "the supports reach no farther than the cube";
    // The cube's own box 0.1 mm short of the tower's left edge, its supports' past it.
    const cwmesh::AABB own = model->aabb();
    const float dx = s.x - s.half - 0.1f - own.max.x;
    editModel([dx] { graphMgr()->movePickedModel(dx, 0.0f, 0.0f); });
    ASSERT_FALSE(HasFatalFailure());
    QStringList basic, expert;
    EXPECT_FALSE(basicLetsThrough(basic));
    EXPECT_EQ(basic, QStringList{text(kTowerOverModel)});
    EXPECT_FALSE(expertLetsThrough(expert));
    EXPECT_EQ(expert, QStringList{text(kTowerOverModel)});
}

// The brim and the raft are laid on the plate too: a tower 2.1 mm behind the cube is refused by
// both dialogs with either, also where the brim is chosen in the question OK asks, and let
// through without.
TEST_F(TowerOverModelTest, BrimAndRaftCountAsPartOfTheFootprint)
{
    const struct
    {
        const char* name;
        Base base;
        bool over;
    } cases[] = {{"no brim or raft", Base::None, false},
                 {"brim", Base::Brim, true},
                 {"raft", Base::Raft, true},
                 {"brim chosen on OK", Base::BrimOnOk, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Square s = cubeAndTower();
        ASSERT_FALSE(HasFatalFailure());
        centreAt(s.x, s.y + s.half + kCube / 2.0f + 2.1f);
        ASSERT_FALSE(HasFatalFailure());
        QStringList refused = c.over ? QStringList{text(kTowerOverModel)} : QStringList{};
        if (c.base == Base::BrimOnOk)
            refused.prepend(text(kRaftOrBrimForWall));
        QStringList basic, expert;
        EXPECT_EQ(basicLetsThrough(basic, c.base), !c.over);
        EXPECT_EQ(basic, refused);
        EXPECT_EQ(expertLetsThrough(expert, c.base), !c.over);
        EXPECT_EQ(expert, refused);
    }
}

// The footprint is the model's outline, not its box: a tower in the free corner of an L-shaped
// model, inside its box but clear of its outline and brim, is let through by both dialogs, and the
// run gives a printer file with no line of the model or its brim inside the tower's square.
TEST_F(TowerOverModelTest, ATowerInTheFreeCornerOfAnLShapedModelSlices)
{
    graphMgr()->newProj();
    load(lShape(QStringLiteral("l.stl")));
    const Square s = towerInTheMiddle();
    ASSERT_FALSE(HasFatalFailure());
    // The free corner's middle lies 7.5 mm right of and behind the middle of the L's box.
    centreAt(s.x - 7.5f, s.y - 7.5f);
    ASSERT_FALSE(HasFatalFailure());
    const cwmesh::AABB box = onlyModel()->allAABB();
    ASSERT_TRUE(box.min.x < s.x - s.half && s.x + s.half < box.max.x && box.min.y < s.y - s.half &&
                s.y + s.half < box.max.y)
        << "the tower stands inside the model's box";
    QStringList basic, expert;
    EXPECT_TRUE(basicLetsThrough(basic, Base::Brim));
    EXPECT_EQ(basic, QStringList{});
    EXPECT_TRUE(expertLetsThrough(expert, Base::Brim));
    EXPECT_EQ(expert, QStringList{});

    engine::SliceProfile profile = baseProfile();
    profile.config.brim.enable = true;
    profile.config.brim.margin = 5.0f;
    profile.config.raft.enable = false;
    sliceAid()->getPrimeTowerProfile(profile);
    const QString out = path(QStringLiteral("l.gx"));
    TaskLog log;
    graph::ModelPtrs all = models();
    ASSERT_TRUE(sliceAid()->startSlice(out, profile, all, false, false));
    ASSERT_TRUE(log.waitStops(1));
    ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
    QCoreApplication::processEvents();
    ASSERT_EQ(log.events, QStringList{"finished"});

    const QByteArray file = bytesOf(out);
    const int start = file.indexOf(";perimeter_shells:");
    ASSERT_GE(start, 0) << "no G-code in the printer file";
    printercheck::Expectations want;
    want.tower = {s.x - s.half, s.y - s.half, s.x + s.half, s.y + s.half};
    want.pathWidth = profile.config.pathWidth;
    want.towerLineWidth = profile.config.pathWidth;
    want.maxForeignArea = 0.0;
    const printercheck::Report report = printercheck::check(file.mid(start).toStdString(), want);
    EXPECT_EQ(report.foreignArea, 0.0) << report.faultText();
    EXPECT_GT(report.towerLayers, 20);
    std::printf("L-shaped model, tower in its free corner, brim: %s\n", report.summary().c_str());
}

// What OK led to: the box's text and format, or the output file's dialog.
struct Outcome
{
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    bool stillOpen = false;
};

// Presses OK on the shown dialog; a box is recorded and closed, a file dialog gets `out`;
// a dialog still open after a box is cancelled.
template <class Dlg>
std::vector<ModalAnswer::Action> pressOk(const QString& out, Outcome& outcome)
{
    return {[](QWidget* w) {
                auto* d = qobject_cast<Dlg*>(w);
                if (!d)
                    return false;
                if constexpr (std::is_same_v<Dlg, SliceDlgExpert>)
                    d->previewChk().setChecked(false), d->printChk().setChecked(false);
                d->okBtn().click();
                return true;
            },
            [out, &outcome](QWidget* w) {
                if (qobject_cast<Dlg*>(w))
                    return false;
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    outcome.shown = box->text();
                    outcome.format = box->textFormat();
                    QAbstractButton* b = box->button(QMessageBox::Ok);
                    (b ? b : box->button(QMessageBox::No))->click();
                    return true;
                }
                outcome.shown = QStringLiteral("file dialog");
                return chooseFile(out)(w);
            },
            [&outcome](QWidget* w) {
                auto* d = qobject_cast<Dlg*>(w);
                if (!d)
                    return false;
                outcome.stillOpen = d->isVisible();
                d->cancelBtn().click();
                return true;
            }};
}

// On OK: with the tower over the cube the box comes, the dialog stays and nothing runs; with
// it beside the cube the output file is asked for and the slicing runs to its end.
TEST_F(TowerOverModelTest, OkRefusesBeforeTheRunAndSlicesBesideTheModel)
{
    const QString refusedBox = text(kTowerOverModel);
    for (const bool expert : {false, true}) {
        for (const bool over : {true, false}) {
            SCOPED_TRACE(expert ? "expert dialog" : "basic dialog");
            SCOPED_TRACE(over ? "tower over the cube" : "tower beside the cube");
            const Square s = cubeAndTower();
            ASSERT_FALSE(HasFatalFailure());
            besideRight(s, over ? -2.0f : 5.0f);
            const QString out = path(QStringLiteral("out-%1-%2.gx").arg(int(expert)).arg(int(over)));
            Outcome outcome;
            std::vector<ModalAnswer::Action> steps =
                expert ? pressOk<SliceDlgExpert>(out, outcome) : pressOk<SliceDlg>(out, outcome);
            if (!over)
                steps.pop_back(); // the dialog closes itself once the run starts
            TaskLog log;
            {
                Answers answers(steps);
                execSliceDialog(expert, &m_profiles);
                EXPECT_TRUE(answers.done());
            }
            if (over) {
                EXPECT_EQ(outcome.shown, refusedBox);
                EXPECT_EQ(outcome.format, Qt::PlainText);
                EXPECT_TRUE(outcome.stillOpen);
                EXPECT_TRUE(log.started.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(out));
                continue;
            }
            EXPECT_EQ(outcome.shown, QStringLiteral("file dialog"));
            ASSERT_TRUE(log.waitStops(1));
            ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
            QCoreApplication::processEvents();
            EXPECT_EQ(log.events, QStringList{"finished"});
            EXPECT_TRUE(bytesOf(out).startsWith("xgcode 1.0\n"));
        }
    }
}

// With the tower on, Maximum keeps the model's room from the tower as from the plate's edges, the
// model in the middle of the plate and standing on it, also after a turn that left it below the
// plate: OK in the basic dialog lets it through, with a raft or without, and the file the real
// engine writes has the tower where it stands and passes the checker.
TEST_F(TowerOverModelTest, MaximumKeepsTheTowersRoomAndSlices)
{
    const struct
    {
        const char* name;
        float x, y; // the tower's centre
        bool turned;
        int raft;
    } cases[] = {
        {"tower behind, to the right", 80, 60, false, SRaftNone},
        {"tower on the left, raft", -100, 0, false, SRaftAuto},
        {"tower in front, turned below the plate", 0, -80, true, SRaftNone},
    };
    CfgSliceMachine& choices = Singleton<ConfigMgr>::instance()->m_slice.machines.at(kKivII);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choices.raft = c.raft;
        graphMgr()->newProj();
        load(cube(QStringLiteral("bar.stl"), kCube));
        // A bar 10 by 10 by 1 mm, or 10 by 100 by 3 mm turned about Y to stand 10 mm tall about its
        // middle, 3.5 mm below the plate.
        editModel([&] {
            graphMgr()->scalePickedModel(1.0f, c.turned ? 10.0f : 1.0f, c.turned ? 0.3f : 0.1f);
            if (c.turned)
                graphMgr()->rotatePickedModel(0.0f, 1.0f, 0.0f, 90.0f);
        });
        const Square s = towerAt(c.x, c.y);
        ASSERT_FALSE(HasFatalFailure());
        const float margin = sliceAid()->maximumMargin();
        editModel([margin] { graphMgr()->maximizePickedModel(margin); });
        const cwmesh::AABB box = onlyModel()->allAABB();
        EXPECT_NEAR(box.min.z, 0.0f, 0.001f) << "standing on the plate";
        EXPECT_NEAR(box.getCenter().x, 0.0f, 0.01f) << "centred";
        EXPECT_NEAR(box.getCenter().y, 0.0f, 0.01f) << "centred";
        EXPECT_TRUE(graphMgr()->modelsOffPlate().empty());
        const bool clear = box.max.x + margin <= s.x - s.half + 0.01f || box.min.x - margin >= s.x + s.half - 0.01f ||
                           box.max.y + margin <= s.y - s.half + 0.01f || box.min.y - margin >= s.y + s.half - 0.01f;
        EXPECT_TRUE(clear) << "the room is kept from the tower";
        EXPECT_TRUE(box.getSize().x > 60.0f || box.getSize().y > 60.0f) << "still sized to what room there is";

        const QString out = path(QStringLiteral("maximum-%1.gx").arg(int(&c - cases)));
        Outcome outcome;
        TaskLog log;
        {
            // A refusal leaves the dialog open: the last step cancels it. Let through, the dialog
            // closes itself once the run starts.
            Answers answers(pressOk<SliceDlg>(out, outcome));
            execSliceDialog(false, &m_profiles);
        }
        ASSERT_EQ(outcome.shown, QStringLiteral("file dialog")) << "OK lets it through";
        ASSERT_TRUE(log.waitStops(1));
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        ASSERT_EQ(log.events, QStringList{"finished"});
        const QByteArray file = bytesOf(out);
        const int start = file.indexOf(";perimeter_shells:");
        ASSERT_GE(start, 0) << "no G-code in the printer file";
        engine::SliceProfile profile;
        ASSERT_TRUE(sliceAid()->getOpeningProfile(profile));
        printercheck::Expectations want;
        want.tower = {s.x - s.half, s.y - s.half, s.x + s.half, s.y + s.half};
        want.pathWidth = profile.config.pathWidth;
        want.towerLineWidth = profile.config.pathWidth;
        want.plateX = uiState()->machine().frameSizeX;
        want.plateY = uiState()->machine().frameSizeY;
        const cwslicer::slicer_config_t& config = profile.config;
        want.padBead = config.preExtrude.pathWidth;
        want.padRatio = config.extrusionRatio;
        want.filamentArea = M_PI * config.filamentDiameter * config.filamentDiameter / 4.0;
        // Over the raft the models' first lines are as thick as they reach above its gap.
        want.filamentPerMm3 = config.extrusionRatio / want.filamentArea;
        if (config.raft.enable) {
            const auto& raft = config.raft;
            want.raftLayers = raft.bottomLayerCnt + raft.bottomAboveLayerCnt + raft.middleLayerCnt + raft.topLayerCnt;
            want.raftGap = raft.liftHeight;
        }
        const printercheck::Report report = printercheck::check(file.mid(start).toStdString(), want);
        EXPECT_TRUE(report.faults.empty()) << report.faultText();
        EXPECT_GT(report.towerLayers, 0);
        std::printf("%s: model %.1f x %.1f mm, margin %.1f mm, %s\n", c.name, box.getSize().x, box.getSize().y,
                    margin, report.summary().c_str());
    }
}

// The least and greatest X and Y the head is sent to by the G-code's moves.
struct MoveRange
{
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    int moves = 0;
};

MoveRange moveRange(const QByteArray& gcode)
{
    MoveRange r;
    for (const QByteArray& line : gcode.split('\n')) {
        QList<QByteArray> words = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).simplified().split(' ');
        if (!words.isEmpty() && words.front().startsWith('N'))
            words.removeFirst();
        if (words.isEmpty() || (words.front() != "G1" && words.front() != "G0"))
            continue;
        for (const QByteArray& word : words.mid(1)) {
            bool number = false;
            const double v = word.mid(1).toDouble(&number);
            if (number && word.startsWith('X'))
                r.minX = std::min(r.minX, v), r.maxX = std::max(r.maxX, v);
            else if (number && word.startsWith('Y'))
                r.minY = std::min(r.minY, v), r.maxY = std::max(r.maxY, v);
        }
        ++r.moves;
    }
    return r;
}

// The tower set at the back right of a KIV II lies off the KIV's plate once the machine is
// changed: Yes to the question slices without it, the finished box names it with the models
// left out, and no move of the file leaves the plate.
TEST_F(TowerOverModelTest, ATowerOffThePlateAfterAMachineChangeIsLeftOutAndNamed)
{
    CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
    cfg.machines.at(kKiv) = CfgSliceMachine{kPla, kPla, SSupportNone, SRaftNone, SSlnStandard, false, false};
    for (const bool expert : {false, true}) {
        SCOPED_TRACE(expert ? "expert dialog" : "basic dialog");
        uiState()->setMachineId(kKivII, nullptr);
        graphMgr()->newProj();
        load(cube(QStringLiteral("c.stl"), kCube));
        towerAt(100.0f, 90.0f);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(graphMgr()->isPrimeTowerOutOfFrame());
        uiState()->setMachineId(kKiv, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(graphMgr()->isPrimeTowerOutOfFrame());
        ASSERT_TRUE(graphMgr()->modelsOffPlate().empty());

        const QString out = path(QStringLiteral("kiv-%1.gx").arg(int(expert)));
        const ModalAnswer::Action pressOk = pressOnSliceDialog(true);
        TaskLog log;
        Answers answers({pressOk, pressOn(text(kTowerOffPlatform), QMessageBox::Yes), chooseFile(out),
                         pressOn(text(kLeftOut).arg(text(kTowerName)), QMessageBox::Ok)});
        execSliceDialog(expert, &m_profiles);
        ASSERT_TRUE(log.waitStops(1));
        ASSERT_TRUE(waitUntil([&] { return answers.done() && !taskMgr()->isBusy(); }, 180000)) << answers.count();
        EXPECT_EQ(log.events, QStringList{"finished"});
        const QByteArray file = bytesOf(out);
        const MoveRange r = moveRange(file.mid(file.indexOf(";perimeter_shells:")));
        ASSERT_GT(r.moves, 100);
        std::printf("moves X %.2f .. %.2f, Y %.2f .. %.2f\n", r.minX, r.maxX, r.minY, r.maxY);
        EXPECT_GE(r.minX, -75.0);
        EXPECT_LE(r.maxX, 75.0);
        EXPECT_GE(r.minY, -75.0);
        EXPECT_LE(r.maxY, 75.0);
    }
    uiState()->setMachineId(kKivII, nullptr);
}

// A vase spirals without a stop: with the tower printed both dialogs refuse it and say why;
// without a tower, or with the tower off the plate left out, the vase slices.
TEST_F(TowerOverModelTest, VaseModeWithAPrintedTowerIsRefusedByBothDialogs)
{
    const auto towerBeside = [this] { besideRight(cubeAndTower(), 5.0f); };
    const auto noTower = [this] {
        graphMgr()->newProj();
        load(cube(QStringLiteral("c.stl"), kCube));
        ASSERT_FALSE(graphMgr()->isPrimeTowerShow());
    };
    const auto towerOffThePlate = [this] {
        graphMgr()->newProj();
        load(cube(QStringLiteral("c.stl"), kCube));
        towerAt(100.0f, 90.0f);
        uiState()->setMachineId(kKiv, nullptr);
        ASSERT_TRUE(graphMgr()->isPrimeTowerOutOfFrame());
    };
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        bool vase;
        QStringList shown;
    } cases[] = {
        {"vase, tower beside", towerBeside, true, {text(kVaseWithTower)}},
        {"no vase, tower beside", towerBeside, false, {}},
        {"vase, no tower", noTower, true, {}},
        {"vase, tower off the plate and left out", towerOffThePlate, true, {text(kTowerOffPlatform)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uiState()->setMachineId(kKivII, nullptr);
        c.arrange();
        ASSERT_FALSE(HasFatalFailure());
        const bool refused = c.shown.contains(text(kVaseWithTower));
        QStringList basic, expert;
        EXPECT_EQ(basicLetsThrough(basic, Base::None, c.vase), !refused);
        EXPECT_EQ(basic, c.shown);
        EXPECT_EQ(expertLetsThrough(expert, Base::None, c.vase), !refused);
        EXPECT_EQ(expert, c.shown);
    }
    uiState()->setMachineId(kKivII, nullptr);
}

} // namespace
