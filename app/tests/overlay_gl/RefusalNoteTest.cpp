// A refused entry is noted beside its field, drawn over the field's own window: no window opens,
// nothing in the window moves, the field keeps the value it held, and every other field and
// button of the window acts at once, but the click that refused the entry as it left the field:
// the note answers it. The note stays while it is true: until the field shows a new value, or
// its window closes.
#include "OverlayTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"

#include "overlay/AutoLayoutDlg.h"
#include "overlay/ScaleDlg.h"
#include "overlay/SupportOptDlg.h"
#include "widgets/ClampSpin.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A number as the fields write it, in the default locale without group marks.
QString written(double value, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// Types `typed` into `field` as a user does, leaving the keyboard in it.
void typeInto(QWidget* field, const QString& typed)
{
    field->setFocus(Qt::OtherFocusReason);
    QLineEdit* edit = qobject_cast<QLineEdit*>(field) ? static_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
}

// Replaces what the field shows by `typed`, key by key, and presses Return.
void enter(QWidget* field, const QString& typed)
{
    typeInto(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

// The fields of the scale pop-up with `suffix`, X, Y and Z from the top.
std::vector<ClampSpin*> fieldsWith(ScaleDlg& dlg, const char* suffix)
{
    std::vector<ClampSpin*> fields;
    for (ClampSpin* f : dlg.findChildren<ClampSpin*>())
        if (f->suffix() == QLatin1String(suffix))
            fields.push_back(f);
    std::sort(fields.begin(), fields.end(), [](ClampSpin* a, ClampSpin* b) { return a->y() < b->y(); });
    return fields;
}

std::vector<ClampSpin*> sizeFields(ScaleDlg& dlg) { return fieldsWith(dlg, "mm"); }

// The push button of `window` that reads `text`.
QPushButton* buttonNamed(QWidget& window, int text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == TextMgr::ts(TextId{text}))
            return b;
    return nullptr;
}

// A click as the window system sends it: through the window, at `at` in it.
void clickAt(QWidget& window, QPoint at)
{
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
}

void clickOn(QWidget* w) { clickAt(*w->window(), w->mapTo(w->window(), w->rect().center())); }


std::array<float, 3> pickedSize()
{
    std::array<float, 3> s{};
    facade()->getPickedModelSize(s[0], s[1], s[2]);
    return s;
}

class RefusalNoteTest : public OverlayTest
{
protected:
    // The scale pop-up shown over a 10 x 10 x 20 mm box, picked.
    void showOverABox(ScaleDlg& dlg)
    {
        facade()->newProj();
        dlg.show();
        open(box(0, 20));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // Without a window manager the pop-up is made active by hand.
        QApplication::setActiveWindow(&dlg);
    }

    // The automatic layout dialog shown and active, with its spacing field and OK.
    void showLayout(AutoLayoutDlg& dlg, ClampSpin*& spacing, QPushButton*& ok)
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QApplication::setActiveWindow(&dlg);
        spacing = dlg.findChild<ClampSpin*>();
        ok = buttonNamed(dlg, 156);
        ASSERT_TRUE(spacing && ok);
    }
};

} // namespace

