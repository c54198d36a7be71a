// The printer status cards, their column and the status bar's button, with simulated
// printers on loopback through the real connection table.
#include "PrinterUiTestSupport.h"
#include "../HoldTask.h"
#include "../LocaleScope.h"
#include "../PrintFileBytes.h"
#include "../RefusalTexts.h"

#include "back/UiStateMgr.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusBtn.h"
#include "printerui/MultiMStatusDlg.h"
#include "printerui/PrintDlgAid.h"
#include "printerui/TaskAbortMgr.h"
#include "widgets/ImgPushBtn.h"

#include <QFile>
#include <QPointer>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace {

// The card's grid: header, then state, extruder 0, extruder 1, platform, progress, the
// print controls and the connection buttons.
enum Row
{
    State = 1,
    T0,
    T1,
    Platform,
    Progress,
    Controls
};

QGridLayout* grid(MStatusWgt* card) { return qobject_cast<QGridLayout*>(card->layout()); }
QLabel* caption(MStatusWgt* card, int row)
{
    return qobject_cast<QLabel*>(grid(card)->itemAtPosition(row, 0)->widget());
}
QLabel* value(MStatusWgt* card, int row)
{
    return qobject_cast<QLabel*>(grid(card)->itemAtPosition(row, 1)->widget());
}
QString name(MStatusWgt* card)
{
    return qobject_cast<QLabel*>(grid(card)->itemAtPosition(0, 0)->layout()->itemAt(0)->widget())->text();
}
// 0 pause, 1 continue, 2 abort.
ImgPushBtn* control(MStatusWgt* card, int i)
{
    return qobject_cast<ImgPushBtn*>(grid(card)->itemAtPosition(Controls, 1)->layout()->itemAt(i)->widget());
}
ImgPushBtn* editButton(MStatusWgt* card)
{
    return qobject_cast<ImgPushBtn*>(grid(card)->itemAtPosition(0, 0)->layout()->itemAt(2)->widget());
}
// 0 set current, 1 disconnect.
QPushButton* button(MStatusWgt* card, int i)
{
    return qobject_cast<QPushButton*>(grid(card)->itemAtPosition(7, 0)->layout()->itemAt(i)->widget());
}
// Hidden by the card itself, whether or not the card is on screen.
bool shown(QWidget* w) { return !w->isHidden(); }

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

// Work that runs beside the printers until released, and can be aborted as a slicing can.
class AbortableWork : public HoldTask
{
public:
    bool canAbort() const override { return true; }
    void abort() override
    {
        aborted = true;
        release();
    }
    std::atomic<bool> aborted{false};
};

int count(const TcpPrinter& p, const std::string& line)
{
    const auto lines = p.printer.received();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class StatusCardsTest : public PrinterUiTest
{
protected:
    StatusCardsTest()
    {
        list->resize(400, 600);
        bar->show();
    }
    ~StatusCardsTest() override { uiState()->setUiMode(0, nullptr); }

    MStatusWgt* cardOf(int id) { return list->card(id); }
    // Connects `p` and sets it printing; its card once it offers the print buttons.
    MStatusWgt* printingCard(TcpPrinter& p, int& id)
    {
        id = openUp(p);
        MStatusWgt* card = cardOf(id);
        if (!card)
            return nullptr;
        p.printer.set_print_rate(0); // the print stays where it is
        p.printer.set_progress(0, 100);
        p.printer.set_state("BUILDING_FROM_SD", "MOVING");
        return waitUntil([&] { return shown(control(card, 0)) && shown(control(card, 2)); }) ? card : nullptr;
    }
    // The card's own layout index in the column.
    int place(int id)
    {
        auto* cards = qobject_cast<QVBoxLayout*>(list->findChild<QWidget*>(QStringLiteral("MStatusMain"))->layout());
        return cards->indexOf(cardOf(id));
    }

    std::unique_ptr<MultiMStatusDlg> list = std::make_unique<MultiMStatusDlg>();
    std::unique_ptr<MultiMStatusBtn> bar = std::make_unique<MultiMStatusBtn>(list.get());
};

} // namespace

