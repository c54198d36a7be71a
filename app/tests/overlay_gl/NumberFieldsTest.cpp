// Every number field of the program, found in its dialogs and panels as they are built, reads
// what is typed by one rule under C, German and Arabic: digits of any script, only the locale's
// decimal mark and thousands mark, and a whole number only in a whole-number field. A number in range is taken
// and shown as the field writes numbers; anything else is refused as the entry is confirmed,
// with a note beside the field naming the range, and the field keeps the value it held; no
// window opens.
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "overlay/AutoLayoutDlg.h"
#include "overlay/CutDlg.h"
#include "overlay/EstimateWeightDlg.h"
#include "overlay/GlayerWgt.h"
#include "overlay/HideHeightWgt.h"
#include "overlay/Img2StlDlg.h"
#include "overlay/MoveDlg.h"
#include "overlay/OverhangPrefDlg.h"
#include "overlay/PrimeTowerOptDlg.h"
#include "overlay/RotateDlg.h"
#include "overlay/ScaleDlg.h"
#include "overlay/SupportOptDlg.h"
#include "printerui/BoardPrefDlg.h"
#include "printerui/CtrlPanelDlg.h"
#include "slice/HeightTempDlg.h"
#include "slice/LHeightEditDlg.h"
#include "slice/PauseEditDlg.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"
#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"
#include "widgets/IntValidator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The dialogs and panels that hold number fields, built as the program builds them.
const struct Surface
{
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    // The surface fits a value taken in one field to its other fields (the scale's sizes and
    // percentages, one factor for all axes): a number taken may be shown fitted, or refused
    // where another field could not follow.
    bool fits = false;
    // The surface's fields correct an entry to the nearest number they take, with no note.
    bool corrects = false;
} kSurfaces[] = {
    {"supports", [] { return std::make_unique<SupportOptDlg>(); }},
    {"tower", [] { return std::make_unique<PrimeTowerOptDlg>(); }},
    {"overhang", [] { return std::make_unique<OverhangPrefDlg>(nullptr); }},
    {"cut", [] { return std::make_unique<CutDlg>(); }},
    {"move", [] { return std::make_unique<MoveDlg>(); }},
    {"scale", [] { return std::make_unique<ScaleDlg>(); }, true},
    {"rotate", [] { return std::make_unique<RotateDlg>(); }},
    {"relief", [] { return std::make_unique<Img2StlDlg>(nullptr); }},
    {"layout", [] { return std::make_unique<AutoLayoutDlg>(nullptr); }},
    {"weight", [] { return std::make_unique<EstimateWeightDlg>(nullptr); }},
    {"hidden height", [] { return std::make_unique<HideHeightWgt>(); }, false, true},
    {"layer", [] { return std::make_unique<GlayerWgt>(); }, false, true},
    {"slicing", [] { return std::make_unique<SliceDlg>(nullptr); }},
    {"expert slicing", [] { return std::make_unique<SliceDlgExpert>(nullptr); }},
    {"pauses", [] { return std::make_unique<PauseEditDlg>(nullptr); }},
    {"temperatures by height", [] { return std::make_unique<HeightTempDlg>(nullptr); }},
    {"layer heights by height", [] { return std::make_unique<LHeightEditDlg>(nullptr); }},
    {"on-board preferences", [] { return std::make_unique<BoardPrefDlg>(nullptr); }},
    {"control panel", [] { return std::make_unique<CtrlPanelDlg>(); }},
};

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// What an entry means under C, under German and under Arabic, before any range: kNoNumber for
// none.
const struct Typed
{
    const char* text;
    double c, german, arabic;
} kTyped[] = {
    {"0.2", 0.2, kNoNumber, 0.2},
    {"0,2", kNoNumber, 0.2, kNoNumber},
    {"1.000", 1.0, 1000.0, 1.0},
    {"1,000", 1000.0, 1.0, kNoNumber},
    {"2100", 2100.0, 2100.0, 2100.0},
    {"\u0662\u0661\u0660\u0660", 2100.0, 2100.0, 2100.0},
    {"\u06F2\u06F1\u0660\u0660", 2100.0, 2100.0, 2100.0},
    {"\u0660\u066B\u0662", kNoNumber, kNoNumber, 0.2},
    {"abc", kNoNumber, kNoNumber, kNoNumber},
    {"", kNoNumber, kNoNumber, kNoNumber},
};

