/*
 * Checks the manager of the interface's modes, fonts and machine settings, and what its setters
 * pass on to the document, the scene and the stored settings. A setter takes the object that asked
 * for the change, and the signals checked here hand it back, except for the font size, where the
 * manager names itself. Effects are read where they land: the render mode from the document, the
 * highlight from the scene, the settings from the configuration. The highlight depends on the UI
 * mode and the support edit mode together, so the table tests set a known mode before the step
 * they check.
 */
#include "DocTestSupport.h"

#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"

#include <QSettings>
#include <QSignalSpy>

#include <stdexcept>

using namespace doctest;

namespace {

using UiState = DocTest;

// Read from the scene and not from the manager, so it shows what was really applied. The tables
// compare it as a plain number.
graph::HighlightType highlight()
{
    return doctest::scene()->highlightType();
}

TEST_F(UiState, UiModeSetsRenderModeAndHighlight)
{
    struct Row
    {
        UiMode mode;
        SupportEditMode supportMode;
        graph::RenderMode renderMode; // after starting from support editing
        int highlightType;
    };
    // The support mode counts in some UI modes only: support mode 1 gives highlight 3 in UI mode 2
    // but 0 in UI mode 7, though both rows end in support editing.
    const Row rows[] = {
        {0, 0, graph::RM_MODEL_EDIT, 1},
        {1, 0, graph::RM_PREVIEW, 0},
        {2, 0, graph::RM_SUPPORT_EDIT, 0},
        {2, 1, graph::RM_SUPPORT_EDIT, 3},
        {2, 2, graph::RM_SUPPORT_EDIT, 1},
        {3, 2, graph::RM_SUPPORT_EDIT, 0}, // keeps the render mode
        {4, 0, graph::RM_PRIME_TOWER_EDIT, 0},
        {7, 1, graph::RM_SUPPORT_EDIT, 0}, // keeps the render mode
    };
    QObject source;
    for (const Row& row : rows) {
        // Both modes in one number: UI mode 2 with support mode 1 is traced as 21.
        SCOPED_TRACE(row.mode * 10 + row.supportMode);
        // Each row starts from UI mode 2. That fixes the old mode the signal must report, and
        // gives the rows for modes 3 and 7 a render mode to keep that does not depend on the row
        // before.
        ui->setUiMode(2, nullptr);
        ui->setSupportEditMode(row.supportMode, nullptr);
        log->clear();
        // Created after the preparing calls, so it counts only the change under test.
        QSignalSpy changed(ui, &UiStateMgr::uiModeChanged);

        ui->setUiMode(row.mode, &source);

        EXPECT_EQ(g->getRenderMode(), row.renderMode);
        EXPECT_EQ(highlight(), row.highlightType);
        EXPECT_EQ(ui->uiMode(), row.mode);
        ASSERT_EQ(changed.count(), 1);
        // The arguments are the new mode, the old mode and the object that asked.
        EXPECT_EQ(changed.at(0), (QVariantList{row.mode, 2, QVariant::fromValue<QObject*>(&source)}));
        if (row.mode == 4) {
            EXPECT_EQ(log->names.last(), QStringLiteral("sceneUpdated")) << "the stored tower settings applied";
        }
    }
}

TEST_F(UiState, SameUiModeAgainRepeatsEverything)
{
    ui->setUiMode(2, nullptr);
    // Changes the highlight behind the manager's back. It returns to 0 only if the second call
    // applies the mode again instead of skipping it as unchanged.
    g->setHighlightType(graph::HT_MODEL);
    QSignalSpy changed(ui, &UiStateMgr::uiModeChanged);
    ui->setUiMode(2, nullptr);
    EXPECT_EQ(highlight(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 2);
}

TEST_F(UiState, SupportEditModeHighlightByUiMode)
{
    struct Row
    {
        UiMode uiMode;
        SupportEditMode mode;
        int highlightType;
    };
    // UI mode 0 gives 1 whatever the support mode is, UI mode 2 gives 0, 3 or 1 by support mode,
    // and the rows for UI modes 1 and 4 give 0.
    const Row rows[] = {
        {0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {2, 0, 0}, {2, 1, 3}, {2, 2, 1}, {1, 1, 0}, {4, 2, 0},
    };
    QObject source;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uiMode * 10 + row.mode);
        ui->setUiMode(row.uiMode, nullptr);
        QSignalSpy changed(ui, &UiStateMgr::supportEditModeChanged);
        ui->setSupportEditMode(row.mode, &source);
        EXPECT_EQ(highlight(), row.highlightType);
        // The mode is stored even where it does not show: {1, 1} leaves the highlight at 0, yet
        // the manager returns 1.
        EXPECT_EQ(ui->supportEditMode(), row.mode);
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(1).value<QObject*>(), &source);
    }
}

