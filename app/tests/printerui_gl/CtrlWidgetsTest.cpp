// The parts of the control panel on their own: the jog pad, the filament feed, the heater
// rows and the temperature chart, against simulated printers where they send commands.
#include "PanelTestApp.h"
#include "../FieldNotes.h"
#include "../LocaleScope.h"
#include "../ModalAnswer.h"

#include "back/printer/ComPanelCmds.h"
#include "printerui/CtrlExtruderWgt.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlTempPlot.h"
#include "printerui/CtrlTempWgt.h"
#include "widgets/ImgPushBtn.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>

#include <memory>
#include <tuple>

namespace {


// The signals a pad emitted, recorded in order.
struct PadLog : QObject
{
    // Text entries keep the order across the three signals as well as the key numbers, so one
    // comparison with a string list checks both.
    QStringList list;
    // The log is the context object of its connections, so they end when the log is destroyed. A
    // second log on the same pad therefore starts empty and hears only what happens after its own
    // construction.
    explicit PadLog(CtrlJogImgWgt& pad)
    {
        connect(&pad, &CtrlJogImgWgt::startPressJog, this, [this](int k) { list << QStringLiteral("press %1").arg(k); });
        connect(&pad, &CtrlJogImgWgt::stopPressJog, this, [this] { list << QStringLiteral("stop"); });
        connect(&pad, &CtrlJogImgWgt::clickJog, this, [this](int k) { list << QStringLiteral("click %1").arg(k); });
    }
};

// Delivers n timer events to the plot at once, so minutes of sampling take no real time. The
// events carry the plot's own timer id, which is 0 until a connection is set, so call this only
// after onCurrentConnectionChanged has started the timer.
void sendTicks(CtrlTempPlot& plot, int n)
{
    for (int i = 0; i < n; ++i) {
        QTimerEvent tick(plot.timerId());
        QCoreApplication::sendEvent(&plot, &tick);
    }
}

} // namespace

// Each row lays out a fresh pad and checks the sheet, the pad size and one button. Button sizes
// are not a plain multiple of the smallest preset: button 4 is 35x49 at preset 0 on machine 6, yet
// 70x96 at preset 2 there and 70x98 on machine 13. Preset 5 gives the same pad size as preset 2,
// and the ids -1 and 42 share one sheet.
TEST(CtrlJogImgWgt, PictureAndGeometryByMachineAndPreset)
{
    panelApp();
    const struct {
        int machine, preset;
        const char* sheet;
        QSize pad;
        int jogType;
        QRect button;
    } cases[] = {
        {9, 0, "border-image:url(':/ctrl-oskaru3')", {181, 148}, 0, {86, 105, 39, 39}},
        {9, 1, "border-image:url(':/ctrl-oskaru3')", {269, 220}, 2, {56, 53, 36, 84}},
        {9, 2, "border-image:url(':/ctrl-oskaru3')", {362, 296}, 3, {6, 98, 38, 110}},
        {13, 2, "border-image:url(':/ctrl-oskaru3')", {362, 296}, 4, {280, 140, 70, 98}},
        {6, 0, "border-image:url(':/ctrl-halvern2')", {181, 148}, 4, {145, 70, 35, 49}},
        {6, 2, "border-image:url(':/ctrl-halvern2')", {362, 296}, 4, {290, 140, 70, 96}},
        {6, 2, "border-image:url(':/ctrl-halvern2')", {362, 296}, 3, {6, 98, 58, 110}},
        {6, 5, "border-image:url(':/ctrl-halvern2')", {362, 296}, 5, {290, 44, 70, 102}},
        {3, 1, "border-image:url(':/ctrl-halvern')", {269, 220}, 5, {217, 34, 53, 77}},
        {11, 0, "border-image:url(':/ctrl-quiller')", {216, 148}, 1, {50, 105, 39, 39}},
        {-1, 0, "border-image:url(':/ctrl-ubrecht2')", {173, 190}, 0, {85, 145, 39, 39}},
        {42, 1, "border-image:url(':/ctrl-ubrecht2')", {260, 285}, 3, {7, 136, 39, 83}},
    };
    for (const auto& c : cases) {
        CtrlJogImgWgt pad;
        pad.setImgLayout(c.machine, c.preset);
        EXPECT_EQ(pad.styleSheet(), QLatin1String(c.sheet)) << c.machine;
        EXPECT_EQ(pad.size(), c.pad) << c.machine << " preset " << c.preset;
        EXPECT_EQ(pad.button(c.jogType)->geometry(), c.button) << c.machine << " preset " << c.preset;
    }
}

