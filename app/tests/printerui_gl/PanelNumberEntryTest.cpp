// What the control panel's number fields send for what a user types: a decimal or a number
// written with separators is read as the user's locale writes it, or refused with a note and a
// balloon beside the field, which shows the value it held again; nothing
// beyond a heater's limit or a speed's range is ever sent, least of all the limit in its place,
// and what is sent is what the field shows. No window opens. The click whose leave refused an
// entry sends nothing, the note being its answer, and so does every later press of the field's
// button until the user types again; every other button acts at once.
#include "PanelTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"

#include "back/printer/ComPanelCmds.h"
#include "printerui/CtrlExtruderWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/CtrlTempWgt.h"
#include "widgets/ScreenFit.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A field of the panel, the button that sends what it holds, and what the printer gets for
// a value; `top` is named by the message that refuses an entry.
struct Field
{
    const char* name;
    std::function<QLineEdit*(CtrlPanelDlg&)> edit;
    std::function<QPushButton*(CtrlPanelDlg&)> send;
    std::function<Lines(int)> lines;
    int top;
};

Lines jogTo(const char* axis, int speed)
{
    return {"~G90\r\n", "~G1 " + std::string(axis) + "0.000 F" + std::to_string(speed) + ".000\r\n", "~G91\r\n",
            "~M114\r\n"};
}

// The heaters of the machine chosen below (extruder to 300, platform to 120) and the speeds
// (X/Y 500 to 9000, Z 300 to 1200).
const Field kFields[] = {
    {"extruder", [](CtrlPanelDlg& d) { return d.tempRow(0)->targetField(); },
     [](CtrlPanelDlg& d) { return d.tempRow(0)->applyButton(); },
     [](int v) { return Lines{"~M104 S" + std::to_string(v) + " T0\r\n"}; }, 300},
    {"platform", [](CtrlPanelDlg& d) { return d.tempRow(2)->targetField(); },
     [](CtrlPanelDlg& d) { return d.tempRow(2)->applyButton(); },
     [](int v) { return Lines{"~M140 S" + std::to_string(v) + "\r\n"}; }, 120},
    {"X/Y speed", [](CtrlPanelDlg& d) { return d.speedField(0); }, [](CtrlPanelDlg& d) { return d.centreButton(0); },
     [](int v) { return jogTo("X", v); }, 9000},
    {"Z speed", [](CtrlPanelDlg& d) { return d.speedField(1); }, [](CtrlPanelDlg& d) { return d.centreButton(3); },
     [](int v) { return jogTo("Z", v); }, 1200},
};

constexpr int kRefused = -1;

struct Entry
{
    const char* typed;
    int sent[std::size(kFields)]; // per field: the value sent, or kRefused
};

