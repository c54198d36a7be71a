// The support, prime-tower and overhang option dialogs, opened as the user opens them.
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../HoldTask.h"

#include "overlay/OverhangPrefDlg.h"
#include "overlay/OverlayMenu.h"
#include "overlay/PrimeTowerOptDlg.h"
#include "overlay/SupportOptDlg.h"
#include "settings/DataMgr.h"
#include "utils/Utils.h"
#include "widgets/ClampSpin.h"
#include "widgets/ImgPushBtn.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>

#include <functional>

namespace {

using F = SupportOptDlg::Field;

ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

QVariant inFile(const char* key)
{
    QSettings file(Utils::joinPath(Singleton<PathMgr>::instance()->m_userDir, QStringLiteral("config")),
                   QSettings::IniFormat);
    return file.value(QLatin1String(key));
}

QPushButton* button(QWidget* dlg, int textId)
{
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == text(textId))
            return b;
    ADD_FAILURE() << "no button " << textId;
    return nullptr;
}

// Replaces what the field shows by `typed`, as the user types it, and leaves the field as Tab
// does (Return would press OK as well): the field takes a number in range, and notes anything
// else beside itself; the note, and any box (none should open), join `told`.
void type(QDoubleSpinBox* box, const QString& typed, QStringList* told = nullptr)
{
    QStringList texts;
    ModalAnswer answer(ModalAnswer::everyBox(texts));
    auto* edit = box->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &left);
    QCoreApplication::processEvents();
    EXPECT_EQ(texts, QStringList()) << "no window for a typed value";
    if (told)
        *told << toldFor(box, texts);
}

// Holds the task thread as a task that works on the document does.
class DocumentHold : public HoldTask
{
public:
    bool usesDocument() const override { return true; }
};

class OptionDlgsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_support = config()->m_support;
        m_tower = config()->m_primeTower;
        m_angle = config()->overhangThresh;
    }
    void TearDown() override
    {
        PanelTest::TearDown();
        config()->m_support = m_support;
        config()->m_primeTower = m_tower;
        config()->overhangThresh = m_angle;
        switchLanguage("en_US");
    }

    // Clicks the panel's button of mode `mode` and runs `inside` in the dialog it opens, which
    // `inside` has to close.
    template <class D>
    void openFromPanel(int mode, OverlayMenu::Btn btn, std::function<void(D*)> inside)
    {
        uiState()->setUiMode(mode, nullptr);
        bool ran = false;
        ModalAnswer answer(onDialog<D>([&](D* d) {
            inside(d);
            ran = true;
        }));
        QTest::mouseClick(menu->button(btn), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(ran);
    }
    void supportDlg(std::function<void(SupportOptDlg*)> inside)
    {
        openFromPanel<SupportOptDlg>(2, OverlayMenu::SupportOpt, std::move(inside));
    }
    void towerDlg(std::function<void(PrimeTowerOptDlg*)> inside)
    {
        openFromPanel<PrimeTowerOptDlg>(4, OverlayMenu::TowerOpt, std::move(inside));
    }

    // A box hanging 5 mm over the plate.
    void hangingBox()
    {
        open(box(0, 10));
        facade()->movePickedModel(0, 0, 5);
    }

    // Supports under the models, as the panel's button makes them.
    void generateSupports()
    {
        uiState()->setUiMode(2, nullptr);
        ModalAnswer done(ModalAnswer::press(QMessageBox::Ok));
        QTest::mouseClick(menu->button(OverlayMenu::AutoSupport), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(waitUntil([&] { return !tasks()->isBusy() && done.answered(); }, 120000));
        ASSERT_GT(facade()->getModelSupportCnt(), 0);
    }

    CfgSupport m_support;
    CfgPrimeTower m_tower;
    float m_angle = 0;
};

} // namespace