// The card follows the printer; its numbers are written in the locale's digits.
TEST_F(StatusCardsTest, CardFollowsTemperaturesStateAndProgress)
{
    const struct
    {
        QLocale locale;
        const char *name, *cold, *platform, *heating, *progress;
    } rows[] = {
        {QLocale::c(), "Bench", "25℃", "40℃", "180/210℃", "30%"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "Shelf", "٢٥℃", "٤٠℃", "١٨٠/٢١٠℃", "٣٠%"},
    };
    // Each printer stays up to the end: one gone while it prints is told in a window.
    std::vector<std::unique_ptr<TcpPrinter>> printers;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale.name().toStdString());
        const LocaleScope scope(r.locale);
        printers.push_back(std::make_unique<TcpPrinter>(r.name));
        TcpPrinter& p = *printers.back();
        p.printer.set_heat_rate(0);
        p.printer.set_temperatures(25, 0, 40);
        const int id = openUp(p);
        MStatusWgt* card = cardOf(id);
        ASSERT_NE(card, nullptr);
        // Whole once the column has laid the new card out.
        EXPECT_TRUE(waitUntil([&] { return name(card) == QString::fromUtf8(r.name); })) << name(card).toStdString();
        EXPECT_TRUE(waitUntil([&] { return value(card, T0)->text() == QString::fromUtf8(r.cold); }))
            << value(card, T0)->text().toStdString();
        EXPECT_EQ(value(card, Platform)->text(), QString::fromUtf8(r.platform));

        p.printer.handle_line("~M104 S210 T0\r\n");
        p.printer.set_temperatures(180, 0, 40);
        EXPECT_TRUE(waitUntil([&] { return value(card, T0)->text() == QString::fromUtf8(r.heating); }))
            << value(card, T0)->text().toStdString();

        p.printer.set_print_rate(0); // the print stays where it is
        p.printer.set_progress(30, 100);
        p.printer.set_state("BUILDING_FROM_SD", "MOVING");
        EXPECT_TRUE(waitUntil([&] { return value(card, Progress)->text() == QString::fromUtf8(r.progress); }))
            << value(card, Progress)->text().toStdString();
        EXPECT_TRUE(waitUntil([&] { return value(card, State)->text() == text(182); }));
    }
}

// The printer's state, the rows it shows and which print buttons it offers. A printer that says
// READY while its progress counts a print file not done holds that print selected: only the
// stop is offered, which clears it.
TEST_F(StatusCardsTest, StateTable)
{
    struct Case
    {
        const char* status;
        const char* move;
        int total; // the print file the progress counts, of which nothing is done
        int textId;
        bool printRows, pause, resume, stop;
    };
    const Case cases[] = {
        {"READY", "READY", 0, 178, false, false, false, false},
        {"READY", "READY", 100, 876, false, false, false, true},
        {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", 100, 181, true, true, false, true},
        {"BUILDING_FROM_SD", "PAUSED", 100, 183, true, false, true, true},
        {"BUILDING_FROM_SD", "MOVING", 100, 182, true, true, false, true},
        {"ERROR", "READY", 100, 180, false, false, false, false},
        {"READY", "HOMING", 100, 184, false, false, false, false},
        {"BUILDING_ONBOARD", "MOVING", 0, 179, false, false, false, false},
    };
    TcpPrinter p;
    p.printer.set_homing_ms(600000); // homing lasts as long as the test
    p.printer.set_print_rate(0);      // and so does the print
    const int id = openUp(p);
    MStatusWgt* card = cardOf(id);
    ASSERT_NE(card, nullptr);
    for (const Case& c : cases) {
        p.printer.set_progress(0, c.total);
        if (QLatin1String(c.move) == QLatin1String("HOMING")) {
            p.printer.set_state(c.status, "READY");
            p.printer.handle_line("~G28\r\n");
        } else {
            p.printer.set_state(c.status, c.move);
        }
        ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(c.textId); }))
            << c.status << " " << c.move << " " << c.total;
        EXPECT_EQ(shown(caption(card, Progress)), c.printRows) << c.textId;
        EXPECT_EQ(shown(value(card, Progress)), c.printRows) << c.textId;
        EXPECT_EQ(shown(caption(card, Controls)), c.stop) << c.textId;
        EXPECT_EQ(shown(control(card, 0)), c.pause) << c.textId;
        EXPECT_EQ(shown(control(card, 1)), c.resume) << c.textId;
        EXPECT_EQ(shown(control(card, 2)), c.stop) << c.textId;
        EXPECT_EQ(control(card, 2)->toolTip(), text(c.textId == 876 ? 877 : 193)) << c.textId;
    }
}