// An entry is read only as the user's language writes numbers: under English a comma groups
// thousands and a dot is the decimal point, under German the other way round. Any other dot or
// comma, an exponent, or a fraction where the printer takes whole numbers is refused, never
// read as a guess or sent rounded; a thousands mark in a heater target makes a number beyond
// every heater's limit.
const Entry kEnglishEntries[] = {
    {"210.0", {210, kRefused, kRefused, kRefused}},
    {"0210", {210, kRefused, kRefused, kRefused}},
    {"+210", {210, kRefused, kRefused, kRefused}},
    {"2,10", {kRefused, kRefused, kRefused, kRefused}},
    {"21,0", {kRefused, kRefused, kRefused, kRefused}},
    {"210.9", {kRefused, kRefused, kRefused, kRefused}},
    {"2.1e2", {kRefused, kRefused, kRefused, kRefused}},
    {"2150", {kRefused, kRefused, 2150, kRefused}},
    {"2,100", {kRefused, kRefused, 2100, kRefused}},
    {"60.5", {kRefused, kRefused, kRefused, kRefused}},
    {"60,5", {kRefused, kRefused, kRefused, kRefused}},
    {"1.500", {kRefused, kRefused, kRefused, kRefused}},
    {"1,500", {kRefused, kRefused, 1500, kRefused}},
    {"-5", {kRefused, kRefused, kRefused, kRefused}},
    {"300", {300, kRefused, kRefused, 300}},
    {"", {kRefused, kRefused, kRefused, kRefused}},
};
const Entry kGermanEntries[] = {
    {"210,0", {210, kRefused, kRefused, kRefused}},
    {"0210", {210, kRefused, kRefused, kRefused}},
    {"+210", {210, kRefused, kRefused, kRefused}},
    {"21,0", {21, 21, kRefused, kRefused}},
    {"2,10", {kRefused, kRefused, kRefused, kRefused}},
    {"210.0", {kRefused, kRefused, kRefused, kRefused}},
    {"210,9", {kRefused, kRefused, kRefused, kRefused}},
    {"2,1e2", {kRefused, kRefused, kRefused, kRefused}},
    {"2150", {kRefused, kRefused, 2150, kRefused}},
    {"2.100", {kRefused, kRefused, 2100, kRefused}},
    {"60.5", {kRefused, kRefused, kRefused, kRefused}},
    {"60,5", {kRefused, kRefused, kRefused, kRefused}},
    {"1.500", {kRefused, kRefused, 1500, kRefused}},
    {"1,500", {kRefused, kRefused, kRefused, kRefused}},
    {"-5", {kRefused, kRefused, kRefused, kRefused}},
    {"300", {300, kRefused, kRefused, 300}},
    {"", {kRefused, kRefused, kRefused, kRefused}},
};

// Types `typed` into the field as a user does, leaving the focus in it; false when the field
// could not take the focus.
bool typeInto(CtrlPanelDlg& panel, QLineEdit* edit, const QString& typed)
{
    // Without a window manager the panel is made active by hand, also after a message box.
    QApplication::setActiveWindow(&panel);
    // Scrolled to, where the panel is larger than the screen.
    for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(edit);
    edit->setFocus(Qt::OtherFocusReason);
    if (!edit->hasFocus())
        return false;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    return true;
}

// Types `typed` into the field as a user does and sends it with the mouse, which takes the
// focus from the field first; returns what the printer received and the refusal noted beside
// the field, as the field is left or, where the field keeps the focus, as the button acts.
Lines typeAndSend(CurrentPrinter& p, CtrlPanelDlg& panel, const Field& f, const QString& typed, QString& message)
{
    EXPECT_TRUE(typeInto(panel, f.edit(panel), typed));
    p.clear();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    QTest::mouseClick(f.send(panel), Qt::LeftButton);
    const Lines got = p.settled();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
    message = notedRefusal(f.edit(panel));
    return got;
}

// The panel of the machine the fields' ranges are written for, shown with a printer on line,
// fitted to the screen as the program fits its windows.
struct ShownPanel
{
    ShownPanel()
    {
        chooseMachine(6);
        qApp->installEventFilter(&fit);
    }
    ~ShownPanel() { qApp->removeEventFilter(&fit); }
    bool show()
    {
        if (!p.open())
            return false;
        panel.show();
        return panel.isVisible() && QTest::qWaitForWindowExposed(&panel);
    }
    ScreenFit fit;
    CurrentPrinter p;
    CtrlPanelDlg panel;
};

void checkEntries(QLocale::Language language, const Entry* begin, const Entry* end)
{
    LocaleScope scope(language);
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CurrentPrinter& p = shown.p;
    CtrlPanelDlg& panel = shown.panel;
    for (const Entry* e = begin; e != end; ++e) {
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const Field& f = kFields[i];
            SCOPED_TRACE(std::string(f.name) + " \"" + e->typed + "\" under " + QLocale().name().toStdString());
            QString message;
            const QString held = f.edit(panel)->text();
            const Lines got = typeAndSend(p, panel, f, QString::fromUtf8(e->typed), message);
            QLineEdit* edit = f.edit(panel);
            if (e->sent[i] == kRefused) {
                EXPECT_EQ(got, Lines{}) << "the click that refused the entry sends nothing";
                EXPECT_TRUE(message.contains(QLocale().toString(f.top).remove(QLocale().groupSeparator())))
                    << "the note names the limit: " << message.toStdString();
                EXPECT_EQ(edit->text(), held) << "the field shows the value it holds";
                EXPECT_TRUE(FieldNote::of(edit)->marked()) << "the field carries its mark";
                expectBalloonFor(edit);
            } else {
                EXPECT_EQ(got, f.lines(e->sent[i]));
                EXPECT_EQ(message, QString()) << message.toStdString();
                EXPECT_EQ(edit->text(), QString::number(e->sent[i])) << "the field shows what was sent";
            }
        }
    }
}

} // namespace