// 10000 in X is refused beside X, and Y takes 30 at once; X's note goes as X shows the size the
// uniform scale gave it, comes with X's next refusal, and goes once X takes an entry.
TEST_F(RefusalNoteTest, TheScalePopUpNotesARefusalAndTakesEveryOtherEntryAtOnce)
{
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        SCOPED_TRACE(language == QLocale::C ? "C" : "German");
        LocaleScope scope(language);
        ScaleDlg dlg;
        showOverABox(dlg);
        const std::vector<ClampSpin*> size = sizeFields(dlg);
        ASSERT_EQ(size.size(), 3u);
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));

        enter(size[0], QStringLiteral("10000"));
        EXPECT_EQ(boxesShown(), QWidgetList()) << "no window for a typed value";
        const QString first = notedRefusal(size[0]);
        EXPECT_TRUE(first.contains(written(9999.0, 2))) << first.toStdString();
        EXPECT_DOUBLE_EQ(size[0]->value(), 10.0) << "the field keeps what it held";
        EXPECT_TRUE(size[0]->hasFocus()) << "the keyboard stays in the field";
        FieldNote* note = FieldNote::of(size[0]);
        EXPECT_TRUE(note->marked());
        EXPECT_TRUE(note->told().startsWith(TextMgr::ts(TextId{827}).arg(QString()))) << note->told().toStdString();
        expectBalloonFor(size[0], {size[0]});
        // The mark, drawn by the field: a frame in the warning colour, the refusal its tooltip.
        const QImage drawn = size[0]->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(1, drawn.height() / 2), FieldNote::warningColour());
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), size[0]->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(size[0], &hover);
        EXPECT_EQ(QToolTip::text(), note->told());
        EXPECT_TRUE(note->told().contains(first));

        enter(size[1], QStringLiteral("30"));
        EXPECT_FLOAT_EQ(pickedSize()[1], 30.0f) << "taken at once";
        EXPECT_EQ(notedRefusal(size[0]), QString()) << "X shows a new size";
        EXPECT_EQ(notedRefusal(size[1]), QString());

        enter(size[0], QStringLiteral("0"));
        EXPECT_TRUE(notedRefusal(size[0]).contains(written(0.01, 2))) << notedRefusal(size[0]).toStdString();
        enter(size[0], QStringLiteral("20"));
        EXPECT_FLOAT_EQ(pickedSize()[0], 20.0f);
        EXPECT_EQ(notedRefusal(size[0]), QString());
        EXPECT_FALSE(note->marked());
        EXPECT_EQ(boxes, QStringList()) << "no window opened";
        EXPECT_EQ(boxesShown(), QWidgetList());
    }
}

// A window closed and shown again starts without the refusals noted before.
TEST_F(RefusalNoteTest, TheNoteGoesWithItsWindow)
{
    ScaleDlg dlg;
    showOverABox(dlg);
    ClampSpin* x = sizeFields(dlg)[0];
    enter(x, QStringLiteral("10000"));
    ASSERT_FALSE(notedRefusal(x).isEmpty());
    dlg.hide();
    dlg.show();
    EXPECT_EQ(notedRefusal(x), QString());
    EXPECT_FALSE(FieldNote::of(x)->marked());
    EXPECT_EQ(FieldBalloon::shown(), nullptr);
}

// Two and then three refusals in the scale pop-up leave every widget where it was and the pop-up
// as large as it was; one balloon tells the last, over nothing of the pop-up, and each field
// keeps its mark. Maximum, which gives every field a new value, takes the marks and the balloon
// away.
TEST_F(RefusalNoteTest, NotesInTheScalePopUpMoveNothingAndGoWithMaximum)
{
    ScaleDlg dlg;
    showOverABox(dlg);
    const std::vector<ClampSpin*> size = sizeFields(dlg);
    const std::vector<ClampSpin*> percent = fieldsWith(dlg, "%");
    ASSERT_EQ(size.size(), 3u);
    ASSERT_EQ(percent.size(), 3u);
    const auto before = geometryOf(&dlg);
    enter(size[0], QStringLiteral("10000"));
    enter(percent[1], QStringLiteral("0"));
    EXPECT_EQ(geometryOf(&dlg), before) << "two refusals move nothing";
    expectBalloonFor(percent[1], {size[0], percent[1]});
    enter(size[2], QStringLiteral("-5"));
    EXPECT_EQ(geometryOf(&dlg), before) << "three refusals move nothing";
    expectBalloonFor(size[2], {size[0], percent[1], size[2]});

    QPushButton* maximum = buttonNamed(dlg, 106);
    ASSERT_TRUE(maximum && maximum->isVisible());
    clickOn(maximum);
    for (ClampSpin* f : {size[0], percent[1], size[2]}) {
        EXPECT_EQ(notedRefusal(f), QString()) << "the fields show new values";
        EXPECT_FALSE(FieldNote::of(f)->marked());
    }
    EXPECT_EQ(FieldBalloon::shown(), nullptr);
}