TEST(CtrlJogImgWgt, NoPictureBeforeTheFirstLayout)
{
    panelApp();
    CtrlJogImgWgt pad;
    EXPECT_TRUE(pad.styleSheet().isEmpty());
    // Without a layout the buttons all lie at the origin, already with a size of their own. The
    // sizes match preset 0 where the layout table covers it: button 4 is 35x49 there on machine 6
    // too.
    const QSize sizes[] = {{39, 39}, {39, 39}, {24, 56}, {29, 55}, {35, 49}, {35, 51}};
    for (int k = 0; k < CtrlJogImgWgt::kButtonCount; ++k)
        EXPECT_EQ(pad.button(k)->geometry(), QRect(QPoint(0, 0), sizes[k])) << k;
}

// A press starts a movement that only a stop ends, so a lost stop would leave the axis running and
// a second one would be a stray command. The order matters too: on a normal release the stop comes
// before the click.
TEST(CtrlJogImgWgt, EveryPressEndsInOneStop)
{
    panelApp();
    CtrlJogImgWgt pad;
    pad.setImgLayout(6, 0);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    {
        PadLog log(pad);
        press(pad.button(2));
        release(pad.button(2));
        EXPECT_EQ(log.list, (QStringList{"press 2", "stop", "click 2"}));
    }
    {
        // Hidden while held (the panel closing, another tab): the stop comes once.
        PadLog log(pad);
        // Hiding the pad has to end the press by itself. The release that follows must then add
        // neither a second stop nor a click, which is why the expected list is one entry shorter
        // than above.
        press(pad.button(4));
        pad.hide();
        release(pad.button(4));
        EXPECT_EQ(log.list, (QStringList{"press 4", "stop"}));
    }
}

// The feed rate is the speed times 34.5575 mm, and the length is that rate times the duration in
// minutes. At 5 rpm for 5 s this gives F172.787 and 172.787 * 5 / 60 = E14.399. Reverse negates
// only the length, so F stays positive, and the stop button sends its command whatever speed and
// duration are set.
TEST(CtrlExtruderWgt, FeedTable)
{
    panelApp();
    CurrentPrinter p;
    ASSERT_TRUE(p.open());
    CtrlExtruderWgt feed;
    const struct {
        double rpm;
        const char* duration;
        // A pointer to the getter, so that the table can name a button and the loop fetches it
        // from the feed under test.
        QPushButton* (CtrlExtruderWgt::*button)() const;
        std::vector<std::string> lines;
    } cases[] = {
        {5, "5s", &CtrlExtruderWgt::forwardButton, {"~G1 E14.399 F172.787\r\n"}},
        {2, "1s", &CtrlExtruderWgt::forwardButton, {"~G1 E1.152 F69.115\r\n"}},
        {10, "300s", &CtrlExtruderWgt::reverseButton, {"~G1 E-1727.875 F345.575\r\n"}},
        {10, "300s", &CtrlExtruderWgt::stopButton, {"~M112\r\n"}},
    };
    for (const auto& c : cases) {
        feed.speedBox()->setValue(c.rpm);
        feed.durationCombo()->setCurrentText(QLatin1String(c.duration));
        // Cleared after the speed and duration are set, so that the comparison covers only what
        // the click itself sends.
        p.clear();
        (feed.*c.button)()->click();
        EXPECT_EQ(p.settled(), c.lines) << c.rpm << " " << c.duration;
    }
    // The speed box holds 2 to 10 revolutions a minute.
    feed.speedBox()->setValue(11);
    // A spin box moves a value outside its range to the nearest end instead of ignoring it, so 11
    // reads back as 10 and 1 as 2.
    EXPECT_EQ(feed.speedBox()->value(), 10);
    feed.speedBox()->setValue(1);
    EXPECT_EQ(feed.speedBox()->value(), 2);
    EXPECT_EQ(feed.durationCombo()->count(), 7);

    // Under a locale of digits of its own the durations are written in them, and feed as long.
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    // A new feed is built inside the scope so that its duration items are written under the Arabic
    // locale.
    CtrlExtruderWgt arabicFeed;
    QStringList durations;
    for (int i = 0; i < arabicFeed.durationCombo()->count(); ++i)
        durations << arabicFeed.durationCombo()->itemText(i);
    EXPECT_EQ(durations, QString::fromUtf8("١s ٢s ٥s ١٠s ٣٠s ٦٠s ٣٠٠s").split(QLatin1Char(' ')));
    arabicFeed.speedBox()->setValue(5);
    arabicFeed.durationCombo()->setCurrentText(QString::fromUtf8("٥s"));
    p.clear();
    arabicFeed.forwardButton()->click();
    // The same line as for 5 rpm and 5 s above. The locale may change what the user reads, but the
    // command keeps ASCII digits and a decimal point.
    EXPECT_EQ(p.settled(), std::vector<std::string>{"~G1 E14.399 F172.787\r\n"});
}