// A printer holding a print selected takes no new print, and the refusal points at the card's
// stop; the stop clears the selection at the printer, the card then shows it ready, and the
// print the user sends then goes.
TEST_F(StatusCardsTest, AHeldSelectionIsClearedByTheCardsStopAndThenASendGoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gxPrintBytes());
    out.close();
    TcpPrinter p;
    p.printer.store_file("0:/user/other.gx", std::string(4096, 's'));
    // Selected at the printer, and left there: it begins only when started by hand.
    p.printer.arm({comsim::FaultKind::LateStart, "M23", -1, 1, 0, 0});
    p.printer.handle_line("~M23 0:/user/other.gx\r\n");
    ASSERT_EQ(p.printer.progress(), std::make_pair(int64_t(0), int64_t(4096))) << "selected, not begun";
    const int id = openUp(p);
    MStatusWgt* card = cardOf(id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(876) && shown(control(card, 2)); }));
    {
        ModalAnswer refused(ModalAnswer::press(QMessageBox::Ok));
        EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        EXPECT_EQ(refused.text(), refusal::toldSelected(refusal::kSendRefused));
    }
    std::vector<FittedLabel::Text> notes;
    QObject watcher;
    QObject::connect(Singleton<TaskAbortMgr>::instance(), &TaskAbortMgr::stopNoted, &watcher,
                     [&](const FittedLabel::Text& note) { notes.push_back(note); });
    {
        ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
        control(card, 2)->click();
        ASSERT_TRUE(yes.answered());
        EXPECT_EQ(yes.text(), text(878).arg(connections()->getConnectionDescription(id)));
    }
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 10000));
    ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(178) && !notes.empty(); }));
    EXPECT_FALSE(shown(control(card, 2)));
    EXPECT_EQ(notes.front().pattern, text(879));
    EXPECT_EQ(notes.front().names, QStringList{connections()->getConnectionDescription(id)});
    EXPECT_EQ(p.printer.file("0:/user/other.gx"), std::string(4096, 's')) << "the stop empties nothing";

    {
        ModalAnswer none(ModalAnswer::press(QMessageBox::Ok));
        ASSERT_TRUE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
        ASSERT_TRUE(waitUntil([] { return !Singleton<TaskMgr>::instance()->isBusy(); }, 60000));
        EXPECT_FALSE(none.answered()) << none.text().toStdString();
    }
    EXPECT_EQ(p.printer.file("0:/user/part.gx"), std::string(gxPrintBytes().constData(), gxPrintBytes().size()));
    EXPECT_TRUE(p.printer.wait_for_line("~M23 0:/user/part.gx\r\n", 0));
}

TEST_F(StatusCardsTest, AFileBeingSentReadsBusyWithoutPrintRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TcpPrinter p;
    const int id = openUp(p);
    MStatusWgt* card = cardOf(id);
    ASSERT_NE(card, nullptr);
    bool seen = false;
    QString stateText;
    bool rows = true;
    // Read inside the signal: the card, connected first, has shown the state already.
    QObject::connect(connections(), &MultiComMgr::datStatusUpdated, card, [&](int which) {
        if (which != id || connections()->dat(id).status.state != 7 || seen)
            return;
        seen = true;
        stateText = value(card, State)->text();
        rows = shown(value(card, Progress)) || shown(control(card, 2));
    });
    startUpload(dir, id);
    ASSERT_TRUE(waitUntil([&] { return seen; }));
    EXPECT_EQ(stateText, text(179));
    EXPECT_FALSE(rows);
}