// 999 typed and OK clicked in a dialog: OK's click refuses the entry as it leaves the field, the
// note is its answer and the dialog stays, showing the spacing it held; the next OK closes it
// with that spacing. A second field's note, and a third, move nothing.
TEST_F(RefusalNoteTest, OkThatRefusedAnEntryIsAnsweredByTheNoteAndTheNextActs)
{
    AutoLayoutDlg dlg(nullptr);
    ClampSpin* spacing = nullptr;
    QPushButton* ok = nullptr;
    ASSERT_NO_FATAL_FAILURE(showLayout(dlg, spacing, ok));
    const double held = spacing->value();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    typeInto(spacing, QStringLiteral("999"));
    clickOn(ok);
    EXPECT_TRUE(dlg.isVisible()) << "the note answers the click";
    EXPECT_FALSE(notedRefusal(spacing).isEmpty());
    EXPECT_DOUBLE_EQ(spacing->value(), held);
    clickOn(ok);
    EXPECT_FALSE(dlg.isVisible()) << "the next OK acts";
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(boxes, QStringList());
}

TEST_F(RefusalNoteTest, NotesInADialogWithOkMoveNothing)
{
    SupportOptDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);
    std::vector<QWidget*> fields;
    for (ClampSpin* f : dlg.findChildren<ClampSpin*>())
        if (f->isVisible() && f->isEnabled())
            fields.push_back(f);
    ASSERT_GE(fields.size(), 3u);
    std::sort(fields.begin(), fields.end(), [&dlg](QWidget* a, QWidget* b) {
        return a->mapTo(&dlg, QPoint()).y() < b->mapTo(&dlg, QPoint()).y();
    });
    fields.resize(3);
    const auto before = geometryOf(&dlg);
    for (std::size_t n = 0; n < fields.size(); ++n) {
        enter(fields[n], QStringLiteral("99999"));
        if (n == 0)
            continue;
        SCOPED_TRACE(std::to_string(n + 1) + " notes");
        EXPECT_EQ(geometryOf(&dlg), before);
        expectBalloonFor(fields[n], std::vector<QWidget*>(fields.begin(), fields.begin() + long(n) + 1));
    }
}

// A window as large as the screen leaves the balloon no room beside it: the balloon then lies
// beside its field over no button, label, tab or field of the window, its words whole, and a
// second refusal moves it to the second field.
TEST_F(RefusalNoteTest, InAWindowAsLargeAsTheScreenTheBalloonCoversNoControl)
{
    // Rows of a label and a field, with buttons under them, spread over the whole screen.
    QWidget window;
    auto* grid = new QGridLayout(&window);
    std::vector<QWidget*> fields;
    for (int row = 0; row < 8; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Field %1:").arg(row)), row, 0);
        auto* field = new ClampSpin;
        field->init(0, 10, 1, 1, QStringLiteral("mm"));
        grid->addWidget(field, row, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Apply %1").arg(row)), row, 2);
        fields.push_back(field);
    }
    grid->addWidget(new QPushButton(QStringLiteral("OK")), 8, 2);
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(onScreen(&window), QApplication::primaryScreen()->availableGeometry());
    for (const std::size_t n : {std::size_t(3), std::size_t(7)}) {
        enter(fields[n], QStringLiteral("99999"));
        QCoreApplication::processEvents();
        SCOPED_TRACE("field " + std::to_string(n));
        expectBalloonFor(fields[n], {fields[n]});
    }
}

// The balloon goes at the next key, and at the next click, but not with the key or click that
// brought it; the field keeps its mark.
TEST_F(RefusalNoteTest, TheBalloonGoesAtTheNextKeyOrClick)
{
    AutoLayoutDlg dlg(nullptr);
    ClampSpin* spacing = nullptr;
    QPushButton* ok = nullptr;
    ASSERT_NO_FATAL_FAILURE(showLayout(dlg, spacing, ok));
    enter(spacing, QStringLiteral("999"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(FieldBalloon::shown()) << "not gone with the Return that brought it";
    QTest::keyClick(spacing, Qt::Key_Right);
    EXPECT_EQ(FieldBalloon::shown(), nullptr) << "gone at the next key";
    EXPECT_TRUE(FieldNote::of(spacing)->marked());

    typeInto(spacing, QStringLiteral("999"));
    clickOn(ok);
    ASSERT_TRUE(FieldBalloon::shown()) << "not gone with the click that brought it";
    EXPECT_TRUE(dlg.isVisible());
    clickOn(spacing);
    EXPECT_EQ(FieldBalloon::shown(), nullptr) << "gone at the next click";
    EXPECT_TRUE(FieldNote::of(spacing)->marked());
}