// The number of tools decides the name of the first extruder, "Extruder" alone or "Right" beside a
// left one, and whether the left row shows. The platform row depends on the machine's record
// instead, so the third case hides it with the same single tool as the first.
TEST(CtrlTempWgt, LabelsAndRowsByPrinter)
{
    panelApp();
    const struct {
        int tools;
        bool heatedPlatform;
        const char* target0;
        const char* current0;
        bool leftShown, platformShown;
    } cases[] = {
        {1, true, "Extruder Target", "Extruder Current", false, true},
        {2, true, "Right Target", "Right Current", true, true},
        {1, false, "Extruder Target", "Extruder Current", false, false},
    };
    for (const auto& c : cases) {
        // The record is edited before the rows and the printer exist, so that both start from the
        // machine of this case.
        chooseMachine(6, [&](DatMachine& m) { m.heatedPlatform = c.heatedPlatform; });
        // The rows are built before the printer opens, so the test also covers the change from the
        // labels without a printer to those of the connected one.
        CtrlTempWgt rows[] = {{CtrlTempWgt::ExtruderT0, Qt::red},
                              {CtrlTempWgt::ExtruderT1, QColor(0, 240, 0)},
                              {CtrlTempWgt::Platform, Qt::blue}};
        EXPECT_EQ(rows[0].targetLabel()->text(), QStringLiteral("Extruder Target")) << "no printer yet";
        CurrentPrinter p(comsim::Model::KivII, c.tools);
        ASSERT_TRUE(p.open());
        EXPECT_EQ(rows[0].targetLabel()->text(), QLatin1String(c.target0));
        EXPECT_EQ(rows[0].currentLabel()->text(), QLatin1String(c.current0));
        // The left row keeps its own label even in the cases where it is hidden.
        EXPECT_EQ(rows[1].targetLabel()->text(), QStringLiteral("Left Target"));
        EXPECT_EQ(rows[2].currentLabel()->text(), QStringLiteral("Platform Current"));
        EXPECT_EQ(!rows[1].isHidden(), c.leftShown) << c.tools;
        EXPECT_EQ(!rows[2].isHidden(), c.platformShown);
        EXPECT_FALSE(rows[0].currentField()->isEnabled());
    }
    // The last case leaves a record without a heated platform; choosing the machine again without
    // an edit keeps that from reaching later tests.
    chooseMachine(6);
}