TEST_F(StatusCardsTest, ExtruderRowsFollowTheToolCount)
{
    struct Case
    {
        int tools;
        int captionId;
        bool second;
    };
    for (const Case& c : {Case{1, 185, false}, Case{2, 186, true}}) {
        TcpPrinter p;
        p.printer.set_tools(c.tools);
        const int id = openUp(p);
        MStatusWgt* card = cardOf(id);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(caption(card, T0)->text(), TextMgr::getAppendColon(TextId{c.captionId})) << c.tools;
        EXPECT_TRUE(shown(caption(card, T0)));
        EXPECT_EQ(shown(caption(card, T1)), c.second) << c.tools;
        EXPECT_EQ(shown(value(card, T1)), c.second) << c.tools;
        if (c.second)
            EXPECT_EQ(caption(card, T1)->text(), TextMgr::getAppendColon(TextId{187}));
        EXPECT_TRUE(shown(caption(card, Platform))) << "both machines heat their platform";
        closeAllAndWait();
    }
}

TEST_F(StatusCardsTest, PrintButtonsReachThePrinterAndAbortAsksFirst)
{
    TcpPrinter p;
    int id = -1;
    MStatusWgt* card = printingCard(p, id);
    ASSERT_NE(card, nullptr);

    control(card, 0)->click();
    EXPECT_TRUE(p.printer.wait_for_line("~M25\r\n", 10000));
    ASSERT_TRUE(waitUntil([&] { return shown(control(card, 1)); })) << "paused";
    control(card, 1)->click();
    EXPECT_TRUE(p.printer.wait_for_line("~M24\r\n", 10000));
    ASSERT_TRUE(waitUntil([&] { return shown(control(card, 0)); })) << "printing again";

    p.printer.clear_received();
    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        control(card, 2)->click();
        ASSERT_TRUE(no.answered());
        EXPECT_EQ(no.text(), text(837).arg(connections()->getConnectionDescription(id)));
    }
    // An abort, had it been queued, would reach the printer before this pause.
    control(card, 0)->click();
    EXPECT_TRUE(p.printer.wait_for_line("~M25\r\n", 10000));
    for (const std::string& line : p.printer.received())
        EXPECT_NE(line, "~M26\r\n") << "No sends nothing";

    ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
    control(card, 2)->click();
    ASSERT_TRUE(yes.answered());
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 10000));
}

TEST_F(StatusCardsTest, CurrentCardGoesOnTopFramedAndItsDisconnectRemovesOnlyIt)
{
    list->show();
    TcpPrinter alpha("Alpha"), bravo("Bravo");
    const int a = openUp(alpha);
    const int b = openUp(bravo);
    ASSERT_TRUE(cardOf(a) && cardOf(b));
    EXPECT_EQ(place(a), 0);
    EXPECT_EQ(place(b), 1) << "a new card comes in at the bottom";

    button(cardOf(b), 0)->click();
    EXPECT_EQ(connections()->getCurrentConnection(), b);
    EXPECT_EQ(place(b), 0);
    EXPECT_FALSE(button(cardOf(b), 0)->isEnabled());
    EXPECT_TRUE(button(cardOf(a), 0)->isEnabled());

    const QImage current = cardOf(b)->grab().toImage();
    const QImage other = cardOf(a)->grab().toImage();
    EXPECT_EQ(current.pixelColor(1, current.height() / 2).name(), QStringLiteral("#0263b7")) << "framed";
    EXPECT_NE(other.pixelColor(1, other.height() / 2).name(), QStringLiteral("#0263b7"));
    EXPECT_EQ(other.pixelColor(other.width() / 2, 2), other.pixelColor(other.width() - 2, other.height() - 2))
        << "evenly tinted";

    button(cardOf(b), 1)->click();
    EXPECT_NE(cardOf(b), nullptr) << "the disconnect is queued, the card stays for now";
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(b); }));
    EXPECT_EQ(cardOf(b), nullptr);
    ASSERT_NE(cardOf(a), nullptr);
    EXPECT_EQ(place(a), 0);
}

