#include "OverlayTestApp.h"
#include "../FieldNotes.h"

#include "back/tasks/TaskGenSupport.h"
#include "overlay/HideHeightWgt.h"

#include <QMessageBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QSignalSpy>
#include <QVector3D>

namespace {

// The clip height with models of a chosen height range in the document.
class ClipHeightTest : public OverlayTest
{
protected:
    void TearDown() override
    {
        QLocale::setDefault(m_locale);
        uiState()->setUiMode(0, nullptr);
    }

    // The models' range as the widget shows it on entering support editing.
    void enter(HideHeightWgt& w)
    {
        uiState()->setUiMode(2, nullptr);
        slider = w.findChild<QSlider*>();
        edit = w.findChild<QLineEdit*>();
        caption = w.findChild<QLabel*>();
    }

    // Types and confirms with Return; a refusal noted beside the field, and any box (none
    // should open).
    QStringList type(const QString& text)
    {
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        return toldFor(edit, boxes);
    }

    QSlider* slider = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* caption = nullptr;
    QLocale m_locale;
};

} // namespace

TEST_F(ClipHeightTest, RangeFromTheModelsRoundedOutwardToTenths)
{
    struct Row
    {
        double bottom, top;
        int sliderMin, sliderMax;
        const char* field;
        const char* caption;
    };
    // Loaded models are laid on the plate: the bottom is 0 unless moved up.
    const Row rows[] = {
        {0, 25.347, 0, 254, "0.00", "25.40\nmm"},
        {0, 10.01, 0, 101, "0.00", "10.10\nmm"},
    };
    for (const Row& r : rows) {
        facade()->newProj();
        open(box(r.bottom, r.top));
        HideHeightWgt w;
        enter(w);
        EXPECT_EQ(slider->minimum(), r.sliderMin);
        EXPECT_EQ(slider->maximum(), r.sliderMax);
        EXPECT_EQ(slider->value(), r.sliderMin);
        EXPECT_EQ(edit->text(), r.field);
        EXPECT_EQ(caption->text(), r.caption);
        uiState()->setUiMode(0, nullptr);
    }
}

TEST_F(ClipHeightTest, EmptyDocumentGivesAnEmptyRange)
{
    HideHeightWgt w;
    enter(w);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 0);
    EXPECT_EQ(edit->text(), "0.00");
    EXPECT_EQ(caption->text(), "0.00\nmm");
}

TEST_F(ClipHeightTest, RaisedModelsGiveTheBottomRoundedDown)
{
    const std::pair<float, const char*> rows[] = {{1.26f, "1.20"}, {0.04f, "0.00"}};
    for (const auto& r : rows) {
        facade()->newProj();
        open(box(0, 10));
        facade()->pickAll();
        facade()->movePickedModel(0, 0, r.first);
        HideHeightWgt w;
        enter(w);
        EXPECT_EQ(edit->text(), r.second) << r.first;
        EXPECT_EQ(slider->minimum(), int(QString::fromLatin1(r.second).toDouble() * 10)) << r.first;
        uiState()->setUiMode(0, nullptr);
    }
}

// A height in range reaches the slider, shown as the field writes numbers; one beyond the models
// goes to the nearest height within them, with no note, and reaches the slider as well.
TEST_F(ClipHeightTest, TypedHeightsAreTakenOrCorrectedAndReachTheSlider)
{
    using Row = TypedInLocale;
    const Row rows[] = {
        {QLocale::English, "30", "25.40", 254},   {QLocale::English, "-3", "0.00", 0},
        {QLocale::English, "12.5", "12.50", 125}, {QLocale::German, "12,5", "12,50", 125},
        {QLocale::German, "12.5", "0,00", 0}, // a dot: no number in German
        {QLocale::German, "30", "25,40", 254},    {QLocale::German, "-3", "0,00", 0},
        {QLocale::English, "12,5", "0.00", 0}, // a comma: no number in English
        {QLocale::English, "abc", "0.00", 0},
    };
    open(box(0, 25.347));
    for (const Row& r : rows) {
        QLocale::setDefault(QLocale(r.language));
        HideHeightWgt w;
        w.show();
        enter(w);
        // The slider stands at another height first, so that the entry moves it.
        slider->setValue(37);
        EXPECT_EQ(type(QString::fromUtf8(r.typed)), QStringList()) << r.typed << ": no box, no note";
        EXPECT_EQ(edit->text(), QString::fromUtf8(r.field)) << r.typed;
        EXPECT_EQ(slider->value(), r.slider) << r.typed;
        slider->setValue(37);
        EXPECT_EQ(edit->text(), QLocale().toString(3.7, 'f', 2));
        uiState()->setUiMode(0, nullptr);
    }
}

// Support editing starts a history of its own, of support edits only: undoing one leaves the
// models' height range, and with it the user's clip height.
TEST_F(ClipHeightTest, UndoOfASupportEditKeepsTheClipHeight)
{
    open(box(0, 10));
    facade()->pickAll();
    facade()->movePickedModel(0, 0, 5); // hanging in the air: it needs supports
    HideHeightWgt w;
    enter(w);
    ASSERT_EQ(slider->minimum(), 50);
    slider->setValue(120);

    graph::ModelPtrs models;
    facade()->getModelList(models);
    TaskGenSupport generate;
    generate.setArgs(models, Singleton<ConfigMgr>::instance()->m_support);
    ASSERT_TRUE(tasks()->doTask(&generate));
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 120000));
    QCoreApplication::processEvents();
    ASSERT_GT(facade()->getModelSupportCnt(), 0);
    ASSERT_TRUE(facade()->canUndoEdit());

    QSignalSpy undone(facade(), &GraphMgr::undoRedoEdit);
    facade()->undoEdit();
    ASSERT_EQ(undone.count(), 1);
    EXPECT_EQ(facade()->getModelSupportCnt(), 0);
    EXPECT_EQ(slider->value(), 120);
    EXPECT_EQ(edit->text(), "12.00");
}

TEST_F(ClipHeightTest, ModeChangeWhileInThePreviewLeavesItAlone)
{
    open(box(0, 20));
    HideHeightWgt w;
    enter(w);
    slider->setValue(100);
    uiState()->setUiMode(1, nullptr);
    uiState()->setUiMode(1, nullptr);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(edit->text(), "10.00");
}

TEST_F(ClipHeightTest, WidthsByPreset)
{
    HideHeightWgt w;
    for (auto [preset, width] : {std::pair{0, 44}, {1, 66}, {2, 88}, {7, 88}}) {
        uiState()->setFontSize(preset, nullptr);
        EXPECT_EQ(w.findChild<QLineEdit*>()->width(), width) << preset;
        EXPECT_EQ(w.findChild<QLabel*>()->width(), width) << preset;
    }
}