TEST(CtrlTempWgt, ApplyTypedTargetsAndShowReported)
{
    panelApp();
    chooseMachine(6);
    CtrlTempWgt extruder(CtrlTempWgt::ExtruderT0, Qt::red);
    CtrlTempWgt platform(CtrlTempWgt::Platform, Qt::blue);
    CurrentPrinter p;
    // With no heating the simulated temperatures stay at 123 and 47 even after a target of 215 is
    // applied, so the fields can be compared with exact numbers later on.
    p.printer.set_heat_rate(0);
    p.printer.set_temperatures(123, 25, 47);
    ASSERT_TRUE(p.open());

    // Every key stays; a value beyond the limit, or none, is refused with a message when
    // applied, even without leaving the field, nothing is sent and the field shows the target
    // it holds again.
    const struct {
        CtrlTempWgt* row;
        const char* typed;
        const char* shown;
        std::vector<std::string> lines;
    } cases[] = {
        {&extruder, "215", "215", {"~M104 S215 T0\r\n"}},
        {&extruder, "3015", "215", {}},
        {&extruder, "", "215", {}},
        {&platform, "151", "0", {}},
        {&platform, "60", "60", {"~M140 S60\r\n"}},
    };
    // The cases build on each other and must run in this order. The refused "3015" and the empty
    // text fall back to 215 because the first case set it, while the platform falls back to 0
    // because nothing has been set there when "151" is refused.
    for (const auto& c : cases) {
        c.row->targetField()->clear();
        // Typed key by key rather than with setText, so that a validator or key filter on the
        // field would get its chance to drop a character; the next check shows that none is
        // dropped.
        QTest::keyClicks(c.row->targetField(), QLatin1String(c.typed));
        EXPECT_EQ(c.row->targetField()->text(), QLatin1String(c.typed));
        p.clear();
        QStringList boxes;
        ModalAnswer answer(ModalAnswer::everyBox(boxes));
        // click() does not move the keyboard focus, so the value has to be read from the field as
        // it stands, without an end of editing first.
        c.row->applyButton()->click();
        EXPECT_EQ(p.settled(), c.lines) << c.typed;
        // A refusal is noted beside the field; no window opens.
        EXPECT_EQ(toldFor(c.row->targetField(), boxes).size(), c.lines.empty() ? 1 : 0) << c.typed;
        EXPECT_EQ(c.row->targetField()->text(), QLatin1String(c.shown));
    }

    // The poll fills the current fields and leaves a typed target alone.
    extruder.targetField()->clear();
    QTest::keyClicks(extruder.targetField(), QStringLiteral("200"));
    ASSERT_TRUE(waitUntil([&] { return extruder.currentField()->text() == QStringLiteral("123"); }));
    ASSERT_TRUE(waitUntil([&] { return platform.currentField()->text() == QStringLiteral("47"); }));
    // The handler refers to this counter, so the context object is declared after it: it is
    // destroyed first and takes the connection along.
    int polls = 0;
    QObject context;
    QObject::connect(coms(), &MultiComMgr::datTempUpdatedCurrent, &context, [&] { ++polls; });
    // The first update counted may have been under way already when the typing ended. The second
    // gives the reported target of 215 a full chance to overwrite the typed 200.
    ASSERT_TRUE(waitUntil([&] { return polls >= 2; }));
    EXPECT_EQ(extruder.targetField()->text(), QStringLiteral("200"));
}