// Two printers of one name at one address read alike by name: each card then tells its port,
// as the stop question of its own button names it, and one left alone reads as its name again.
// A card of another name keeps its name alone meanwhile.
TEST_F(StatusCardsTest, CardsOfOneNameAtOneAddressTellTheirPorts)
{
    list->show();
    TcpPrinter first("My KIV II"), second("My KIV II"), other("Bench");
    const int o = openUp(other);
    const int b = openUp(second);
    int a = -1;
    MStatusWgt* printing = printingCard(first, a);
    ASSERT_TRUE(printing && cardOf(b) && cardOf(o));
    const auto port = [](const TcpPrinter& p) { return QString::number(p.front.port()); };
    ASSERT_TRUE(waitUntil([&] { return name(printing).contains(port(first)) && name(cardOf(b)).contains(port(second)); }))
        << name(printing).toStdString() << " / " << name(cardOf(b)).toStdString();
    EXPECT_NE(name(printing), name(cardOf(b)));
    EXPECT_FALSE(name(printing).contains(port(second)));
    EXPECT_EQ(name(cardOf(o)), QStringLiteral("Bench"));
    for (const int id : {a, b}) {
        // Whole, once the column has taken the wider card.
        EXPECT_TRUE(waitUntil([&] { return name(cardOf(id)) == connections()->getConnectionDescription(id); }))
            << name(cardOf(id)).toStdString() << ": as the boxes name it";
    }
    {
        ModalAnswer no(ModalAnswer::press(QMessageBox::No));
        control(printing, 2)->click();
        ASSERT_TRUE(no.answered());
        EXPECT_TRUE(no.text().contains(name(printing))) << no.text().toStdString();
    }

    button(cardOf(b), 1)->click();
    ASSERT_TRUE(waitUntil([&] { return !connections()->isConnected(b); }));
    EXPECT_EQ(name(printing), QStringLiteral("My KIV II"));
}

// A print runs whatever the user edits: its card, with its progress and Abort, is one
// press away in every mode, and a mode change leaves the user's choice alone.
TEST_F(StatusCardsTest, ButtonShowsAndHidesTheColumnInEveryMode)
{
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(list->isVisible());
    TcpPrinter p;
    openUp(p);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_TRUE(bar->isChecked());
    EXPECT_TRUE(list->isVisible());

    for (int mode : {2, 3, 4, 1, 0}) {
        uiState()->setUiMode(mode, nullptr);
        EXPECT_TRUE(list->isVisible()) << "mode " << mode;
        bar->click();
        EXPECT_FALSE(list->isVisible()) << "unchecked in mode " << mode;
        uiState()->setUiMode(mode == 0 ? 1 : 0, nullptr);
        EXPECT_FALSE(list->isVisible()) << "still unchecked after leaving mode " << mode;
        uiState()->setUiMode(mode, nullptr);
        bar->click();
        EXPECT_TRUE(list->isVisible()) << "checked again in mode " << mode;
    }

    closeAllAndWait();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->isChecked());
    EXPECT_FALSE(list->isVisible());
}

TEST_F(StatusCardsTest, AWheelTurnStaysInAColumnThatScrolls)
{
    list->show();
    TcpPrinter alpha("Alpha"), bravo("Bravo");
    openUp(alpha);
    openUp(bravo);
    auto turn = [this] {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.ignore();
        QApplication::sendEvent(list.get(), &wheel);
        return wheel.isAccepted();
    };
    list->setMaxHeight(2000);
    QScrollBar* bar = list->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() == 0 && list->findChild<QScrollArea*>()->height() > 100; }));
    EXPECT_FALSE(turn()) << "a column that fits lets the view zoom";
    list->setMaxHeight(60);
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(list->findChild<QScrollArea*>()->height(), 60);
    EXPECT_TRUE(turn());
}