double meaning(const Typed& t, QLocale::Language language)
{
    return language == QLocale::German ? t.german : language == QLocale::Arabic ? t.arabic : t.c;
}

// A number field as its owner reads it.
struct Field
{
    QString name;
    QWidget* widget;
    QLineEdit* edit;
    // The range as it stands: one field's range may follow another field.
    std::function<std::pair<double, double>()> range;
    int decimals;
    QString suffix;
    // The number the field holds, as its owner takes it; none for a line edit, whose owner
    // keeps its own.
    std::function<double()> value;
};

QLocale withoutGroups()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

QString written(double v, int decimals) { return withoutGroups().toString(v, 'f', decimals); }

double rounded(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// The number fields of `w`: the decimal spin boxes and the line edits with a number check.
std::vector<Field> numberFields(QWidget& w)
{
    std::vector<Field> fields;
    for (ClampSpin* s : w.findChildren<ClampSpin*>()) {
        const QString name = s->objectName().isEmpty() ? QString::number(fields.size()) : s->objectName();
        fields.push_back({name, s, s->findChild<QLineEdit*>(), [s] { return std::make_pair(s->minimum(), s->maximum()); },
                          s->decimals(), s->suffix(), [s] { return s->value(); }});
    }
    for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
        const QString name = QStringLiteral("edit ") + QString::number(fields.size());
        if (auto* v = qobject_cast<const IntValidator*>(e->validator()))
            fields.push_back({name, e, e, [v] { return std::make_pair(double(v->bottom()), double(v->top())); }, 0,
                              QString(), {}});
        else if (auto* v = qobject_cast<const DblValidator*>(e->validator()))
            fields.push_back({name, e, e, [v] { return std::make_pair(v->bottom(), v->top()); }, v->decimals(),
                              QString(), {}});
    }
    return fields;
}

// Types `typed` into `field` key by key, each key giving its character, as a keyboard of any
// script types it.
void typeKeys(QWidget* field, const QString& typed)
{
    for (const QChar c : typed) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces what the field holds by `typed`, as the user types it, and leaves the field as Tab
// leaves it. (Return would also press the dialog's default button, Slice among them; the
// fields' own tests confirm with Return.) A field on a page not shown cannot hold the focus,
// so the field is told it lost it.
void typeAndConfirm(const Field& f, const QString& typed)
{
    f.edit->selectAll();
    QTest::keyClick(f.widget, Qt::Key_Backspace);
    typeKeys(f.widget, typed);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f.widget, &left);
}

class NumberFieldsTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        open(box(0, 20));
    }
    void TearDown() override { QLocale::setDefault(m_locale); }

    // Types every entry into every enabled number field of every surface under `language`,
    // and checks what each field then holds and says; returns the number of fields typed in.
    int checkEveryField(QLocale::Language language);

    QLocale m_locale;
};