TEST(PanelNumberEntry, HeatersAndSpeedsSendWhatTheEntryMeansInEnglish)
{
    panelApp();
    checkEntries(QLocale::English, std::begin(kEnglishEntries), std::end(kEnglishEntries));
}

TEST(PanelNumberEntry, HeatersAndSpeedsSendWhatTheEntryMeansInGerman)
{
    panelApp();
    checkEntries(QLocale::German, std::begin(kGermanEntries), std::end(kGermanEntries));
}

// After a refusal the field shows the value it holds; the click that refused the entry sends
// nothing, nor does the next: the note stays, and is told again, until the field takes an
// entry, which the next click sends.
TEST(PanelNumberEntry, AfterARefusalTheFieldShowsWhatItHoldsAndSendsItOnlyOnceTypedAgain)
{
    panelApp();
    const struct
    {
        std::size_t field;
        const char* typed;
    } rows[] = {{1, "241"}, {3, "101"}, {2, "1.000"}, {0, "abc"}};
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        LocaleScope scope(language);
        ShownPanel shown;
        ASSERT_TRUE(shown.show());
        CurrentPrinter& p = shown.p;
        CtrlPanelDlg& panel = shown.panel;
        for (const auto& r : rows) {
            const Field& f = kFields[r.field];
            SCOPED_TRACE(std::string(f.name) + " \"" + r.typed + "\" under " + QLocale().name().toStdString());
            QString message;
            const QString held = f.edit(panel)->text();
            // 1.000 is a thousand under German, which the X/Y speed takes.
            const bool taken = r.field == 2 && language == QLocale::German;
            const Lines first = typeAndSend(p, panel, f, QString::fromUtf8(r.typed), message);
            if (taken)
                continue;
            EXPECT_FALSE(message.isEmpty()) << "refused";
            EXPECT_EQ(first, Lines{}) << "the note answers the click";
            EXPECT_EQ(f.edit(panel)->text(), held);
            QApplication::setActiveWindow(&panel);
            p.clear();
            QTest::mouseClick(f.send(panel), Qt::LeftButton);
            EXPECT_EQ(p.settled(), Lines{}) << "the field stands refused";
            EXPECT_EQ(notedRefusal(f.edit(panel)), message) << "the note stays";
            ASSERT_TRUE(typeInto(panel, f.edit(panel), held));
            QTest::keyClick(f.edit(panel), Qt::Key_Return);
            EXPECT_EQ(notedRefusal(f.edit(panel)), QString()) << "gone once an entry is taken";
            p.clear();
            QTest::mouseClick(f.send(panel), Qt::LeftButton);
            EXPECT_EQ(p.settled(), f.lines(held.toInt()));
        }
    }
}

namespace {

// Types `typed` into the motor speed and presses Forward with the mouse; the lines the printer
// then received and the refusal noted beside the field (none, or one).
Lines typeSpeedAndFeed(CurrentPrinter& p, CtrlExtruderWgt& feed, const QString& typed, QStringList& told)
{
    QApplication::setActiveWindow(&feed);
    feed.speedBox()->setFocus(Qt::OtherFocusReason);
    feed.speedBox()->findChild<QLineEdit*>()->selectAll();
    QTest::keyClick(feed.speedBox(), Qt::Key_Backspace);
    QTest::keyClicks(feed.speedBox(), typed);
    p.clear();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    QTest::mouseClick(feed.forwardButton(), Qt::LeftButton);
    const Lines got = p.settled();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList()) << "no window for a typed value";
    if (!notedRefusal(feed.speedBox()).isEmpty())
        told << notedRefusal(feed.speedBox());
    return got;
}

} // namespace