// What a drag of the picked cube reports tells the dragging mode the edit tools set.
TEST_F(UiState, EditAndRotateModesChooseTheDrag)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    g->setViewport(0, 0, 800, 600);
    struct Row
    {
        ModelEditMode mode;
        ModelRotateMode rotateMode;
        QStringList dragSignals;
    };
    const QStringList plain{"projStateUpdated", "sceneUpdated"};
    const Row rows[] = {
        {0, 0, QStringList{"pickedModelMoved"} + plain},
        {1, 0, QStringList{"pickedModelRotated", "pickedModelScaled"} + plain},
        {1, 1, plain}, // laying a face flat: no dragging
        {2, 0, QStringList{"pickedModelScaled"} + plain},
        {3, 0, plain},
        {5, 0, plain},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode * 10 + row.rotateMode);
        ui->setModelRotateMode(row.rotateMode, nullptr);
        ui->setModelEditMode(row.mode, nullptr);
        // The drag starts in the middle of the 800 x 600 viewport and goes 10 pixels to the right.
        // The log is cleared after the start, so signals from beginDragPickedModel do not count.
        g->beginDragPickedModel(400, 300);
        log->clear();
        g->dragPickedModel(410, 300, false);
        g->endDragPickedModel();
        // Only as many names as the row lists are compared, so later signals are ignored. A row
        // with the plain list still fails if a moved, rotated or scaled signal comes first.
        EXPECT_EQ(log->names.mid(0, row.dragSignals.size()), row.dragSignals);
    }

    // Outside rotate editing the rotate mode leaves the dragging alone.
    ui->setModelEditMode(0, nullptr);
    ui->setModelRotateMode(1, nullptr);
    g->beginDragPickedModel(400, 300);
    log->clear();
    g->dragPickedModel(410, 300, false);
    g->endDragPickedModel();
    // value() gives an empty string for an empty log, so a missing signal fails the check instead
    // of reading out of range.
    EXPECT_EQ(log->names.value(0), QStringLiteral("pickedModelMoved"));
}

TEST_F(UiState, FontPresets)
{
    struct Row
    {
        FontSize size;
        int pixels[5];
    };
    // The sizes 7 and -1 get the same pixels as size 2, but the manager stores and reports the
    // number as it was given.
    const Row rows[] = {
        {0, {12, 14, 16, 18, 20}}, {1, {18, 20, 22, 26, 30}}, {2, {24, 28, 32, 36, 40}},
        {7, {24, 28, 32, 36, 40}}, {-1, {24, 28, 32, 36, 40}},
    };
    QObject source;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // The value -100 is none of the sizes tested, -1 included, so a size that was never sent
        // cannot pass.
        int calls = 0, sentSize = -100;
        // The pointer from the signal is kept and read after the setter has returned, so the pixel
        // table has to outlive the emission.
        const int* sent = nullptr;
        QObject* sentSource = nullptr;
        QMetaObject::Connection c =
            QObject::connect(ui, &UiStateMgr::fontSizeChanged, [&](int size, int* pixels, QObject* from) {
                ++calls;
                sentSize = size;
                sent = pixels;
                sentSource = from;
            });
        ui->setFontSize(row.size, &source);
        // The lambda refers to variables of this turn of the loop; left connected, it would write
        // to dead ones at the next size change.
        QObject::disconnect(c);
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(sentSize, row.size);
        EXPECT_EQ(sentSource, ui) << "the manager itself, not the caller";
        ASSERT_NE(sent, nullptr);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(sent[i], row.pixels[i]);
            EXPECT_EQ(ui->fontPixels()[i], row.pixels[i]);
        }
        EXPECT_EQ(ui->fontSize(), row.size);
    }
}