TEST_F(StatusCardsTest, CardsKeepTheirValuesThroughGarbledAnswers)
{
    TcpPrinter p;
    p.printer.set_heat_rate(0);
    p.printer.set_temperatures(33, 0, 44);
    const int id = openUp(p);
    MStatusWgt* card = cardOf(id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitUntil([&] { return value(card, T0)->text() == QStringLiteral("33℃"); }));

    p.printer.arm({comsim::FaultKind::BadData, "M105", -1, 2});
    p.printer.arm({comsim::FaultKind::BadData, "M119", -1, 2});
    p.printer.set_temperatures(99, 0, 99);
    p.printer.clear_received();
    // The first garbled answer has been read by the time the printer is asked again.
    ASSERT_TRUE(waitUntil([&] {
        const auto lines = p.printer.received();
        return std::count(lines.begin(), lines.end(), std::string("~M105\r\n")) >= 2;
    }));
    EXPECT_EQ(value(card, T0)->text(), QStringLiteral("33℃"));
    EXPECT_EQ(value(card, State)->text(), text(919)) << "a state not read is not the last one read";
}

// A card whose printer's state cannot be read says so, not the state read before, and shows
// the printer's state again once it reads.
TEST_F(StatusCardsTest, AStateThatCannotBeReadIsToldUnknown)
{
    const struct {
        const char* name;
        comsim::Fault fault;
    } cases[] = {
        {"a progress answer that cannot be read", {comsim::FaultKind::BadData, "M27", -1, 1 << 30}},
        {"a status line over 127 characters", {comsim::FaultKind::LongLine, "M119", -1, 1 << 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPrinter p;
        const int id = openUp(p);
        MStatusWgt* card = cardOf(id);
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(178); }));
        p.printer.arm(c.fault);
        EXPECT_TRUE(waitUntil([&] { return value(card, State)->text() == text(919); }))
            << value(card, State)->text().toStdString();
        EXPECT_TRUE(connections()->isUp(id));
        p.printer.disarm_all();
        EXPECT_TRUE(waitUntil([&] { return value(card, State)->text() == text(178); }))
            << value(card, State)->text().toStdString();
        closeAllAndWait();
    }
}

// The send, the control panel at opening and at its buttons, and the card say the same of one
// state, in the printer's terms: the refusals name the word the card reads beside what the
// printer was doing. A card whose state cannot be read, or whose status answer names no state
// known (garbled, or without it), shows the values read before greyed, none of them as live.
TEST_F(StatusCardsTest, TheSendThePanelAndTheCardSayTheSameOfOneState)
{
    QTemporaryDir dir;
    const QString file = writeGxPrint(QDir(dir.path()), QStringLiteral("part.gx"));
    ASSERT_FALSE(file.isEmpty());
    const struct
    {
        const char* what;
        void (*turn)(comsim::Printer&);
        int label; // what the card reads
        int phrase; // what the printer was doing; 0: ready, nothing refused
    } rows[] = {
        {"ready", [](comsim::Printer&) {}, 178, 0},
        {"a job of its own", [](comsim::Printer& p) { p.change(comsim::Change::PrintOnboard, ""); }, 179, 899},
        {"an error", [](comsim::Printer& p) { p.change(comsim::Change::Error, ""); }, 180, 894},
        {"a print held selected",
         [](comsim::Printer& p) { p.change(comsim::Change::Select, "0:/user/panel.gx"); }, 876, 900},
        {"its state unread", [](comsim::Printer& p) { p.arm({comsim::FaultKind::BadData, "M27", -1, 1 << 30}); },
         919, 901},
        {"a garbled state line", [](comsim::Printer& p) { p.set_state("RE?DY", "READY"); }, 919, 901},
        {"no state line", [](comsim::Printer& p) { p.set_state("", "READY"); }, 919, 901},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TcpPrinter p;
        const int id = openUp(p);
        connections()->setCurrentConnection(id);
        MStatusWgt* card = cardOf(id);
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(178); }));
        // Open while the printer reads ready, the panel meets the turn at its buttons.
        CtrlPanelDlg panel;
        panel.show();
        ASSERT_TRUE(panel.isVisible());
        row.turn(p.printer);
        ASSERT_TRUE(waitUntil([&] { return value(card, State)->text() == text(row.label); }))
            << value(card, State)->text().toStdString();
        for (const int shownRow : {T0, Platform})
            EXPECT_EQ(value(card, shownRow)->isEnabled(), row.label != 919) << shownRow;
        if (!row.phrase) {
            panel.close();
            closeAllAndWait();
            continue;
        }
        {
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            panel.fanButton(true)->click();
            EXPECT_TRUE(box.answered());
            EXPECT_EQ(box.text(), text(920).arg(text(row.phrase)));
            panel.close();
        }
        const auto told = [&](int refusal) {
            return row.label == 876 ? refusal::toldSelected(refusal) : refusal::told(refusal, row.phrase, row.label);
        };
        {
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            EXPECT_FALSE(Singleton<PrintDlgAid>::instance()->startPrint(file, id));
            EXPECT_EQ(box.text(), told(refusal::kSendRefused));
        }
        {
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            panel.show();
            EXPECT_TRUE(box.answered());
            EXPECT_EQ(box.text(), told(refusal::kPanelRefused));
            EXPECT_FALSE(panel.isVisible());
        }
        EXPECT_FALSE(p.printer.wait_for([](const std::string& l) { return l.rfind("~M28", 0) == 0; }, 0))
            << "nothing of the file sent";
        EXPECT_FALSE(p.printer.wait_for_line("~M106\r\n", 0)) << "the fan kept back";
        closeAllAndWait();
    }
}