// A change of kind takes the supports of the old kind away, with the support editing history
// that could bring them back; with supports it asks first, and No changes nothing.
TEST_F(OptionDlgsTest, KindSwitchRemovesSupportsAndHistoryOnlyWhenAgreed)
{
    struct Row
    {
        bool supports;
        QMessageBox::StandardButton answer; // NoButton: no question expected
        bool changed;
    };
    const Row rows[] = {
        {true, QMessageBox::No, false},
        {true, QMessageBox::Yes, true},
        {false, QMessageBox::NoButton, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        facade()->newProj();
        config()->m_support = Singleton<DataMgr>::instance()->m_supportCfg;
        config()->m_support.linePillarSize = 2.0;
        ConfigMgr::syncSupport();
        hangingBox();
        generateSupports();
        if (!r.supports) // cleared as a step of the history
            QTest::mouseClick(menu->button(OverlayMenu::ClearSupport), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        const int supports = facade()->getModelSupportCnt();
        ASSERT_EQ(supports > 0, r.supports);
        ASSERT_TRUE(facade()->canUndoEdit());

        bool asked = false;
        supportDlg([&](SupportOptDlg* d) {
            EXPECT_TRUE(d->treeButton()->isChecked());
            d->linearButton()->click();
            d->field(F::PillarSize)->setValue(3.0);
            ModalAnswer question(ModalAnswer::press(r.answer == QMessageBox::NoButton ? QMessageBox::No : r.answer));
            button(d, 156)->click();
            asked = question.answered();
            if (asked)
                EXPECT_EQ(question.text(), text(571));
            EXPECT_EQ(d->isVisible(), !r.changed);
            if (d->isVisible())
                button(d, 150)->click();
        });
        EXPECT_EQ(asked, r.answer != QMessageBox::NoButton);
        EXPECT_EQ(facade()->getModelSupportCnt(), r.changed ? 0 : supports);
        EXPECT_EQ(facade()->canUndoEdit(), !r.changed);
        EXPECT_EQ(config()->m_support.type, r.changed ? 1 : 0);
        EXPECT_DOUBLE_EQ(config()->m_support.linePillarSize, r.changed ? 3.0 : 2.0);
        EXPECT_EQ(inFile("support/type").toInt(), r.changed ? 1 : 0);
        EXPECT_DOUBLE_EQ(inFile("support/linePillarSize").toDouble(), r.changed ? 3.0 : 2.0);
    }
}

// The kind stored decides the rows shown; Restore Defaults resets only the rows of the kind
// shown, the angle and the touch box, and stores nothing.
TEST_F(OptionDlgsTest, StoredKindShowsItsRowsAndRestoreDefaultsResetsOnlyThem)
{
    const CfgSupport& factory = Singleton<DataMgr>::instance()->m_supportCfg;
    const CfgSupport changed{0, 30, 5, 9, 2, 7, true};
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        config()->m_support = changed;
        config()->m_support.type = kind;
        supportDlg([&](SupportOptDlg* d) {
            EXPECT_EQ(d->windowTitle(), text(32));
            EXPECT_EQ(d->linearButton()->isChecked(), kind == 1);
            const bool tree = kind == 0;
            const std::pair<F, bool> rows[] = {{F::Angle, true},      {F::PostSize, tree}, {F::BaseSize, tree},
                                               {F::BaseHeight, tree}, {F::PillarSize, !tree}};
            for (const auto& row : rows) {
                EXPECT_EQ(d->field(row.first)->isVisible(), row.second) << row.first;
                EXPECT_EQ(d->caption(row.first)->isVisible(), row.second) << row.first;
            }
            button(d, 159)->click();
            EXPECT_DOUBLE_EQ(d->field(F::Angle)->value(), factory.overhagThresh);
            EXPECT_FALSE(d->touchBox()->isChecked());
            EXPECT_DOUBLE_EQ(d->field(F::PostSize)->value(), tree ? factory.treePostSize : changed.treePostSize);
            EXPECT_DOUBLE_EQ(d->field(F::BaseSize)->value(), tree ? factory.treeBaseSize : changed.treeBaseSize);
            EXPECT_DOUBLE_EQ(d->field(F::BaseHeight)->value(), tree ? factory.treeBaseHeight : changed.treeBaseHeight);
            EXPECT_DOUBLE_EQ(d->field(F::PillarSize)->value(), tree ? changed.linePillarSize : factory.linePillarSize);
            EXPECT_EQ(d->linearButton()->isChecked(), kind == 1);
            button(d, 150)->click();
        });
        EXPECT_DOUBLE_EQ(config()->m_support.overhagThresh, changed.overhagThresh);
        EXPECT_TRUE(config()->m_support.touchPlatOnly);
    }
    // Switching the kind shows the other kind's rows.
    supportDlg([](SupportOptDlg* d) {
        d->treeButton()->click();
        EXPECT_TRUE(d->field(F::PostSize)->isVisible());
        EXPECT_FALSE(d->field(F::PillarSize)->isVisible());
        button(d, 150)->click();
    });
}

// Typed values beyond either end become that end, an emptied field keeps its value, and a
// German comma is read as the decimal point. Only the fields of the kind chosen are stored.
// What lies outside a field's range is told and leaves the value the dialog showed; what is
// in range is stored, read as the field's locale means it.
TEST_F(OptionDlgsTest, TypedSupportValuesAreTakenOrRefused)
{
    config()->m_support = Singleton<DataMgr>::instance()->m_supportCfg;
    const CfgSupport before = config()->m_support;
    QStringList told;
    supportDlg([&told](SupportOptDlg* d) {
        d->field(F::BaseHeight)->setLocale(QLocale(QLocale::German));
        type(d->field(F::Angle), "90", &told);
        type(d->field(F::PostSize), "0", &told);
        type(d->field(F::BaseSize), "", &told);
        type(d->field(F::BaseHeight), "2,5", &told);
        type(d->field(F::PillarSize), "4", &told);
        d->touchBox()->click();
        button(d, 156)->click();
    });
    // The pillar belongs to the other kind: hidden, and not stored, whatever it takes.
    ASSERT_GE(told.size(), 3) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("90"))) << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("0"))) << told[1].toStdString();
    EXPECT_TRUE(told[2].startsWith(QStringLiteral("Enter a number from"))) << told[2].toStdString();
    const CfgSupport& s = config()->m_support;
    EXPECT_DOUBLE_EQ(s.overhagThresh, before.overhagThresh);
    EXPECT_DOUBLE_EQ(s.treePostSize, before.treePostSize);
    EXPECT_DOUBLE_EQ(s.treeBaseSize, before.treeBaseSize);
    EXPECT_DOUBLE_EQ(s.treeBaseHeight, 2.5);
    EXPECT_DOUBLE_EQ(s.linePillarSize, before.linePillarSize);
    EXPECT_TRUE(s.touchPlatOnly);
    EXPECT_DOUBLE_EQ(inFile("support/overhagThresh").toDouble(), before.overhagThresh);
    EXPECT_TRUE(inFile("support/touchPlatOnly").toBool());
}