// Checks one entry in one field: taken as the rule reads it, or refused with a note beside the
// field that names the range while the field keeps its value. No entry opens a window.
void checkEntry(const Field& f, const QString& typed, double meaning, const Surface& s)
{
    SCOPED_TRACE("\"" + typed.toStdString() + "\" in " + f.name.toStdString());
    const bool fits = s.fits;
    const auto [bottom, top] = f.range();
    const double before = f.value ? f.value() : 0.0;
    const QString beforeText = f.edit->text();
    typeAndConfirm(f, typed);
    QCoreApplication::processEvents();
    // Also the note of a row not shown, which goes with its row.
    const QString noted = FieldNote::of(f.widget)->refusal();
    const double number = rounded(meaning, f.decimals);
    if (s.corrects) {
        // The nearest number taken; what is no number goes to the bottom.
        const double nearest = std::isnan(meaning) ? bottom : std::clamp(number, bottom, top);
        EXPECT_EQ(noted, QString()) << "corrected, not refused";
        EXPECT_EQ(f.edit->text(), written(nearest, f.decimals) + f.suffix);
        return;
    }
    // A whole-number field refuses a fraction: it would take another number than the one typed.
    const bool fraction = f.decimals == 0 && meaning != std::trunc(meaning);
    const bool taken = !std::isnan(meaning) && !fraction && number >= rounded(bottom, f.decimals)
                       && number <= rounded(top, f.decimals);
    if (taken) {
        // A number the field takes may still take another axis beyond its own fields: noted as
        // such, the field showing what it held.
        if (fits && !noted.isEmpty()) {
            EXPECT_TRUE(noted.contains(TextMgr::ts(TextId{794}))) << noted.toStdString();
            if (f.value) {
                EXPECT_DOUBLE_EQ(f.value(), before) << "the field keeps what it held";
            }
            return;
        }
        EXPECT_EQ(noted, QString()) << "taken, and the note of an earlier entry gone";
        if (fits)
            return;
        if (f.value) {
            EXPECT_DOUBLE_EQ(f.value(), number);
        }
        EXPECT_EQ(f.edit->text(), written(number, f.decimals) + f.suffix) << "the field shows what it took";
        return;
    }
    ASSERT_FALSE(noted.isEmpty()) << "refused without a note";
    EXPECT_TRUE(noted.contains(written(bottom, f.decimals)) && noted.contains(written(top, f.decimals)))
        << "the note names the range: " << noted.toStdString();
    if (f.value) {
        EXPECT_DOUBLE_EQ(f.value(), before) << "the field keeps what it held";
    } else {
        EXPECT_TRUE(f.edit->text() == typed || f.edit->text() == beforeText)
            << "the field keeps the entry or what it held: " << f.edit->text().toStdString();
    }
}

int NumberFieldsTest::checkEveryField(QLocale::Language language)
{
    LocaleScope scope(language);
    // Any box that opened would be answered and named.
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    int typedIn = 0;
    for (const Surface& s : kSurfaces) {
        SCOPED_TRACE(std::string(s.name) + " under " + QLocale().name().toStdString());
        const std::unique_ptr<QWidget> surface = s.make();
        surface->show();
        const std::vector<Field> fields = numberFields(*surface);
        EXPECT_FALSE(fields.empty()) << "no number field found";
        QElapsedTimer clock;
        clock.start();
        for (const Field& f : fields) {
            const auto [bottom, top] = f.range();
            // Nothing to enter: the field of a preview or a model not there.
            if (!f.widget->isEnabled() || top <= bottom)
                continue;
            ++typedIn;
            for (const Typed& t : kTyped)
                checkEntry(f, QString::fromUtf8(t.text), meaning(t, language), s);
            // One step of the last decimal beyond each end.
            const double step = std::pow(10.0, -f.decimals);
            const auto [low, high] = f.range();
            for (const double beyond : {low - step, high + step})
                checkEntry(f, written(beyond, f.decimals), beyond, s);
        }
        EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
        std::cout << s.name << ": " << fields.size() << " fields, " << clock.elapsed() << " ms" << std::endl;
    }
    return typedIn;
}

// Types `typed` into `f` as a user does and presses Return.
void enterTyped(const Field& f, const QString& typed)
{
    f.widget->setFocus(Qt::TabFocusReason);
    f.edit->selectAll();
    QTest::keyClick(f.widget, Qt::Key_Backspace);
    QTest::keyClicks(f.widget, typed);
    QTest::keyClick(f.widget, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The push button of `window` that reads `text`, shown.
QPushButton* shownButton(QWidget& window, int text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == TextMgr::ts(TextId{text}) && b->isVisible())
            return b;
    return nullptr;
}

// Gives `field` a wider range through the class Qt made it of, as any code may.
void widenRange(QWidget* field)
{
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(field)) {
        spin->setRange(spin->minimum(), spin->maximum() + 1.0);
        return;
    }
    auto* validator = const_cast<QValidator*>(static_cast<QLineEdit*>(field)->validator());
    if (auto* ints = qobject_cast<QIntValidator*>(validator))
        ints->setTop(ints->top() + 1);
    else if (auto* doubles = qobject_cast<QDoubleValidator*>(validator))
        doubles->setTop(doubles->top() + 1.0);
}

} // namespace