// The card's abort concerns its printer alone: the work that runs meanwhile (a slicing, an
// upload to another printer) goes on, and the answer does not wait for it.
TEST_F(StatusCardsTest, AbortingAPrintLeavesOtherWorkRunning)
{
    TcpPrinter p;
    int id = -1;
    MStatusWgt* card = printingCard(p, id);
    ASSERT_NE(card, nullptr);

    Singleton<TaskAbortMgr>::instance(); // follows the tasks from the start, as in the program
    AbortableWork work;
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    ASSERT_TRUE(tasks->doTask(&work));
    for (const auto button : {QMessageBox::No, QMessageBox::Yes}) {
        ModalAnswer answer(ModalAnswer::press(button));
        control(card, 2)->click();
        ASSERT_TRUE(answer.answered());
        EXPECT_EQ(answer.title(), text(37));
        EXPECT_EQ(answer.text(), text(837).arg(connections()->getConnectionDescription(id)));
        EXPECT_FALSE(work.aborted) << "answered " << button;
        EXPECT_TRUE(tasks->isBusy());
    }
    EXPECT_TRUE(p.printer.wait_for_line("~M26\r\n", 10000));
    EXPECT_EQ(count(p, "~M26\r\n"), 1) << "No sends nothing";
    work.release();
    EXPECT_TRUE(waitUntil([&] { return !tasks->isBusy(); }));
}

// The printer goes while its card's abort question is open: the card stays until the
// question is answered, and the answer then finds no printer to send to.
TEST_F(StatusCardsTest, APrinterGoneDuringItsAbortQuestionGetsNothing)
{
    TcpPrinter p;
    int id = -1;
    QPointer<MStatusWgt> card = printingCard(p, id);
    ASSERT_NE(card, nullptr);

    bool keptWhileAsking = false;
    ModalAnswer yes([&](QWidget* w) {
        if (!qobject_cast<QMessageBox*>(w))
            return false;
        connections()->closeConnection(id);
        waitUntil([&] { return !connections()->isConnected(id); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        keptWhileAsking = card && !cardOf(id) && card->isHidden();
        return ModalAnswer::press(QMessageBox::Yes)(w);
    });
    control(card, 2)->click();
    ASSERT_TRUE(yes.answered());
    EXPECT_TRUE(keptWhileAsking);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull()) << "deleted once answered";
    EXPECT_EQ(count(p, "~M26\r\n"), 0);
}