// The motor speed drives the filament at once: an entry feeds at the speed it means in the
// user's locale, and one outside 2 to 10 rpm, or no number, is noted and the click feeds
// nothing, nor does the next, never at a bound in its place; once the speed is set again the
// click feeds at the speed the field shows.
TEST(PanelNumberEntry, MotorSpeedFeedsAtTheSpeedMeantOrNotAtAll)
{
    panelApp();
    constexpr double kRefusedSpeed = -1;
    const struct Row
    {
        QLocale::Language language;
        const char* typed;
        double rpm;
    } rows[] = {
        {QLocale::C, "7,5", kRefusedSpeed},  {QLocale::C, "7.5", 7.5},  {QLocale::C, "20", kRefusedSpeed},
        {QLocale::C, "1,000", kRefusedSpeed}, {QLocale::C, "1.000", kRefusedSpeed}, // 1000 and 1
        {QLocale::C, "abc", kRefusedSpeed},   {QLocale::C, "", kRefusedSpeed},
        {QLocale::German, "1.000", kRefusedSpeed}, {QLocale::German, "2,25", 2.25},
        {QLocale::German, "10", 10},
    };
    CurrentPrinter p;
    ASSERT_TRUE(p.open());
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + (r.language == QLocale::German ? " in German" : " in C"));
        LocaleScope scope(r.language);
        CtrlExtruderWgt feed;
        feed.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&feed));
        // What the printer gets for the speed set by the program, for comparison: the speed
        // held, 5, for a refused entry.
        feed.speedBox()->setValue(r.rpm == kRefusedSpeed ? 5.0 : r.rpm);
        p.clear();
        feed.forwardButton()->click();
        const Lines meant = p.settled();
        ASSERT_FALSE(meant.empty());
        feed.speedBox()->setValue(5);
        QStringList told;
        const Lines got = typeSpeedAndFeed(p, feed, QString::fromUtf8(r.typed), told);
        EXPECT_EQ(got, r.rpm == kRefusedSpeed ? Lines{} : meant);
        if (r.rpm == kRefusedSpeed) {
            p.clear();
            QTest::mouseClick(feed.forwardButton(), Qt::LeftButton);
            EXPECT_EQ(p.settled(), Lines{}) << "the field stands refused";
            EXPECT_DOUBLE_EQ(feed.speedBox()->value(), 5.0) << "the speed held stays";
            QStringList again;
            EXPECT_EQ(typeSpeedAndFeed(p, feed, QLocale().toString(5.0, 'f', 2), again), meant)
                << "set again, the click feeds at the speed shown";
            EXPECT_EQ(again, QStringList());
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(QLocale().toString(2.0, 'f', 2)) && told[0].contains(QLocale().toString(10.0, 'f', 2)))
                << told[0].toStdString();
            EXPECT_DOUBLE_EQ(feed.speedBox()->value(), 5.0) << "the speed held stays";
        } else {
            EXPECT_EQ(told, QStringList());
        }
    }
}

// A speed the control panel refuses is noted as the field is left or Return is pressed in it,
// and nothing goes to the printer.
TEST(PanelNumberEntry, ARefusedSpeedIsToldWhenItIsEntered)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CurrentPrinter& p = shown.p;
    CtrlPanelDlg& panel = shown.panel;
    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "field left");
        QLineEdit* edit = panel.speedField(0);
        ASSERT_TRUE(typeInto(panel, edit, QStringLiteral("20")));
        p.clear();
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        if (byReturn)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            panel.speedField(1)->setFocus(Qt::TabFocusReason);
        const QString noted = notedRefusal(edit);
        EXPECT_TRUE(noted.contains(QStringLiteral("500")) && noted.contains(QStringLiteral("9000")))
            << noted.toStdString();
        EXPECT_TRUE(FieldNote::of(edit)->marked());
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, QStringList());
        for (const std::string& line : p.settled())
            EXPECT_NE(line.rfind("~G", 0), 0u) << "no jog: " << line;
        edit->setText(QStringLiteral("3000"));
    }
}