// The wall stays below half the tower: a wall of exactly half would be changed by the
// settings at the next start.
TEST_F(OptionDlgsTest, WallMaximumFollowsTheSize)
{
    PrimeTowerOptDlg dlg;
    const std::pair<double, double> rows[] = {{10, 4.9}, {12.5, 6.2}, {20, 9.9}, {25, 12.4}, {100, 49.9}, {5, 4.9}};
    for (const auto& r : rows) {
        dlg.sizeBox()->setValue(r.first);
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->maximum(), r.second) << r.first;
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->minimum(), 1.0) << r.first;
    }
    EXPECT_DOUBLE_EQ(dlg.sizeBox()->value(), 10.0);
    dlg.sizeBox()->setValue(25);
    dlg.thicknessBox()->setValue(8);
    dlg.sizeBox()->setValue(10);
    EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 4.9);
}

// A wall lowered because the size became smaller says so beside the field, its refusal names
// the size as what sets its range, and the wall given comes back once the size allows it.
TEST_F(OptionDlgsTest, AWallLoweredForTheSizeSaysSoAndComesBack)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        const QLocale locale(language);
        PrimeTowerOptDlg dlg;
        dlg.sizeBox()->setLocale(locale);
        dlg.thicknessBox()->setLocale(locale);
        dlg.sizeBox()->setValue(20);
        dlg.thicknessBox()->setValue(9);
        dlg.show();
        FieldNote* note = dlg.thicknessBox()->followNote();
        EXPECT_FALSE(note->marked());

        type(dlg.sizeBox(), QStringLiteral("10"));
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 4.9);
        EXPECT_TRUE(note->marked()) << "the wall says it was lowered";
        EXPECT_TRUE(note->told().contains(locale.toString(9.0, 'f', 1) + QStringLiteral("mm")))
            << note->told().toStdString();
        EXPECT_TRUE(note->told().contains(text(436))) << note->told().toStdString();

        QStringList told;
        type(dlg.thicknessBox(), QStringLiteral("5"), &told);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(locale.toString(4.9, 'f', 1))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(text(802).arg(text(436)))) << "names what sets the range: "
                                                                 << told[0].toStdString();
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 4.9);

        type(dlg.sizeBox(), QStringLiteral("20"));
        EXPECT_DOUBLE_EQ(dlg.thicknessBox()->value(), 9.0) << "not kept lowered once the size allows";
        EXPECT_FALSE(note->told().contains(locale.toString(9.0, 'f', 1) + QStringLiteral("mm")))
            << "no longer lowered: " << note->told().toStdString();
        EXPECT_EQ(notedRefusal(dlg.thicknessBox()), QString()) << "a new value and range shown: the refusal is past";
        type(dlg.thicknessBox(), QStringLiteral("8"));
        EXPECT_FALSE(note->marked());
    }
}