// Two and three refusals in a row in every window with number fields: one balloon tells the last,
// whole, on the screen, over no button, label, tab or field of the window, and every refused
// field keeps its mark; nothing in the window moves. A range set through the field's Qt class,
// Restore Defaults and Maximum each take the mark away.
TEST_F(NumberFieldsTest, RefusalsAreToldInOneBalloonOverNothingAndMarksGoWithNewValues)
{
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    int windows = 0;
    for (const Surface& s : kSurfaces) {
        if (s.corrects)
            continue;
        SCOPED_TRACE(s.name);
        const std::unique_ptr<QWidget> surface = s.make();
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface.get()));
        QApplication::setActiveWindow(surface.get());
        std::vector<Field> fields;
        for (const Field& f : numberFields(*surface)) {
            const auto [bottom, top] = f.range();
            if (f.widget->isVisible() && f.widget->isEnabled() && top > bottom && fields.size() < 3)
                fields.push_back(f);
        }
        // Nothing to enter: the cut of a model not there.
        if (fields.empty())
            continue;
        ++windows;
        const auto before = geometryOf(surface.get());
        std::vector<QWidget*> refused;
        for (const Field& f : fields) {
            enterTyped(f, QStringLiteral("abc"));
            refused.push_back(f.widget);
            SCOPED_TRACE(std::to_string(refused.size()) + " refusals");
            EXPECT_EQ(geometryOf(surface.get()), before) << "nothing moves";
            expectBalloonFor(f.widget, refused);
        }
        EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";

        widenRange(fields[0].widget);
        EXPECT_FALSE(FieldNote::of(fields[0].widget)->marked()) << "a new range";
        for (const int name : {159, 106}) {
            QPushButton* button = shownButton(*surface, name);
            if (!button)
                continue;
            SCOPED_TRACE(TextMgr::ts(TextId{name}).toStdString());
            enterTyped(fields[0], QStringLiteral("abc"));
            ASSERT_TRUE(FieldNote::of(fields[0].widget)->marked());
            boxes.clear();
            button->click();
            QCoreApplication::processEvents();
            // The expert dialog built without a chosen preset has no defaults to restore: it says
            // so in a box and the fields keep their values.
            if (!boxes.isEmpty()) {
                std::cout << s.name << ": " << boxes.join(QLatin1Char(' ')).toStdString() << std::endl;
                continue;
            }
            EXPECT_FALSE(FieldNote::of(fields[0].widget)->marked()) << "new values shown";
        }
        boxes.clear();
    }
    EXPECT_GE(windows, 10);
}

TEST_F(NumberFieldsTest, EveryFieldReadsTheCLocaleByOneRule)
{
    const int fields = checkEveryField(QLocale::C);
    std::cout << "number fields typed in under C: " << fields << std::endl;
    EXPECT_GT(fields, 100);
}

TEST_F(NumberFieldsTest, EveryFieldReadsGermanByOneRule)
{
    const int fields = checkEveryField(QLocale::German);
    std::cout << "number fields typed in under German: " << fields << std::endl;
    EXPECT_GT(fields, 100);
}

// Arabic writes numbers in digits and a decimal mark of its own: every field reads them, and
// ASCII digits with a dot for the decimal mark, as a keyboard of ASCII digits types them.
TEST_F(NumberFieldsTest, EveryFieldReadsArabicByOneRule)
{
    const int fields = checkEveryField(QLocale::Arabic);
    std::cout << "number fields typed in under Arabic: " << fields << std::endl;
    EXPECT_GT(fields, 100);
}

