/*
 * Runs the preferences dialog modally and compares its boxes, the configuration in memory, the
 * settings file and the texts of open windows. The fixture puts the stored preferences, language,
 * font size and machine into a known state before and after a test, because they are shared by the
 * whole process. A test passes run() one function that changes boxes and one that closes the
 * dialog; run() arms the modal answer, executes the dialog and hands back its result. pick() and
 * click() find entries by their data and buttons by their text.
 */
#include "DialogsTestApp.h"

#include "dialogs/PrefDlg.h"
#include "settings/DataMgr.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The preferences as stored; every test starts from the same ones and puts them back.
struct General
{
    QString language = QStringLiteral("en_US");
    int fontSize = 0;
    bool autoCheckUpdate = true;
    bool autoLayout = false;
    int defExtruder = 0;
    bool expertMode = false;
};

// The fields are set first and synced once at the end, so the record in memory and the file read
// by stored() agree.
void store(const General& g)
{
    config()->language = g.language;
    config()->fontSize = g.fontSize;
    config()->autoCheckUpdate = g.autoCheckUpdate;
    config()->autoLayout = g.autoLayout;
    config()->defExtruder = g.defExtruder;
    config()->expertMode = g.expertMode;
    ConfigMgr::syncGeneral();
}

class PrefDlgTest : public ::testing::Test, public WithApp
{
protected:
    // The member dlg is built before this body runs, and the base WithApp before dlg, so the
    // application exists when the dialog is made. The dialog then sees the resets below as changes
    // made after its construction.
    PrefDlgTest()
    {
        store(General());
        TextMgr::retranslate();
        uiState()->setFontSize(0, nullptr);
        uiState()->setMachineId(6, nullptr);
    }
    // Runs while dlg still exists. Without it a test that picks de_DE or swaps the machine would
    // leave both to the next one.
    ~PrefDlgTest() override
    {
        store(General());
        TextMgr::retranslate();
        uiState()->setFontSize(0, nullptr);
        uiState()->setMachineId(6, nullptr);
    }

    // Opens the dialog, lets `choose` change it and closes it with `close`.
    int run(const std::function<void(PrefDlg*)>& choose, const std::function<void(PrefDlg*)>& close)
    {
        // Armed before exec(), which blocks until the dialog closes. Capturing by reference is
        // enough, as the answer is destroyed when run() returns.
        ModalAnswer answer(onDialog<PrefDlg>([&](PrefDlg* d) {
            choose(d);
            close(d);
        }));
        const int result = dlg.exec();
        EXPECT_TRUE(answer.answered());
        return result;
    }
    static void pick(PrefDlg* d, PrefDlg::Field f, const QVariant& value)
    {
        // findData() gives -1 for a value the box lacks; the assertion then leaves pick() alone,
        // and the caller goes on to close the dialog.
        const int i = d->box(f)->findData(value);
        ASSERT_GE(i, 0) << value.toString().toStdString();
        d->box(f)->setCurrentIndex(i);
    }
    static void click(PrefDlg* d, int textId)
    {
        // Texts are compared in the current language, so the lookup still works after a
        // translation change. It returns at the first match, as the click may close the dialog.
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text(textId))
                return b->click();
        ADD_FAILURE() << "no button " << textId;
    }
    static void ok(PrefDlg* d) { click(d, 156); }

    PrefDlg dlg{nullptr};
};