// A wall lowered for a smaller tower and stored so by OK is what the dialog holds when it is
// opened again: no note promises the wall it replaced.
TEST_F(OptionDlgsTest, AWallStoredLoweredIsNotNotedAsLoweredAtTheNextOpening)
{
    config()->m_primeTower.size = 20;
    config()->m_primeTower.thickness = 8;
    towerDlg([](PrimeTowerOptDlg* d) {
        type(d->sizeBox(), QStringLiteral("10"));
        EXPECT_DOUBLE_EQ(d->thicknessBox()->value(), 4.9);
        EXPECT_TRUE(d->thicknessBox()->followNote()->marked()) << "lowered before OK";
        button(d, 156)->click();
    });
    ASSERT_DOUBLE_EQ(config()->m_primeTower.thickness, 4.9);
    towerDlg([](PrimeTowerOptDlg* d) {
        EXPECT_DOUBLE_EQ(d->sizeBox()->value(), 10.0);
        EXPECT_DOUBLE_EQ(d->thicknessBox()->value(), 4.9);
        EXPECT_FALSE(d->thicknessBox()->followNote()->marked()) << d->thicknessBox()->followNote()->told().toStdString();
        // Nor does a wider tower bring back the wall of before.
        type(d->sizeBox(), QStringLiteral("20"));
        EXPECT_DOUBLE_EQ(d->thicknessBox()->value(), 4.9);
        button(d, 150)->click();
    });
}

// OK stores both values and gives them to the scene; what is typed in range counts, what is
// not is told and leaves the value shown; Restore Defaults and Cancel store nothing.
TEST_F(OptionDlgsTest, TowerValuesReachTheSettingsAndTheScene)
{
    struct Row
    {
        QLocale::Language language;
        QString size, thickness;
        double storedSize, storedThickness;
    };
    // In this order: each opening shows what the row before stored. Typing follows the
    // size while it is in range, so the wall may be lowered before OK.
    const Row rows[] = {
        {QLocale::English, "12", "0", 12.0, 4.0},  // a wall of 0 refused: the default wall stays
        {QLocale::German, "12,5", "6", 12.5, 6.0},
        {QLocale::English, "25", "8", 25.0, 8.0},
        {QLocale::English, "150", "80", 25.0, 8.0}, // both refused: what was stored stays
        {QLocale::English, "30", "", 30.0, 8.0},    // emptied: refused, the wall shown stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size.toStdString());
        towerDlg([&](PrimeTowerOptDlg* d) {
            EXPECT_EQ(d->windowTitle(), text(435));
            d->sizeBox()->setLocale(QLocale(r.language));
            d->thicknessBox()->setLocale(QLocale(r.language));
            type(d->sizeBox(), r.size);
            type(d->thicknessBox(), r.thickness);
            button(d, 156)->click();
        });
        EXPECT_DOUBLE_EQ(config()->m_primeTower.size, r.storedSize);
        EXPECT_DOUBLE_EQ(config()->m_primeTower.thickness, r.storedThickness);
        EXPECT_DOUBLE_EQ(inFile("primeTower/size").toDouble(), r.storedSize);
        EXPECT_DOUBLE_EQ(inFile("primeTower/thickness").toDouble(), r.storedThickness);
        EXPECT_FLOAT_EQ(facade()->getPrimeTowerSize(), float(r.storedSize));
        EXPECT_FLOAT_EQ(facade()->getPrimeTowerThickness(), float(r.storedThickness));
    }
    towerDlg([](PrimeTowerOptDlg* d) {
        EXPECT_DOUBLE_EQ(d->sizeBox()->value(), 30.0);
        button(d, 159)->click();
        EXPECT_DOUBLE_EQ(d->sizeBox()->value(), 20.0);
        EXPECT_DOUBLE_EQ(d->thicknessBox()->value(), 4.0);
        button(d, 150)->click();
    });
    EXPECT_DOUBLE_EQ(config()->m_primeTower.size, 30.0);
    EXPECT_FLOAT_EQ(facade()->getPrimeTowerSize(), 30.0f);
}