// With a refused speed noted, the panel's Stop and its switches take the first click the window
// system gives them, and what they send goes out at once.
TEST(PanelNumberEntry, ButtonsActAtOnceWithARefusalNoted)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CurrentPrinter& p = shown.p;
    CtrlPanelDlg& panel = shown.panel;
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    ASSERT_TRUE(typeInto(panel, panel.speedField(0), QStringLiteral("20")));
    QTest::keyClick(panel.speedField(0), Qt::Key_Return);
    ASSERT_FALSE(notedRefusal(panel.speedField(0)).isEmpty());
    QCoreApplication::processEvents(); // the window laid out again with the note

    // Through the window, as a real click comes: a box holding the window would drop it there.
    const auto clickThroughWindow = [&](QPushButton* b) {
        p.clear();
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, Qt::NoModifier, b->mapTo(&panel, b->rect().center()));
        return p.settled();
    };
    EXPECT_EQ(clickThroughWindow(panel.stopButton()), (Lines{"~M112\r\n", "~M114\r\n"}));
    const Lines motors = clickThroughWindow(panel.motorButton(true));
    EXPECT_TRUE(!motors.empty() && motors[0].rfind("~M17", 0) == 0) << (motors.empty() ? "" : motors[0]);
    EXPECT_FALSE(notedRefusal(panel.speedField(0)).isEmpty()) << "the note stays";
    EXPECT_EQ(boxes, QStringList());
}

// Return confirms a field and sends nothing: no button of the panel acts as its default.
TEST(PanelNumberEntry, ReturnInAFieldSendsNothing)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CurrentPrinter& p = shown.p;
    CtrlPanelDlg& panel = shown.panel;
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        QLineEdit* edit = f.edit(panel);
        ASSERT_TRUE(typeInto(panel, edit, QString::number(f.top)));
        p.clear();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(p.settled(), Lines{});
        EXPECT_TRUE(panel.isVisible());
    }
}

// The extruder's target follows the printer's while the user does not edit it: set elsewhere
// after the panel opened, it is the one the field shows, and the one a refused entry puts back.
// Apply, the click that refused 2150, sends nothing, nor does the next Apply: the printer's
// target is not the one the user typed this time.
TEST(PanelNumberEntry, ARefusedTargetPutsBackThePrintersAndItsClickSendsNothing)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    QLineEdit* target = shown.panel.tempRow(0)->targetField();
    ASSERT_EQ(target->text(), QStringLiteral("0"));
    // Another client sets the target.
    CurrentPrinter::mgr().putCmdCurrent(new ComSetTemp(0, 210));
    ASSERT_TRUE(waitUntil([&] { return target->text() == QStringLiteral("210"); })) << "the field follows";
    QString message;
    const Lines first = typeAndSend(shown.p, shown.panel, kFields[0], QStringLiteral("2150"), message);
    EXPECT_EQ(first, Lines{}) << "nothing sent: the heater stays on";
    EXPECT_TRUE(message.contains(QStringLiteral("300"))) << message.toStdString();
    EXPECT_TRUE(FieldNote::of(target)->marked());
    EXPECT_EQ(target->text(), QStringLiteral("210")) << "the printer's target, not the one the panel opened with";
    QApplication::setActiveWindow(&shown.panel);
    shown.p.clear();
    QTest::mouseClick(shown.panel.tempRow(0)->applyButton(), Qt::LeftButton);
    EXPECT_EQ(shown.p.settled(), Lines{});
}