TEST_F(PrefDlgTest, BoxesListTheCatalogueLanguagesAndShowTheStoredValues)
{
    // Apart from the language, these values differ from the defaults in General, so a box that
    // ignored the stored value would be noticed.
    store({QStringLiteral("en_US"), 2, false, true, 1, true});
    run([](PrefDlg* d) {
        EXPECT_EQ(d->box(PrefDlg::Language)->count(), Singleton<DataMgr>::instance()->m_languages.size());
        EXPECT_EQ(d->box(PrefDlg::Language)->currentText(), "English");
        EXPECT_EQ(d->box(PrefDlg::Font)->currentText(), text(447));
        EXPECT_EQ(d->box(PrefDlg::Update)->currentText(), text(444));
        EXPECT_EQ(d->box(PrefDlg::Layout)->currentText(), text(443));
        EXPECT_EQ(d->box(PrefDlg::Extruder)->currentText(), text(223));
        EXPECT_EQ(d->box(PrefDlg::Window)->currentText(), text(442));
        EXPECT_EQ(d->label(PrefDlg::Language)->text(), TextMgr::getAppendColon(TextId{446}));
        EXPECT_EQ(d->windowTitle(), text(19));
    }, [](PrefDlg* d) { d->close(); });
}

// Every language name shows in the font of the list's entries, or in the installed font the
// text layout falls back on for a character that font lacks: no entry shows a missing-glyph
// box. Blanks are left out: they have no shape to miss.
TEST_F(PrefDlgTest, EveryLanguageNameHasAGlyphForEachCharacter)
{
    QComboBox* list = dlg.box(PrefDlg::Language);
    const QFont font = list->view()->font();
    const QFontMetrics metrics(font);
    for (int i = 0; i < list->count(); ++i) {
        const QString name = list->itemText(i);
        QTextLayout layout(name, font);
        layout.beginLayout();
        // Glyph runs exist only once the layout has a line, hence the line made here without
        // drawing it.
        layout.createLine();
        layout.endLayout();
        QList<QRawFont> shown;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            shown << run.rawFont();
            // Index 0 is the missing-glyph shape of a font.
            for (quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << name.toStdString() << " in " << run.rawFont().familyName().toStdString();
        }
        for (const QChar c : name) {
            if (c.isSpace())
                continue;
            // A character passes if the list's own font has it or one of the fonts the layout
            // really used for this name does.
            const bool covered = metrics.inFont(c) ||
                                 std::any_of(shown.begin(), shown.end(),
                                             [c](const QRawFont& f) { return f.supportsCharacter(c); });
            EXPECT_TRUE(covered) << name.toStdString() << ": U+" << QString::number(c.unicode(), 16).toStdString();
        }
    }
}

TEST_F(PrefDlgTest, UnchangedOkNeitherRetranslatesNorResizesAndKeepsTheExtruder)
{
    // Extruder 1 is stored while machine 6 hides the extruder row, so OK must not overwrite it
    // with a default.
    store({QStringLiteral("en_US"), 0, true, false, 1, false});
    QSignalSpy fonts(uiState(), &UiStateMgr::fontSizeChanged);
    int languageChanges = 0;
    struct Counter : QObject
    {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::LanguageChange)
                ++*n;
            // False lets the event travel on to the dialog; the filter just counts.
            return false;
        }
    } counter;
    counter.n = &languageChanges;
    dlg.installEventFilter(&counter);
    EXPECT_EQ(run([](PrefDlg*) {}, ok), QDialog::Accepted);
    // Handles posted events first, so a late language change would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(fonts.count(), 0);
    EXPECT_EQ(languageChanges, 0);
    EXPECT_EQ(stored("general_/defExtruder").toInt(), 1);
}

TEST_F(PrefDlgTest, OkStoresEveryChoiceAndSwitchesTheFont)
{
    QSignalSpy fonts(uiState(), &UiStateMgr::fontSizeChanged);
    run([](PrefDlg* d) {
        pick(d, PrefDlg::Font, 1);
        pick(d, PrefDlg::Update, false);
        pick(d, PrefDlg::Layout, true);
        pick(d, PrefDlg::Window, true);
    }, ok);
    // An assertion, because the next line reads the first signal.
    ASSERT_EQ(fonts.count(), 1);
    EXPECT_EQ(fonts.at(0).at(0).toInt(), 1);
    EXPECT_EQ(uiState()->fontSize(), 1);
    const struct
    {
        const char* key;
        QVariant value;
    } expected[] = {{"general_/fontSize", 1}, {"general_/autoCheckUpdate", false},
                    {"general_/autoLayout", true}, {"general_/expertMode", true},
                    {"general_/defExtruder", 0}, {"general_/language", "en_US"}};
    // Compared as strings, because an INI file gives its values back as text: false is read as
    // "false".
    for (const auto& e : expected)
        EXPECT_EQ(stored(e.key).toString(), e.value.toString()) << e.key;
}