TEST_F(UiState, StyleSheetNamesASerifFontForRussianOnlyWhereTheDefaultIsSimSun)
{
    const QString sizeOnly = QStringLiteral("QWidget{font-size:18px;}");
    const QString serif = QStringLiteral("QWidget{font-family:Times New Roman;font-size:18px;}");
    struct Row
    {
        const char* language;
        const char* family;
        QString expected;
    };
    // Language and family must both match exactly, letter case included: RU_ru, simsun and the
    // short ru all get the sheet with the size alone.
    const Row rows[] = {
        {"ru_RU", "SimSun", serif},     {"ru_RU", "DejaVu Sans", sizeOnly}, {"en_US", "SimSun", sizeOnly},
        {"RU_ru", "SimSun", sizeOnly},  {"ru_RU", "simsun", sizeOnly},      {"ru", "SimSun", sizeOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.family);
        EXPECT_EQ(UiStateMgr::fontStyleSheet(row.language, row.family, 18), row.expected);
    }
    // Size 7 uses the largest table, whose first entry is the 24 expected below. With German as
    // the language no serif font is named, whatever the default font of the computer is.
    ui->setFontSize(7, nullptr);
    Singleton<ConfigMgr>::instance()->language = QStringLiteral("de_DE");
    EXPECT_EQ(ui->getFontStyleSheet(), QStringLiteral("QWidget{font-size:24px;}"));
}

TEST_F(UiState, MachineIdWritesTheSettingsAndResizesTheFrame)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    const int id = ui->machineId();
    ASSERT_EQ(id, config->machineId);
    // A frame too small for the cube makes the coming resize visible, since the machine id set
    // below is the one already in use.
    g->setFrameSize(5, 5, 5);
    ASSERT_FALSE(g->isModelInPlatform()) << "a 10 mm cube in a 5 mm frame";
    // The key is removed and the file written, so the id that a separate QSettings reads back
    // later must come from setMachineId.
    config->m_settings.remove(QStringLiteral("history/machineId"));
    config->m_settings.write();

    QObject source;
    QSignalSpy changed(ui, &UiStateMgr::machineIdChanged);
    ui->setMachineId(id, &source);

    EXPECT_TRUE(g->isModelInPlatform()) << "the frame of the machine again";
    QSettings stored(config->m_settings.fileName(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("history/machineId")).toInt(), id);
    ASSERT_EQ(changed.count(), 1);
    // New and old id are the same here: choosing the current machine again is still carried out
    // and reported.
    EXPECT_EQ(changed.at(0), (QVariantList{id, id, QVariant::fromValue<QObject*>(&source)}));
    EXPECT_EQ(ui->machine().id, id);

    // Not in the catalogue: throws, changes nothing, says nothing.
    changed.clear();
    EXPECT_ANY_THROW(ui->setMachineId(987654, &source));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ui->machineId(), id);
    EXPECT_EQ(config->machineId, id);
    EXPECT_EQ(ui->machine().id, id);
}