// A heater target the user typed stays until Apply, whatever its form: the field writes "210.0"
// as "210" as it is left, and a target the printer reports meanwhile does not take its place;
// Apply sends 210. Escape drops an entry for the printer's target, which the field then follows.
TEST(PanelNumberEntry, ATypedTargetStaysUntilApplyOrEscape)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CtrlPanelDlg& panel = shown.panel;
    QLineEdit* target = panel.tempRow(0)->targetField();
    int reported = 180;
    // Another client sets the target, and the panel reads the printer's report of it.
    const auto setElsewhere = [&] {
        reported = reported == 180 ? 190 : 180;
        CurrentPrinter::mgr().putCmdCurrent(new ComSetTemp(0, float(reported)));
        ASSERT_TRUE(waitUntil([&] { return CurrentPrinter::mgr().datCurrent().temp.t0Target == reported; }));
        QCoreApplication::processEvents();
    };
    for (const char* typed : {"210.0", "0210", "+210", "210"}) {
        SCOPED_TRACE(typed);
        ASSERT_TRUE(typeInto(panel, target, QString::fromLatin1(typed)));
        QTest::keyClick(target, Qt::Key_Tab);
        setElsewhere();
        EXPECT_EQ(target->text(), QStringLiteral("210")) << "the entry stays";
        shown.p.clear();
        QTest::mouseClick(panel.tempRow(0)->applyButton(), Qt::LeftButton);
        EXPECT_EQ(shown.p.settled(), kFields[0].lines(210));
    }
    setElsewhere();
    EXPECT_EQ(target->text(), QString::number(reported)) << "applied, the field follows the printer";
    ASSERT_TRUE(typeInto(panel, target, QStringLiteral("200")));
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_EQ(target->text(), QString::number(reported)) << "Escape drops the entry";
    EXPECT_TRUE(panel.isVisible()) << "Escape went to the entry, not to the panel";
    setElsewhere();
    EXPECT_EQ(target->text(), QString::number(reported));
}

// Two and three refusals leave every widget of the panel where it was and the panel as large as
// it was; one balloon tells the last beside the panel, and each field keeps its mark.
TEST(PanelNumberEntry, NotesMoveNothingInThePanel)
{
    panelApp();
    ShownPanel shown;
    ASSERT_TRUE(shown.show());
    CtrlPanelDlg& panel = shown.panel;
    shown.p.settled();
    QCoreApplication::processEvents();
    std::vector<QWidget*> noted;
    for (const Field& f : {kFields[0], kFields[1], kFields[2]}) {
        QLineEdit* edit = f.edit(panel);
        ASSERT_TRUE(typeInto(panel, edit, QStringLiteral("99999")));
        // Where the panel scrolls, as the user scrolled it to the field.
        const auto before = geometryOf(&panel);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_FALSE(notedRefusal(edit).isEmpty()) << f.name;
        noted.push_back(edit);
        if (noted.size() < 2)
            continue;
        SCOPED_TRACE(std::to_string(noted.size()) + " notes");
        EXPECT_EQ(geometryOf(&panel), before);
        expectBalloonFor(edit, noted);
    }
}

namespace {

// The way a user presses a field's button once Tab has left the field.
enum class Press { Space, Return, Click };

const char* pressName(Press p) { return p == Press::Space ? "Space" : p == Press::Return ? "Return" : "click"; }

// Presses the button of `f` as `how` says: with the keyboard, the button having it (where Tab
// does not lead from the field to its button, the keyboard is put there as a further Tab does),
// or with the mouse.
void pressButton(CtrlPanelDlg& panel, const Field& f, Press how)
{
    QApplication::setActiveWindow(&panel);
    QPushButton* button = f.send(panel);
    if (how == Press::Click) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    if (QApplication::focusWidget() != button)
        button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, how == Press::Space ? Qt::Key_Space : Qt::Key_Return);
}

// Types `typed` into the field of `f` and leaves it with Tab, as a user on the keyboard does.
void typeAndTab(CtrlPanelDlg& panel, const Field& f, const QString& typed)
{
    ASSERT_TRUE(typeInto(panel, f.edit(panel), typed));
    QTest::keyClick(f.edit(panel), Qt::Key_Tab);
}

} // namespace