TEST_F(PrefDlgTest, CancelAndCloseButtonStoreNothing)
{
    const std::function<void(PrefDlg*)> closers[] = {
        [](PrefDlg* d) { click(d, 150); },
        [](PrefDlg* d) { d->close(); }};
    for (const auto& close : closers) {
        QSignalSpy fonts(uiState(), &UiStateMgr::fontSizeChanged);
        // Changes three boxes, among them the language, so that a rejected dialog has something to
        // lose.
        EXPECT_EQ(run([](PrefDlg* d) {
            pick(d, PrefDlg::Font, 2);
            pick(d, PrefDlg::Layout, true);
            pick(d, PrefDlg::Language, "de_DE");
        }, close), QDialog::Rejected);
        EXPECT_EQ(fonts.count(), 0);
        EXPECT_EQ(config()->fontSize, 0);
        EXPECT_FALSE(config()->autoLayout);
        EXPECT_EQ(config()->language.get(), "en_US");
        EXPECT_FALSE(stored("general_/autoLayout").toBool());
        // The next opening shows the stored values again.
        run([](PrefDlg* d) { EXPECT_EQ(d->box(PrefDlg::Layout)->currentData().toBool(), false); },
            [](PrefDlg* d) { d->close(); });
    }
}

TEST_F(PrefDlgTest, ExtruderRowOnlyForTwoExtrudersThatMayUseEither)
{
    struct Case
    {
        int machine;
        bool dual;
        int fixed;
        bool shown;
    };
    // Machine 6 made dual shows the row with fixed 0 and hides it with fixed 1, where there is no
    // choice left.
    for (const Case& c : {Case{9, false, 0, false}, Case{6, false, 0, false}, Case{6, true, 0, true},
                          Case{6, true, 1, false}}) {
        // Packs the case into one number: machine 6, dual, fixed 1 gives 600 + 10 + 1 = 611.
        SCOPED_TRACE(c.machine * 100 + c.dual * 10 + c.fixed);
        DatMachine m = DataMgr::machine(c.machine);
        if (c.dual) {
            m.dualExtruder = true;
            m.fixedExtruder = c.fixed;
        }
        uiState()->setMachineForTest(m, nullptr);
        run([&c](PrefDlg* d) {
            // isHidden() reports the row's own state, whatever the visibility of its parents.
            EXPECT_EQ(!d->box(PrefDlg::Extruder)->isHidden(), c.shown);
            EXPECT_EQ(!d->label(PrefDlg::Extruder)->isHidden(), c.shown);
        }, [](PrefDlg* d) { d->close(); });
    }
}

TEST_F(PrefDlgTest, AnotherLanguageChangesTheTextsOfOpenWindows)
{
    // The file has to exist before OK switches to it; its two texts are the ones checked below, as
    // window title and as font entry 2.
    testLanguages().write("de_DE", {{"def", "Preferences", "Einstellungen"}, {"def", "Large", "Groß"}});
    run([](PrefDlg* d) { pick(d, PrefDlg::Language, "de_DE"); }, ok);
    QCoreApplication::processEvents();
    EXPECT_EQ(config()->language.get(), "de_DE");
    EXPECT_EQ(stored("general_/language").toString(), "de_DE");
    EXPECT_EQ(text(19), "Einstellungen");
    // The dialog is closed by now but still exists, so its texts must have followed the change
    // too.
    EXPECT_EQ(dlg.windowTitle(), "Einstellungen");
    EXPECT_EQ(dlg.box(PrefDlg::Font)->itemText(2), QString::fromUtf8("Groß"));
}

} // namespace