namespace {

// `text` with every digit an ASCII digit.
QString asciiDigits(const QString& text)
{
    QString ascii;
    for (const QChar c : text)
        ascii += c.isDigit() ? QChar('0' + c.digitValue()) : c;
    return ascii;
}

// `text` with every digit in the digits of another script than the locale's: Arabic-Indic, as
// older Persian keyboards type them, or Persian under a locale that writes Arabic-Indic.
QString otherDigits(const QString& text)
{
    const ushort zero = QLocale().zeroDigit().unicode() == 0x0660 ? 0x06F0 : 0x0660;
    QString other;
    for (const QChar c : text)
        other += c.isDigit() ? QChar(ushort(zero + c.digitValue())) : c;
    return other;
}

} // namespace

// The Move pop-up under languages that write numbers in digits of their own, and under German
// and English: a field shows the model's place as its locale writes numbers, is clicked into and
// left without a word, and takes a number typed in the locale's digits, in ASCII digits, in the
// digits of another script, or as a keyboard of ASCII digits types it, the model moving there and the field showing it in its
// own writing.
TEST_F(NumberFieldsTest, TheMovePopUpTakesItsOwnDigitsAndAsciiDigitsInEveryScript)
{
    facade()->pickAll();
    QCoreApplication::processEvents();
    ASSERT_EQ(facade()->getPickedModelCnt(), 1);
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    const struct Row
    {
        QLocale::Language language;
        const char* name;
        // 3.5 as a keyboard of ASCII digits types it.
        const char* keyboard;
    } rows[] = {{QLocale::Arabic, "ar_EG", "3.5"},  {QLocale::Persian, "fa_IR", "3.5"},
                {QLocale::Bengali, "bn_BD", "3.5"}, {QLocale::Marathi, "mr_IN", "3.5"},
                {QLocale::German, "de_DE", "3,5"},  {QLocale::English, "en_US", "3.5"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LocaleScope scope(r.language);
        ASSERT_EQ(QLocale().name(), QLatin1String(r.name));
        MoveDlg move;
        move.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&move));
        QApplication::setActiveWindow(&move);
        // Picked again, as a click on the model does: the pop-up shows where it is.
        facade()->clearPickedModel();
        facade()->pickAll();
        QCoreApplication::processEvents();
        const QList<ClampSpin*> xyz = move.findChildren<ClampSpin*>();
        ASSERT_EQ(xyz.size(), 3);
        ClampSpin* y = xyz[1];
        const auto placeY = [] {
            float x = 0, y = 0, z = 0;
            EXPECT_GT(facade()->getPickedModelPos(x, y, z), 0);
            return y;
        };
        const auto shows = [](double v) { return written(v, 2) + QStringLiteral("mm"); };
        EXPECT_EQ(y->findChild<QLineEdit*>()->text(), shows(placeY()));

        // Clicked into and left as it is: the field's own text reads as its value.
        const double before = y->value();
        QTest::mouseClick(y->findChild<QLineEdit*>(), Qt::LeftButton);
        QTest::keyClick(y, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(FieldNote::of(y)->told(), QString());
        EXPECT_DOUBLE_EQ(y->value(), before);

        const std::pair<QString, double> entries[] = {
            {written(12.5, 1), 12.5},
            {asciiDigits(written(-7.25, 2)), -7.25},
            {otherDigits(written(12, 0)), 12},
            {QString::fromLatin1(r.keyboard), 3.5},
        };
        for (const auto& [typed, meant] : entries) {
            SCOPED_TRACE(typed.toStdString());
            y->setFocus(Qt::TabFocusReason);
            y->selectAll();
            typeKeys(y, typed);
            QTest::keyClick(y, Qt::Key_Tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(FieldNote::of(y)->told(), QString()) << "taken without a word";
            EXPECT_NEAR(placeY(), meant, 0.005) << "the model moved there";
            EXPECT_EQ(y->findChild<QLineEdit*>()->text(), shows(meant)) << "shown in the field's own writing";
        }
    }
    EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
}