// A refused entry leaves its field refused until the user types again: the field's button,
// pressed with Space or Return after Tab or clicked, sends nothing, every time, and tells the
// refusal again; the field shows the value it held, the refusal what was typed. A valid entry
// sends once. Under C and German alike.
TEST(PanelNumberEntry, ARefusedFieldSendsNothingWhateverTheWayToItsButton)
{
    panelApp();
    // A value each field takes, and entries it refuses in either language: a decimal where the
    // printer takes whole numbers, the other language's decimal mark, a number beyond its range.
    const int valid[] = {205, 60, 2000, 800};
    const struct
    {
        std::size_t field;
        const char* typed;
    } rows[] = {{0, "60,5"}, {0, "60.5"}, {0, "2100"}, {1, "60,5"}, {1, "60.5"}, {1, "2100"},
                {2, "60,5"}, {2, "60.5"}, {2, "99999"}, {3, "60,5"}, {3, "60.5"}, {3, "2100"}};
    for (const QLocale::Language language : {QLocale::C, QLocale::German}) {
        LocaleScope scope(language);
        ShownPanel shown;
        ASSERT_TRUE(shown.show());
        CurrentPrinter& p = shown.p;
        CtrlPanelDlg& panel = shown.panel;
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        for (const auto& r : rows) {
            const Field& f = kFields[r.field];
            QLineEdit* edit = f.edit(panel);
            const QString held = QString::number(valid[r.field]);
            SCOPED_TRACE(std::string(f.name) + " \"" + r.typed + "\" under " + QLocale().name().toStdString());
            typeAndTab(panel, f, held);
            p.clear();
            pressButton(panel, f, Press::Space);
            EXPECT_EQ(p.settled(), f.lines(valid[r.field])) << "a valid entry sends once";
            for (const Press how : {Press::Space, Press::Return, Press::Click}) {
                SCOPED_TRACE(pressName(how));
                typeAndTab(panel, f, QString::fromUtf8(r.typed));
                const QString refusal = notedRefusal(edit);
                ASSERT_FALSE(refusal.isEmpty()) << "refused as Tab left the field";
                EXPECT_EQ(edit->text(), held);
                if (r.field < 2)
                    EXPECT_EQ(QApplication::focusWidget(), f.send(panel)) << "Tab leads to Apply";
                p.clear();
                for (int again = 0; again < 2; ++again) {
                    FieldBalloon::withdraw(edit);
                    pressButton(panel, f, how);
                    const FieldBalloon* balloon = FieldBalloon::shown();
                    EXPECT_TRUE(balloon && balloon->field() == edit && balloon->text().contains(refusal))
                        << "the refusal told again";
                }
                EXPECT_EQ(p.settled(), Lines{}) << "nothing sent";
                EXPECT_EQ(notedRefusal(edit), refusal) << "the field stays refused";
                EXPECT_EQ(edit->text(), held);
            }
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes, QStringList());
    }
}

// In the control panel the balloon stands at the field it tells about, whatever the panel's
// size and direction: its tail's tip on the field, inside the panel and the screen, over no
// other field of the panel.
TEST(PanelNumberEntry, TheBalloonStandsAtItsField)
{
    panelApp();
    const FontSize before = uiState()->fontSize();
    for (const FontSize font : {0, 1}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            uiState()->setFontSize(font, nullptr);
            ShownPanel shown;
            shown.panel.setLayoutDirection(direction);
            ASSERT_TRUE(shown.show());
            CtrlPanelDlg& panel = shown.panel;
            QCoreApplication::processEvents(); // the panel sized for the font
            for (const Field& f : kFields) {
                for (const char* typed : {"2,10", "99999"}) {
                    QLineEdit* edit = f.edit(panel);
                    const std::string size = std::to_string(panel.width()) + "x" + std::to_string(panel.height());
                    SCOPED_TRACE(std::string(f.name) + " \"" + typed + "\" in a panel of " + size
                                 + (direction == Qt::RightToLeft ? " right to left" : ""));
                    ASSERT_TRUE(typeInto(panel, edit, QString::fromLatin1(typed)));
                    QTest::keyClick(edit, Qt::Key_Return);
                    expectBalloonFor(edit);
                }
            }
        }
    }
    uiState()->setFontSize(before, nullptr);
}