// The stored angle reaches the view when the dialog is built; OK applies and stores a new
// one at once; one outside the field is told and leaves the angle shown; Cancel keeps the old one.
TEST_F(OptionDlgsTest, OverhangAngleAppliedAtStartAndOnOk)
{
    config()->overhangThresh = 35.0f;
    OverhangPrefDlg dlg(nullptr);
    EXPECT_FLOAT_EQ(facade()->getSteepAngle(), 35.0f);
    EXPECT_EQ(dlg.windowTitle(), text(85));
    EXPECT_DOUBLE_EQ(dlg.angleBox()->minimum(), 20.0);
    EXPECT_DOUBLE_EQ(dlg.angleBox()->maximum(), 75.0);
    EXPECT_DOUBLE_EQ(dlg.angleBox()->singleStep(), 5.0);
    EXPECT_EQ(dlg.angleBox()->decimals(), 0);

    const auto run = [&dlg](const QString& typed, int btn) {
        ModalAnswer answer([&](QWidget* w) {
            if (w != &dlg)
                return false;
            type(dlg.angleBox(), typed);
            button(&dlg, btn)->click();
            return true;
        });
        dlg.exec();
        EXPECT_TRUE(answer.answered());
    };
    const std::pair<QString, float> rows[] = {{"60", 60.0f}, {"90", 60.0f}, {"20", 20.0f}, {"5", 20.0f}, {"", 20.0f}};
    for (const auto& r : rows) {
        run(r.first, 156);
        EXPECT_FLOAT_EQ(facade()->getSteepAngle(), r.second) << r.first.toStdString();
        EXPECT_FLOAT_EQ(config()->overhangThresh, r.second);
        EXPECT_FLOAT_EQ(inFile("general_/overhangThresh").toFloat(), r.second);
    }
    run("50", 150);
    EXPECT_FLOAT_EQ(facade()->getSteepAngle(), 20.0f);
    EXPECT_FLOAT_EQ(config()->overhangThresh, 20.0f);
}

// While a task works on the document, the document would refuse the removal of supports or
// the new tower without a word: OK says so instead, and the dialog stays with nothing stored.
TEST_F(OptionDlgsTest, OkWhileATaskUsesTheDocumentSaysSoAndStoresNothing)
{
    config()->m_support.type = 0;
    config()->m_primeTower.size = 20.0;
    const auto expectRefused = [](QDialog* d, const std::function<void()>& change) {
        ModalAnswer busy(ModalAnswer::press(QMessageBox::Ok));
        change();
        button(d, 156)->click();
        EXPECT_TRUE(busy.answered());
        EXPECT_EQ(busy.text(), text(592));
        EXPECT_TRUE(d->isVisible());
        button(d, 150)->click();
    };
    DocumentHold hold;
    ASSERT_TRUE(tasks()->doTask(&hold));
    supportDlg([&](SupportOptDlg* d) { expectRefused(d, [d] { d->linearButton()->click(); }); });
    towerDlg([&](PrimeTowerOptDlg* d) { expectRefused(d, [d] { d->sizeBox()->setValue(50); }); });
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    EXPECT_EQ(config()->m_support.type, 0);
    EXPECT_DOUBLE_EQ(config()->m_primeTower.size, 20.0);
}

// The minimum widths follow the font preset; titles and captions follow the language.
TEST_F(OptionDlgsTest, WidthsByPresetAndTextsByLanguage)
{
    SupportOptDlg support;
    PrimeTowerOptDlg tower;
    OverhangPrefDlg overhang(nullptr);
    const int rows[][3] = {{0, 350, 320}, {1, 525, 480}, {2, 700, 640}, {6, 700, 640}};
    for (const auto& r : rows) {
        uiState()->setFontSize(r[0], nullptr);
        EXPECT_EQ(support.minimumWidth(), r[1]) << r[0];
        EXPECT_EQ(tower.minimumWidth(), r[1]) << r[0];
        EXPECT_EQ(overhang.minimumWidth(), r[2]) << r[0];
    }
    uiState()->setFontSize(0, nullptr);

    testLanguages().write("de_DE", {{"def", "Supports Options", "Stützoptionen"},
                                    {"def", "Wiping Tower Options", "Reinigungsturm"},
                                    {"def", "Set Overhang Threshold", "Überhangwinkel"},
                                    {"def", "Pillar Size", "Säulengröße"}});
    switchLanguage("de_DE");
    EXPECT_EQ(support.windowTitle(), QString::fromUtf8("Stützoptionen"));
    EXPECT_EQ(tower.windowTitle(), QStringLiteral("Reinigungsturm"));
    EXPECT_EQ(overhang.windowTitle(), QString::fromUtf8("Überhangwinkel"));
    EXPECT_EQ(support.caption(F::PillarSize)->text(), TextMgr::getAppendColon(TextId{433}));
    EXPECT_TRUE(support.caption(F::PillarSize)->text().startsWith(QString::fromUtf8("Säulengröße")));
}