// Tests make machines current that the catalogue does not hold: all but the settings file
// follows, as when the user picks a machine.
TEST_F(UiState, MachineForTestFollowsWithoutTheCatalogueOrTheSettingsFile)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    const int lastId = ui->machineId();
    // A copy of a catalogue record is the base, so the fields changed below are the ones the
    // checks look at.
    DatMachine machine = DataMgr::machine(lastId);
    machine.id = 5;
    machine.name = QStringLiteral("Test machine");
    machine.separatedExtruder = true;
    machine.frameSizeX = machine.frameSizeY = machine.frameSizeZ = 5.0f;
    machine.frameSpace = 42.0f;
    config->m_settings.remove(QStringLiteral("history/machineId"));
    config->m_settings.write();

    QObject source;
    QSignalSpy changed(ui, &UiStateMgr::machineIdChanged);
    ui->setMachineForTest(machine, &source);

    EXPECT_FALSE(g->isModelInPlatform()) << "a 10 mm cube in the record's 5 mm frame";
    EXPECT_FLOAT_EQ(scene()->frameSpace(), 42.0f);
    EXPECT_EQ(ui->machineId(), 5);
    EXPECT_EQ(ui->machine().name, QStringLiteral("Test machine"));
    EXPECT_TRUE(ui->machine().separatedExtruder);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QVariantList{5, lastId, QVariant::fromValue<QObject*>(&source)}));
    // The configuration keeps the last catalogue machine while the manager reports 5; the two
    // differ until setMachineId is called again.
    EXPECT_EQ(config->machineId, lastId);
    QSettings stored(config->m_settings.fileName(), QSettings::IniFormat);
    EXPECT_FALSE(stored.contains(QStringLiteral("history/machineId")));

    // Choosing a catalogue machine must drop the test record: the 10 mm cube fits the frame again
    // and the name is the one in the catalogue.
    ui->setMachineId(lastId, nullptr);
    EXPECT_TRUE(g->isModelInPlatform());
    EXPECT_EQ(ui->machine().name, DataMgr::machine(lastId).name);
}

TEST_F(UiState, NozzleSizeIsStoredForTheCurrentMachine)
{
    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    QObject source;
    QSignalSpy changed(ui, &UiStateMgr::nozzleSizeChanged);
    ui->setNozzleSize(0.6f, &source);
    EXPECT_FLOAT_EQ(ui->nozzleSize(), 0.6f);
    // Sizes are kept by machine id, so the check reads the entry of the machine in use.
    EXPECT_FLOAT_EQ(config->nozzleSize.at(ui->machineId()), 0.6f);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QObject*>(), &source);
}

TEST_F(UiState, PlainSettersStoreAndReport)
{
    QObject source;
    QSignalSpy keep(ui, &UiStateMgr::cutKeepPartsPosChanged);
    // The cut direction is reported by modelCutModeChanged; the 3 set below arrives as its first
    // argument.
    QSignalSpy cut(ui, &UiStateMgr::modelCutModeChanged);
    ui->setCutKeepPartsPos(true, &source);
    ui->setCutKeepPartsPos(true, &source);
    ui->setModelCutDir(3, &source);
    EXPECT_TRUE(ui->cutKeepPartsPos());
    EXPECT_EQ(ui->modelCutDir(), 3);
    EXPECT_EQ(keep.count(), 2) << "also when nothing changed";
    ASSERT_EQ(cut.count(), 1);
    EXPECT_EQ(cut.at(0), (QVariantList{3, QVariant::fromValue<QObject*>(&source)}));

    // The prime-tower tool says nothing of its own; removing hides the tower that follows the
    // mouse, which the view then draws away.
    ui->setUiMode(4, nullptr);
    // Puts up the tower that is hidden later; with nothing to hide there would be no sceneUpdated
    // to expect. The log is cleared afterwards, so that the signals of these preparing calls do
    // not count.
    g->setPreviewPrimeTowerPosition(400, 300);
    log->clear();
    ui->setPrimeTowerEditMode(1, &source);
    ui->setPrimeTowerEditMode(0, &source);
    EXPECT_EQ(ui->primeTowerEditMode(), 0);
    EXPECT_EQ(log->names, QStringList{QStringLiteral("sceneUpdated")});
}

} // namespace