// Under a locale of digits of its own, the reported temperatures are written as the targets
// beside them are, and a target typed in the digits of another script (Persian under Arabic,
// as pasted text or an older keyboard gives them) reaches the printer as the number it is.
TEST(CtrlTempWgt, CurrentAndTargetInTheLocalesDigits)
{
    panelApp();
    chooseMachine(6);
    // Set before the widgets are built, so that everything they write is under this locale.
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    CtrlTempWgt extruder(CtrlTempWgt::ExtruderT0, Qt::red);
    CtrlTempWgt platform(CtrlTempWgt::Platform, Qt::blue);
    CurrentPrinter p;
    p.printer.set_heat_rate(0);
    p.printer.set_temperatures(123, 25, 47);
    ASSERT_TRUE(p.open());
    coms()->putCmdCurrent(new ComSetTemp(0, 210));
    EXPECT_TRUE(waitUntil([&] { return extruder.targetField()->text() == QString::fromUtf8("٢١٠"); }))
        << extruder.targetField()->text().toStdString();
    EXPECT_EQ(extruder.currentField()->text(), QString::fromUtf8("١٢٣"));
    EXPECT_TRUE(waitUntil([&] { return platform.currentField()->text() == QString::fromUtf8("٤٧"); }))
        << platform.currentField()->text().toStdString();

    extruder.targetField()->clear();
    // keyClicks turns each character into Latin-1, which has no Persian digits, so the events are
    // sent one by one with the character as their text and no known key.
    for (const QChar c : QString::fromUtf8("۲۱۵"))
        QTest::sendKeyEvent(QTest::Click, extruder.targetField(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    p.clear();
    QStringList boxes;
    ModalAnswer answer(ModalAnswer::everyBox(boxes));
    extruder.applyButton()->click();
    // Three scripts meet here: Persian digits were typed, ASCII digits go to the printer, and the
    // field then shows Arabic ones.
    EXPECT_EQ(p.settled(), std::vector<std::string>{"~M104 S215 T0\r\n"});
    EXPECT_EQ(toldFor(extruder.targetField(), boxes), QStringList());
    EXPECT_EQ(extruder.targetField()->text(), QString::fromUtf8("٢١٥")) << "shown in the locale's own digits";
}

// The machine's record sets how far each heater goes; without a limit in the record the
// panel's own range holds. A target at the limit is sent, one beyond it is refused with a
// message naming the limit.
TEST(CtrlTempWgt, TargetsStayWithinTheMachinesLimits)
{
    panelApp();
    const struct {
        const char* record;
        // A negative value leaves the catalogue's own limit in the record, while 0 is written into
        // it and stands for no limit. The bed then goes up to 150 instead of 120, and the head to
        // 300 as before.
        float bedTop, headTop;
        int bedLimit, headLimit;
    } rows[] = {
        {"catalogue", -1, -1, 120, 300},
        {"lower limits", 90, 250, 90, 250},
        {"no limits", 0, 0, 150, 300},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        chooseMachine(6, [&](DatMachine& m) {
            if (r.bedTop >= 0)
                m.maxPlatTemp = r.bedTop;
            if (r.headTop >= 0)
                m.maxExtruderTemp = r.headTop;
        });
        CtrlTempWgt head(CtrlTempWgt::ExtruderT0, Qt::red);
        CtrlTempWgt bed(CtrlTempWgt::Platform, Qt::blue);
        CurrentPrinter p;
        ASSERT_TRUE(p.open());
        // Each tuple joins a row with its limit and the command expected for it; %1 takes the
        // limit, so a bed limit of 90 expects "~M140 S90".
        for (auto [row, limit, sent] : {std::make_tuple(&bed, r.bedLimit, std::string("~M140 S%1\r\n")),
                                        std::make_tuple(&head, r.headLimit, std::string("~M104 S%1 T0\r\n"))}) {
            // The limit itself is still allowed. With a bed limit of 90, 90 is sent, and 91 is
            // refused with a message that contains "limit of 90".
            for (const int typed : {limit, limit + 1}) {
                row->targetField()->clear();
                QTest::keyClicks(row->targetField(), QString::number(typed));
                p.clear();
                QStringList boxes;
                ModalAnswer answer(ModalAnswer::everyBox(boxes));
                row->applyButton()->click();
                const QStringList told = toldFor(row->targetField(), boxes);
                if (typed == limit) {
                    EXPECT_EQ(p.settled(), std::vector<std::string>{QString::fromStdString(sent).arg(limit).toStdString()});
                    EXPECT_EQ(told, QStringList());
                } else {
                    EXPECT_EQ(p.settled(), std::vector<std::string>{}) << typed;
                    // An assertion, since the next line reads the first message and an empty list
                    // has none.
                    ASSERT_EQ(told.size(), 1) << "noted beside the field";
                    EXPECT_TRUE(told[0].contains(QStringLiteral("limit of %1").arg(limit))) << told[0].toStdString();
                }
            }
        }
    }
    // Drops the edited limits, which would otherwise stay in the chosen machine's record.
    chooseMachine(6);
}

// The targets follow what the current printer reports, set from wherever, and show the other
// printer's once it becomes current.
TEST(CtrlTempWgt, TheTargetsFollowTheCurrentPrinter)
{
    panelApp();
    chooseMachine(6);
    CtrlTempWgt extruder(CtrlTempWgt::ExtruderT0, Qt::red);
    CtrlTempWgt platform(CtrlTempWgt::Platform, Qt::blue);
    CurrentPrinter first;
    ASSERT_TRUE(first.open());
    CurrentPrinter second;
    ASSERT_TRUE(second.open());
    // The second printer was opened last and is the current one, so the fields are expected to
    // follow it. Heater 0 is the extruder row and heater 2 the platform.
    coms()->putCmd(second.id, new ComSetTemp(0, 210));
    coms()->putCmd(second.id, new ComSetTemp(2, 70));
    // Waits for the printer's own report first, so that a failure of the next check points at the
    // field and not at the command.
    ASSERT_TRUE(waitUntil([&] { return coms()->dat(second.id).temp.bedTarget == 70; }));
    EXPECT_TRUE(waitUntil([&] { return extruder.targetField()->text() == QStringLiteral("210"); }))
        << "the field follows the printer";
    ASSERT_TRUE(coms()->setCurrentConnection(first.id));
    // Checked without waiting: the fields must show the other printer's targets as soon as the
    // switch returns, not at its next report. The first printer was never given a target, hence 0.
    EXPECT_EQ(extruder.targetField()->text(), QStringLiteral("0"));
    EXPECT_EQ(platform.targetField()->text(), QStringLiteral("0"));
    ASSERT_TRUE(coms()->setCurrentConnection(second.id));
    EXPECT_EQ(extruder.targetField()->text(), QStringLiteral("210"));
    EXPECT_EQ(platform.targetField()->text(), QStringLiteral("70"));
}

// Each tick adds one sample to the x values and to every series, up to 180; after that the oldest
// falls out. The connection is set by calling the slot directly, and id -1 stops the timer and
// empties the plot.
TEST(CtrlTempPlot, KeepsTheLastThreeMinutes)
{
    panelApp();
    CtrlTempPlot plot(Qt::red, QColor(0, 240, 0), Qt::blue);
    EXPECT_EQ(plot.timerId(), 0);
    CurrentPrinter one;
    one.printer.set_heat_rate(0);
    one.printer.set_temperatures(150, 25, 40);
    ASSERT_TRUE(one.open());
    plot.onCurrentConnectionChanged(one.id);
    ASSERT_NE(plot.timerId(), 0);
    // A curve that is not attached to a plot returns null from plot(), which is how a missing
    // curve shows here.
    EXPECT_EQ(plot.curve(1)->plot(), nullptr) << "one tool: no left-extruder curves";
    EXPECT_EQ(plot.curve(4)->plot(), nullptr);
    EXPECT_EQ(plot.curve(0)->plot(), &plot);

    sendTicks(plot, 10);
    one.printer.set_temperatures(180, 25, 40);
    // Ticks sample the data last reported, so the new temperature must have arrived before more
    // are sent; otherwise some of the later samples would still be 150.
    ASSERT_TRUE(waitUntil([] { return coms()->datCurrent().temp.t0 == 180; }));
    // With the 10 before, this makes 181 ticks, one more than the plot keeps. Nine samples at 150
    // remain in front of those at 180.
    sendTicks(plot, 171);
    ASSERT_EQ(plot.xValues().size(), 180);
    // The x values stay 0 to 179 when a sample falls out: the samples move along the axis, and the
    // axis does not move.
    EXPECT_EQ(plot.xValues().front(), 0);
    EXPECT_EQ(plot.xValues().back(), 179);
    for (int i = 0; i < CtrlTempPlot::kSeries; ++i)
        EXPECT_EQ(plot.series(i).size(), 180) << i;
    EXPECT_EQ(plot.series(0).front(), 150) << "the first tick fell out, the second stays";
    EXPECT_EQ(plot.series(0).back(), 180);
    EXPECT_EQ(plot.series(2).back(), 40);

    // A two-tool printer later does not bring the left-extruder curves.
    CurrentPrinter two(comsim::Model::KivII, 2);
    ASSERT_TRUE(two.open());
    plot.onCurrentConnectionChanged(two.id);
    EXPECT_EQ(plot.curve(1)->plot(), nullptr);
    sendTicks(plot, 1);
    // Changing to another printer keeps the samples. Had it cleared them, one tick would leave a
    // single value here.
    EXPECT_EQ(plot.xValues().size(), 180);

    plot.onCurrentConnectionChanged(-1);
    EXPECT_EQ(plot.timerId(), 0);
    EXPECT_TRUE(plot.xValues().isEmpty());
    EXPECT_TRUE(plot.series(0).isEmpty());
}

// The counterpart to the end of the test above: the left curves come when the first printer the
// plot is given has two tools.
TEST(CtrlTempPlot, TwoToolsShowTheLeftCurves)
{
    panelApp();
    CtrlTempPlot plot(Qt::red, QColor(0, 240, 0), Qt::blue);
    CurrentPrinter two(comsim::Model::KivII, 2);
    ASSERT_TRUE(two.open());
    plot.onCurrentConnectionChanged(two.id);
    EXPECT_EQ(plot.curve(1)->plot(), &plot);
    EXPECT_EQ(plot.curve(4)->plot(), &plot);
}

TEST(CtrlTempPlot, SizesAndBands)
{
    panelApp();
    CtrlTempPlot plot(Qt::red, QColor(0, 240, 0), Qt::blue);
    int pixels[UiStateMgr::kFontPixelCount];
    // Presets 1 and 2 share one size, one and a half times that of preset 0: 470 becomes 705, and
    // 165 becomes 247.5, cut to 247.
    for (int preset : {1, 2}) {
        UiStateMgr::initFontSize(preset, pixels);
        plot.onFontSizeChanged(preset, pixels);
        EXPECT_EQ(plot.size(), QSize(705, 247)) << preset;
    }
    UiStateMgr::initFontSize(0, pixels);
    plot.onFontSizeChanged(0, pixels);
    EXPECT_EQ(plot.size(), QSize(470, 165));

    // The image matches the plot in size, so widget coordinates serve as pixel positions below. It
    // is filled first because a new QImage holds undefined pixels.
    QImage image(plot.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    plot.render(&image);
    const QRect canvas = plot.canvas()->geometry();
    // Six bands from 300 down to 0, each darker than the one above; probed in the middle
    // of each band, clear of the grid lines.
    int last = 256;
    for (int band = 0; band < 6; ++band) {
        // The middle of band n lies at (n + 0.5) / 6 of the canvas height: on a canvas 120 pixels
        // high, at 10 for the first band and 110 for the last.
        const int y = canvas.top() + int(canvas.height() * (band + 0.5) / 6);
        const QColor c = image.pixelColor(canvas.left() + canvas.width() / 2 + 7, y);
        // Lightness ends at 255, so the starting value of 256 lets the first band pass whatever
        // its colour; from then on each band is held against the one above it.
        EXPECT_LT(c.lightness(), last) << "band " << band;
        EXPECT_EQ(c.red(), c.blue()) << "grey, band " << band;
        last = c.lightness();
        if (band == 0)
            EXPECT_EQ(c, QColor(Qt::lightGray));
    }
}
