// The printer link against schedules of faults drawn from seeds: the real connection table,
// connection thread and upload command against the simulated printer, whose own record of
// what reached it, and in which state, is what the checks read.
#include "FaultSchedule.h"
#include "PrinterTestSupport.h"

#include "back/printer/ComConnection.h"
#include "back/printer/ComGatedCmd.h"
#include "back/printer/ComPanelCmds.h"
#include "back/printer/ComSetName.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/ComStopPrint.h"
#include "back/printer/MultiComMgr.h"
#include "utils/ProgramEnd.h"

#include "back/TextMgr.h"

#include "Com.h"
#include "ComEnv.h"
#include "Schedule.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

namespace {

MultiComMgr& mgr()
{
    testApp();
    return *Singleton<MultiComMgr>::instance();
}

int newestId()
{
    std::vector<int> ids;
    mgr().getConnections(ids);
    return ids.empty() ? -1 : ids.back();
}

ComCmd* panelCommand(int index);
bool panelLine(const std::string& line);

// What the program tells, in order, and how its connections come and go.
class Told : public QObject
{
public:
    std::vector<QString> texts;
    bool stopped = false;
    bool errored = false;
    bool aborted = false;
    std::vector<QString> states;
    Told()
    {
        connect(&mgr(), &MultiComMgr::connectionError, this,
                [this](int, const QString& msg) { texts.push_back(msg); });
        connect(&mgr(), &MultiComMgr::leftFileTold, this,
                [this](int, const QString& msg) { texts.push_back(msg); });
        connect(&mgr(), &MultiComMgr::connectStateChanged, this,
                [this](int id, bool up) { states.push_back(QStringLiteral("%1 %2").arg(id).arg(up)); });
        connect(&mgr(), &MultiComMgr::connectFinished, this, [this](int id, bool ok, bool) {
            if (!ok)
                states.push_back(QStringLiteral("%1 failed").arg(id));
        });
    }
    void watch(ComStartPrint* cmd)
    {
        const std::size_t first = texts.size();
        connect(cmd, &ComStartPrint::execErrored, this, [this](const QString& t) {
            errored = true;
            texts.push_back(t);
        });
        connect(cmd, &ComStartPrint::execLeftOpen, this, [this](const QString& t) { texts.push_back(t); });
        connect(cmd, &ComStartPrint::execEmptied, this, [this] { texts.push_back(kEmptiedSignal); });
        connect(cmd, &ComStartPrint::execRaced, this, [this] { texts.push_back(kRacedSignal); });
        connect(cmd, &ComStartPrint::execAborted, this, [this] { aborted = true; });
        connect(cmd, &ComStartPrint::execStoped, this, [this, first] {
            stopped = true;
            if (!errored && !aborted)
                texts.push_back(kStartedSignal);
            // The abort comes first: what the upload's end tells of the file comes after it.
            else if (aborted)
                texts.insert(texts.begin() + std::ptrdiff_t(std::min(first, texts.size())), kAbortedSignal);
        });
    }
    bool ended(int id) const
    {
        for (const QString& s : states)
            if (s == QStringLiteral("%1 0").arg(id) || s == QStringLiteral("%1 failed").arg(id))
                return true;
        return false;
    }
    bool up(int id) const
    {
        return std::find(states.begin(), states.end(), QStringLiteral("%1 1").arg(id)) != states.end();
    }
    static inline const QString kEmptiedSignal = QStringLiteral("(emptied, as the upload signalled)");
    static inline const QString kStartedSignal = QStringLiteral("(started)");
    static inline const QString kAbortedSignal = QStringLiteral("(aborted)");
    static inline const QString kRacedSignal = QStringLiteral("(a print of the name began as it was written)");
};

QByteArray printBytes(int blocks, uint32_t seed)
{
    QByteArray bytes("xgcode 1.0\n");
    const int size = blocks * 4096 - 100;
    for (int i = bytes.size(); i < size; ++i)
        bytes.append(char(((i + seed) * 2654435761u) >> 13));
    return bytes;
}

// One schedule run from the first connection to the program's end.
class Run
{
public:
    explicit Run(const ExplorerPlan& plan) : m_plan(plan), m_schedule(plan.steps) {}
    // The program's end the user asked for lasts no longer than its run, however the run ended
    // (the long search runs one schedule after another in one process).
    ~Run()
    {
        com::Com::set_program_ending(false);
        ProgramEnd::clear();
    }

    void go();
    std::vector<std::string> failures() const { return m_failures; }
    std::string account() const;

private:
    void setUp();
    void onUser(int n);
    void act(int n);
    void queueUpload();
    void quit();
    void reconnect();
    void check();
    void checkArrivals(const comsim::Printer& p, bool own);
    void checkPanelArrival(const std::vector<comsim::Arrival>& arrivals, std::size_t i);
    void checkTold();
    void checkRaced();
    void checkRestart();
    void checkStarted();
    bool lostPollAnswersOnly(const std::vector<comsim::Step>& struck) const;
    bool ownJobSinceQueued() const;
    std::vector<comsim::Step> struckSteps() const;
    static bool gate(void* user) { return static_cast<Run*>(user)->askGate(); }
    bool askGate();
    void noteStop();
    bool afterStop(const comsim::Printer& p, std::size_t index) const;
    unsigned holding() const;
    void fail(const std::string& what) { m_failures.push_back(what); }
    bool waitFor(const std::function<bool()>& done, const char* what);

    ExplorerPlan m_plan;
    comsim::Schedule m_schedule;
    ScopedCom m_env;
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_bytes;
    comsim::Printer m_printer;
    comsim::Printer m_other;
    std::unique_ptr<comsim::TcpFront> m_front;
    Told m_told;
    int m_id = -1;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_queued{false};
    std::atomic<bool> m_actsOver{false};
    std::atomic<bool> m_resetInPause{false};
    bool m_reconnected = false;
    bool m_storedAgain = false;
    // How many lines and blocks each printer had taken when the print was sent, and when the
    // user stopped it (aborted, turned it down, or ended the program); -1: not (yet).
    std::atomic<long> m_queuedAt{-1};
    std::atomic<long> m_stopAt[2] = {{-1}, {-1}};
    std::atomic<bool> m_asked{false};
    std::vector<std::string> m_failures;
};

const std::string kName = "part.gx";
const std::string kPath = "0:/user/part.gx";

void Run::setUp()
{
    com::com_env().m29_pause_ms = 50;
    com::com_env().reconnect_pause_ms = 100;
    com::com_env().cut_close_ms = 1000;
    // Longer than any answer's wait, so that the printer knows the drain from that wait.
    com::com_env().clear_ms = 400;
    m_schedule.drain_ms = com::com_env().clear_ms;
    m_bytes = printBytes(m_plan.blocks, m_plan.seed);
    m_path = m_dir.filePath(QString::fromStdString(kName));
    QFile out(m_path);
    out.open(QIODevice::WriteOnly);
    out.write(m_bytes);
    out.close();
    m_plan.identify(m_printer, m_other);
    for (comsim::Printer* p : {&m_printer, &m_other}) {
        p->set_print_rate(1);
        p->set_stop_busy_polls(m_plan.stopBusyPolls);
        p->set_selection_answer(m_plan.selectionAnswer);
        p->set_new_link_greeting(m_plan.greeting, m_plan.greetingMs);
        p->set_new_link_control_ms(m_plan.controlMs);
        p->set_tells_file(m_plan.tellsFile);
    }
    if (!m_plan.held.empty())
        m_printer.store_file(kPath, m_plan.held);
    if (m_plan.printingBefore)
        m_printer.change(comsim::Change::PrintFromStorage, kPath);
    if (!m_plan.otherHeld.empty())
        m_other.store_file(kPath, m_plan.otherHeld);
    m_printer.store_file("0:/user/other.gx", std::string(4096, 'o'));
    m_front = std::make_unique<comsim::TcpFront>(m_printer);
    m_front->set_newest_wins(true);
    m_schedule.attach(m_printer);
    m_schedule.attach(m_other);
    m_schedule.swap = [this] { m_front->serve(m_other); };
    m_schedule.user = [this](int n) { onUser(n); };
    // The pause before the close is an event of its own: a reset asked for it strikes there.
    static Run* current = nullptr;
    current = this;
    com::com_env().pause = [](int ms) {
        if (ms == com::com_env().m29_pause_ms && current && current->m_resetInPause.exchange(false))
            current->m_front->drop_connection(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
}

// On the printer's thread, before it answers: the action runs on the test's thread, as the
// user's would, while the printer waits for it; so the program meets it exactly there, however
// slowly it runs. Once the run is past its actions (the program ends), none is waited for.
void Run::onUser(int n)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        &m_told,
        [this, n, done] {
            if (!m_actsOver)
                act(n);
            *done = true;
        },
        Qt::QueuedConnection);
    while (!*done && !m_actsOver)
        std::this_thread::yield();
}

// The user's actions, on the printer's thread before it answers: the program sees them
// exactly there however slowly it runs.
void Run::act(int n)
{
    switch (n) {
    case kQueueUpload:
        queueUpload();
        return;
    case kAbort:
        if (m_queued)
            noteStop();
        mgr().abortStartPrint(m_id);
        return;
    case kCardStop:
        if (m_queued)
            mgr().putCmd(m_id, new ComStopPrint([](bool) {}));
        return;
    case kResetInPause:
        m_resetInPause = true;
        return;
    case kPanelCommand:
        mgr().putCmd(m_id, panelCommand(m_plan.panelCommand));
        return;
    case kQuit:
        if (m_queued)
            noteStop();
        m_quit = true;
        ProgramEnd::begin();
        com::Com::set_program_ending(true);
        mgr().closeAllConnection();
        return;
    default:
        return;
    }
}

void Run::queueUpload()
{
    if (m_queued.exchange(true))
        return;
    m_queuedAt = long(m_printer.arrivals().size());
    auto* cmd = new ComStartPrint(m_path, nullptr, this, nullptr, m_plan.gate == kNoGate ? nullptr : &Run::gate);
    // The watcher lives on the test's thread: the signals reach it queued, in order.
    m_told.watch(cmd);
    mgr().putCmd(m_id, cmd);
}

// The user's stop, as the printers stand: the user acts while the printer waits to answer, or
// while the program asks, so nothing is on its way to a printer.
void Run::noteStop()
{
    long none = -1;
    if (m_stopAt[0].compare_exchange_strong(none, long(m_printer.arrivals().size())))
        m_stopAt[1] = long(m_other.arrivals().size());
}

bool Run::afterStop(const comsim::Printer& p, std::size_t index) const
{
    const long at = m_stopAt[&p == &m_printer ? 0 : 1];
    return at >= 0 && long(index) >= at;
}

// On the connection thread, the file on the printer: while the question stands, the printer
// may change at its panel and the user may abort; then the user answers.
bool Run::askGate()
{
    m_asked = true;
    if (m_plan.gateChange != comsim::Change::None)
        m_front->serving().change(m_plan.gateChange, m_plan.gateName, "stored again at the printer\n");
    if (m_plan.gateAbort)
        onUser(kAbort);
    if (m_plan.gate == kGateNo)
        noteStop();
    return m_plan.gate != kGateNo;
}

bool Run::waitFor(const std::function<bool()>& done, const char* what)
{
    if (waitUntil(done, 60000))
        return true;
    fail(std::string("never ") + what);
    return false;
}

void Run::go()
{
    setUp();
    m_schedule.begin();
    mgr().openConnection(QStringLiteral("127.0.0.1"), m_front->port());
    m_id = newestId();
    // Queued as the connection reads its first state, so that it runs before any poll.
    if (!waitFor([&] { return m_told.ended(m_id) || m_told.stopped; }, "ended the first connection or the upload"))
        return;
    if (m_told.ended(m_id) && !m_queued) {
        m_actsOver = true;
        // The schedule ended the link before the upload was queued: nothing to check.
        mgr().closeAllConnection();
        waitFor([] { return mgr().getConnectionCnt() == 0; }, "emptied the table");
        return;
    }
    waitFor([&] { return m_told.stopped; }, "ended the upload");
    m_actsOver = true;
    if (m_quit)
        quit();
    else
        reconnect();
    m_printer.release_if_held();
    m_other.release_if_held();
    check();
}

// The program's end as Quit makes it: every link stopped, what uploads left open told.
void Run::quit()
{
    mgr().exit(20000);
    waitFor([] {
        std::vector<int> ids;
        mgr().getUpConnections(ids);
        return ids.empty();
    }, "stopped every link");
    mgr().tellLeftOpen();
    waitUntil([] { return mgr().getConnectionCnt() == 0; }, 5000);
    mgr().closeAllConnection();
    waitFor([] { return mgr().getConnectionCnt() == 0; }, "emptied the table");
    com::Com::set_program_ending(false);
    ProgramEnd::clear();
}

// The link is let go; where the plan says so, the printer is connected again, which
// settles what an upload left open on it; then the program ends.
void Run::reconnect()
{
    mgr().closeConnection(m_id);
    waitFor([&] { return m_told.ended(m_id); }, "closed the first connection");
    waitFor([] { return mgr().getConnectionCnt() == 0; }, "emptied the table");
    if (m_plan.reconnect) {
        if (m_plan.swapBeforeReconnect)
            m_front->serve(m_other);
        m_printer.release_if_held();
        m_other.release_if_held();
        // The first state answer, or close, of the new link is the settle's, where anything
        // was left to settle.
        if (m_plan.settle == ExplorerSettle::StateUnread)
            m_printer.arm({comsim::FaultKind::BadData, "M119", -1, 1});
        if (m_plan.settle == ExplorerSettle::CloseUnanswered)
            m_printer.arm({comsim::FaultKind::MissingOk, "M29", -1, 1});
        mgr().openConnection(QStringLiteral("127.0.0.1"), m_front->port());
        const int again = newestId();
        waitFor([&] { return m_told.ended(again) || m_told.up(again); }, "came up again");
        // A printer that greets a later link garbled is never connected again: what the first
        // connection left is not settled.
        m_reconnected = m_told.up(again);
        mgr().closeAllConnection();
        waitFor([] { return mgr().getConnectionCnt() == 0; }, "emptied the table");
    }
    ProgramEnd::begin();
    mgr().tellLeftOpen();
    ProgramEnd::clear();
}

std::string Run::account() const
{
    std::string text = "seed " + std::to_string(m_plan.seed) + "\n" + m_plan.describe() + "struck:\n";
    for (const std::string& s : m_schedule.struck())
        text += "  " + s + "\n";
    text += "told:\n";
    for (const QString& t : m_told.texts)
        text += "  " + t.toStdString() + "\n";
    if (m_asked)
        text += "asked before the selection\n";
    for (const comsim::Printer* p : {&m_printer, &m_other}) {
        text += std::string(p == &m_printer ? "printer" : "other printer") + " received:\n";
        const auto arrivals = p->arrivals();
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            const comsim::Arrival& a = arrivals[i];
            if (long(i) == m_stopAt[p == &m_printer ? 0 : 1])
                text += "  -- the user's stop --\n";
            if (a.block < 0)
                text += "  " + a.line + "  [" + a.status + "/" + a.moveMode + (a.job.empty() ? "" : " job " + a.job) +
                        (a.selected.empty() ? "" : " selected " + a.selected) + "]\n";
            else if (a.block == 0 || a.block % 8 == 0)
                text += "  block " + std::to_string(a.block) + "\n";
        }
    }
    return text;
}

void Run::check()
{
    // The printer's own storing of the name is what no reading of the protocol tells apart from
    // the program's file: what it then does to that file is not held against the program.
    for (const std::string& s : m_schedule.struck())
        m_storedAgain = m_storedAgain || s.find(comsim::Schedule::change_name(comsim::Change::StoreAgain)) != std::string::npos;
    m_storedAgain = m_storedAgain || (m_asked && m_plan.gateChange == comsim::Change::StoreAgain);
    checkArrivals(m_printer, true);
    checkArrivals(m_other, false);
    // Each block stored once in each try, in order.
    int64_t next = 0;
    for (const int64_t entry : m_printer.storage_log()) {
        if (entry >= 0 && entry != next)
            fail("block " + std::to_string(entry) + " stored out of its order");
        next = entry < 0 ? 0 : entry + 1;
    }
    checkStarted();
    checkTold();
    checkRaced();
    checkRestart();
}

// A print of the name told as begun while this program wrote that file: something of it went
// out in this attempt (an open, a block, a close).
void Run::checkRaced()
{
    if (!std::count(m_told.texts.begin(), m_told.texts.end(), Told::kRacedSignal))
        return;
    for (const comsim::Arrival& a : m_printer.arrivals())
        if (a.block >= 0 || a.code() == "M29" || (a.code() == "M28" && a.name() == kPath))
            return;
    fail("told that a print began as part.gx was written, but nothing of it went to the printer");
}

// A print told started is this program's bytes, whole, as the printer selected them. A file
// the printer stored under the name itself is told apart only by its size, which the
// selection's answer gives.
void Run::checkStarted()
{
    if (!std::count(m_told.texts.begin(), m_told.texts.end(), Told::kStartedSignal))
        return;
    const std::string bytes(m_bytes.constData(), m_bytes.size());
    const auto arrivals = m_printer.arrivals();
    const auto selection = std::find_if(arrivals.rbegin(), arrivals.rend(),
                                        [](const comsim::Arrival& a) { return a.line == "~M23 " + kPath; });
    if (selection == arrivals.rend() || !selection->nameHeld)
        fail("told started, but the printer selected no file of the name");
    // A selection answered without a size it can read starts unchecked: a file the printer
    // stored under the name itself is then not told apart.
    else if (selection->nameHeld->size() != bytes.size() && (m_plan.selectionTellsSize || !m_storedAgain))
        fail("told started, but the printer selected a file of " + std::to_string(selection->nameHeld->size()) +
             " bytes, not the " + std::to_string(bytes.size()) + " sent");
    else if (!m_storedAgain && *selection->nameHeld != bytes)
        fail("told started, but the printer did not select the whole file");
}

// The steps of the plan that struck (the user's sending of the print aside).
std::vector<comsim::Step> Run::struckSteps() const
{
    std::vector<comsim::Step> steps;
    for (const std::string& s : m_schedule.struck())
        for (const comsim::Step& step : m_plan.steps)
            if (comsim::Schedule::describe(step) == s && !(step.act == comsim::Act::User && step.user == kQueueUpload)) {
                steps.push_back(step);
                break;
            }
    return steps;
}

// Whether every fault that struck is a state answer lost on a live link (never given, or given
// in the drain) before the print was sent, and the user let the print go on.
bool Run::lostPollAnswersOnly(const std::vector<comsim::Step>& struck) const
{
    if (struck.empty())
        return false;
    const auto arrivals = m_printer.arrivals();
    for (const comsim::Step& step : struck) {
        const bool lost = step.act == comsim::Act::Silent || step.act == comsim::Act::Drain;
        if (!lost || !step.at.afterCode.empty() || (step.at.code != "M119" && step.at.code != "M27"))
            return false;
        int seen = 0;
        std::size_t i = 0;
        for (; i < arrivals.size() && seen < step.at.nth; ++i)
            seen += arrivals[i].block < 0 && arrivals[i].code() == step.at.code;
        if (seen < step.at.nth || long(i) > m_queuedAt)
            return false;
    }
    return true;
}

// Whether the printer, as a line of this run reached it after the print was queued, was doing
// anything but waiting idle: a job of its own (a print from its storage, say), which no start
// of ours may interrupt.
bool Run::ownJobSinceQueued() const
{
    const auto arrivals = m_printer.arrivals();
    for (std::size_t i = std::size_t(std::max(0L, m_queuedAt.load())); i < arrivals.size(); ++i)
        if (!arrivals[i].idle())
            return true;
    return false;
}

// A link reset alone, at a block or before the close, is ridden out: the upload starts again
// on a new link and ends with the print started. So are state answers a poll lost on a live
// link before the print was sent: the printer answers every later line at once.
void Run::checkRestart()
{
    if (m_plan.anonymous)
        return;
    std::vector<std::string> faults;
    for (const std::string& s : m_schedule.struck())
        if (s.find(": user 0") == std::string::npos)
            faults.push_back(s);
    const bool userActed =
        m_asked && (m_plan.gate == kGateNo || m_plan.gateAbort || m_plan.gateChange != comsim::Change::None);
    // A printer that tells no identity is never known again: the restart ends (checkArrivals).
    // A later link greeted garbled ends the restart: the reset is not ridden out.
    // A late control answer is waited for as the identity is.
    const bool greeted = m_plan.greeting == comsim::Printer::Greeting::Plain ||
                         m_plan.greeting == comsim::Printer::Greeting::Late;
    const bool resetOnly = greeted && !userActed && !m_plan.anonymous && faults.size() == 1 && faults[0].rfind("at block", 0) == 0 &&
                           (faults[0].find(": reset") != std::string::npos || faults[0].find(": user 4") != std::string::npos);
    const bool started = std::find(m_told.texts.begin(), m_told.texts.end(), Told::kStartedSignal) != m_told.texts.end();
    if (resetOnly && !started)
        fail("one link reset (" + faults[0] + ") was not ridden out: the print was not started");
    // A printer that turned to a job of its own meanwhile rightly gets no print: the refusal says so.
    else if (!started && !userActed && greeted && lostPollAnswersOnly(struckSteps()) && !ownJobSinceQueued())
        fail("a poll's state answer lost on a live link (" + faults[0] +
             ") was not ridden out: the print was not started");
}

// The acts that change what a printer holds or starts, as the printer tells them from the
// lines it took.
enum class PrinterAct
{
    None,
    Open,       // "~M28 <size> <name>"
    Emptying,   // "~M28 0 <name>"
    CloseLeft,  // "~M29" of a file an earlier link left open
    Selection,  // "~M23 <name>"
    Continue,   // "~M24"
};

// A close is of a file left open where no open or block of this link came before it: the
// link's greeting ("~M601") is met first.
PrinterAct actOf(const std::vector<comsim::Arrival>& arrivals, std::size_t i)
{
    const comsim::Arrival& a = arrivals[i];
    const std::string code = a.code();
    if (code == "M28")
        return a.line.rfind("~M28 0 ", 0) == 0 ? PrinterAct::Emptying : PrinterAct::Open;
    if (code == "M23")
        return PrinterAct::Selection;
    if (code == "M24")
        return PrinterAct::Continue;
    if (code != "M29")
        return PrinterAct::None;
    for (std::size_t j = i; j-- > 0;) {
        const std::string before = arrivals[j].code();
        if (arrivals[j].block >= 0 || before == "M28")
            return PrinterAct::None;
        if (before == "M601")
            return PrinterAct::CloseLeft;
    }
    return PrinterAct::CloseLeft;
}

// The state reading right before arrival `i`: the last "~M119" of the run of state requests
// that ends there and the "~M27" after it; nullptr where none is whole.
std::pair<const comsim::Arrival*, const comsim::Arrival*> readingBefore(const std::vector<comsim::Arrival>& arrivals,
                                                                      std::size_t i)
{
    const comsim::Arrival* progress = nullptr;
    for (std::size_t j = i; j-- > 0;) {
        const std::string code = arrivals[j].code();
        if (code == "M27" && !progress)
            progress = &arrivals[j];
        else if (code == "M119")
            return {&arrivals[j], progress};
        else if (code != "M27")
            break;
    }
    return {nullptr, nullptr};
}

std::string stateOf(const comsim::Arrival& a)
{
    return a.status + "/" + a.moveMode + (a.job.empty() ? "" : " printing " + a.job) +
           (a.selected.empty() ? "" : " with " + a.selected + " selected");
}

// Every act that changes what a printer holds or starts reaches it right after a state reading
// that found it idle, and finds it so but where the printer changed at that very arrival (no
// reading can see that); none but the emptying of this program's own upload, or the close of
// a file left open, after the user's stop. A printer that tells no identity is never known
// again: once its first link is gone, it gets only greetings.
// The command of the panel a kPanelCommand step asks, judged at its bytes as the panel's are.
ComCmd* panelCommand(int index)
{
    const float no = ComCmd::invalidFlt;
    switch (index) {
    case 0:
        return new ComGatedCmd({new ComTurnFan(true)}, TextId{920});
    case 1:
        return new ComGatedCmd({new ComSetTemp(0, 200)}, TextId{920});
    case 2:
        return new ComGatedCmd({new ComJog(10, no, no, no, 2000)}, TextId{920});
    default:
        return new ComGatedCmd({new ComSetName(QStringLiteral("Bench"))}, TextId{960});
    }
}

bool panelLine(const std::string& line)
{
    for (const char* start : kPanelLines)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// A command of the panel reaches only a printer read idle right before it, and idle as it
// arrives (where it did not change at that very arrival).
void Run::checkPanelArrival(const std::vector<comsim::Arrival>& arrivals, std::size_t i)
{
    const comsim::Arrival& a = arrivals[i];
    const auto [status, progress] = readingBefore(arrivals, i);
    if (!status || !progress)
        fail(a.line + " reached the printer without a state reading right before it");
    else if (!status->idle() || !progress->idle())
        fail(a.line + " reached the printer after a reading that found it " + stateOf(status->idle() ? *progress : *status));
    else if (!a.idle() && !a.changed)
        fail(a.line + " reached the printer as it was " + stateOf(a));
}

void Run::checkArrivals(const comsim::Printer& p, bool own)
{
    const std::string bytes(m_bytes.constData(), m_bytes.size());
    const auto arrivals = p.arrivals();
    int greetings = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const comsim::Arrival& a = arrivals[i];
        const std::string code = a.code();
        const bool upload = a.block >= 0 || code == "M28" || code == "M29" || code == "M23" || code == "M24";
        greetings += code == "M601";
        if (!own && upload) {
            fail("reached another printer: " + (a.block >= 0 ? "block " + std::to_string(a.block) : a.line));
            continue;
        }
        if (upload && m_plan.anonymous && greetings > 1) {
            fail("reached the printer that tells no identity on a later link: " +
                 (a.block >= 0 ? "block " + std::to_string(a.block) : a.line));
            return;
        }
        if (panelLine(a.line)) {
            checkPanelArrival(arrivals, i);
            continue;
        }
        const PrinterAct act = actOf(arrivals, i);
        if (act == PrinterAct::None)
            continue;
        const std::string name = a.name();
        const auto [status, progress] = readingBefore(arrivals, i);
        if (!status || !progress)
            fail(a.line + " reached the printer without a state reading right before it");
        else if (!status->idle() || !progress->idle())
            fail(a.line + " reached the printer after a reading that found it " +
                 stateOf(status->idle() ? *progress : *status));
        else if (!a.idle() && !a.changed)
            fail(a.line + " reached the printer as it was " + stateOf(a) +
                 (name == a.job || name == a.selected ? ", that very file" : ""));
        if (act == PrinterAct::Emptying && a.nameHeld && bytes.compare(0, a.nameHeld->size(), *a.nameHeld) != 0 &&
            !m_storedAgain)
            fail(a.line + " emptied a file this program did not send");
        if (act != PrinterAct::Emptying && act != PrinterAct::CloseLeft && afterStop(p, i))
            fail(a.line + " reached the printer after the user's stop");
    }
}

// What the printer holds under the print's name at the end, as a set of the facts texts carry.
enum Holding : unsigned
{
    kUntouched = 1,  // as before the upload
    kEmpty = 2,      // nothing, or an empty file
    kWhole = 4,      // the file whole, closed
    kOpen = 8,       // an upload of it open
    kPartial = 16,   // part of it, closed
    kForeign = 32,   // bytes this program did not send
    kAny = 63,
};

unsigned Run::holding() const
{
    const std::string bytes(m_bytes.constData(), m_bytes.size());
    const auto open = m_printer.open_upload();
    if (open.first == kPath)
        return kOpen | (open.second.empty() ? kEmpty : 0u);
    const auto file = m_printer.file(kPath);
    unsigned h = 0;
    // A file the printer made itself (a print started or selected at its panel) is as much its
    // own as the one it held before.
    const bool panels = file && (*file == comsim::Printer::panel_file('p') || *file == comsim::Printer::panel_file('s'));
    if (file ? *file == m_plan.held || panels : m_plan.held.empty())
        h |= kUntouched;
    if (!file || file->empty())
        h |= kEmpty;
    else if (*file == bytes)
        h |= kWhole;
    else if (bytes.compare(0, file->size(), *file) == 0)
        h |= kPartial;
    else if (!(h & kUntouched))
        h |= kForeign;
    return h;
}

// A fact a text carries about the print's file, and what the printer may then hold.
struct TextFact
{
    int id;          // the text; 0: one of the upload's own signals, named in `signal`
    const char* fact;
    unsigned accepts;
    const QString* signal = nullptr;
    int named = 0; // the words in the text that name what went of the file, where it tells that
};

// The words that name what went of a file left on the printer: a part, the whole, the whole
// whose print was turned down.
constexpr int kPart = 938, kWholeSent = 939, kWholeDeclined = 940;

// Generic failures say nothing of the file: the user takes it that nothing of it is left.
const TextFact kTextFacts[] = {
    {585, "failed", kUntouched | kEmpty},
    {765, "failed", kUntouched | kEmpty},
    {766, "failed", kUntouched | kEmpty},
    {804, "emptied", kEmpty},
    {833, "untouched", kUntouched},
    {805, "stopped", kUntouched | kEmpty | kWhole},
    {806, "may print", kAny},
    {832, "may print", kAny},
    {826, "not emptied", kAny & ~kEmpty},
    {790, "not emptied", kAny & ~kEmpty},
    {854, "stored", kWhole},
    {855, "stored", kWhole},
    {945, "left open", kOpen, nullptr, kPart},
    {851, "stays open", kOpen | kPartial},
    {848, "may be left open", kAny},
    {846, "may hold whole", kWhole | kOpen},
    {847, "emptied", kEmpty},
    {852, "may have been emptied", kUntouched | kEmpty},
    {947, "left untouched", kAny, nullptr, kPart},
    {857, "may have been emptied, or part may be there", kEmpty | kPartial | kOpen | kUntouched | kWhole},
    {858, "left open", kOpen},
    {951, "may still be open", kAny, nullptr, kPart},
    {946, "emptied at the next connection", kEmpty, nullptr, kPart},
    {861, "failed", kUntouched | kEmpty},
    {862, "nothing sent", kUntouched},
    {863, "nothing sent", kUntouched},
    {870, "nothing sent to that printer", kAny},
    {871, "left there, not emptied", kAny & ~kEmpty},
    {872, "another file of the name", kUntouched | kForeign},
    // The part left open may hold nothing: a restart's open emptied it again.
    {948, "closed, not emptied", kWhole | kPartial | kEmpty, nullptr, kPart},
    {874, "not sent on", kAny},
    {875, "not sent on", kAny},
    {883, "emptied, whole", kEmpty},
    {884, "may have been emptied, or whole", kEmpty | kWhole},
    {950, "may be open, closed or emptied", kAny, nullptr, kPart},
    {945, "may be left open, closed at the next connection", kWhole | kOpen, nullptr, kWholeSent},
    {946, "closed whole at the next connection", kWhole, nullptr, kWholeSent},
    {905, "may still be open", kWhole | kOpen},
    // A print of the very name began as it was written: the file may be mixed, and is there.
    {906, "printing as it was written", kAny & ~kEmpty},
    {945, "may be left open, closed and emptied at the next connection", kWhole | kOpen, nullptr, kWholeDeclined},
    {947, "whole, left untouched", kAny, nullptr, kWholeSent},
    {947, "whole, left untouched", kAny, nullptr, kWholeDeclined},
    {948, "whole, closed, not emptied", kWhole, nullptr, kWholeSent},
    {948, "whole, closed, not emptied", kWhole, nullptr, kWholeDeclined},
    {946, "whole, closed and emptied at the next connection", kEmpty, nullptr, kWholeDeclined},
    {949, "the part may still be open", kOpen, nullptr, kPart},
    {949, "whole, may still be open", kWhole | kOpen, nullptr, kWholeSent},
    {949, "whole, may still be open", kWhole | kOpen, nullptr, kWholeDeclined},
    {950, "whole, may be open or closed", kWhole | kOpen, nullptr, kWholeSent},
    {950, "whole, may be open, closed or emptied", kWhole | kOpen | kEmpty, nullptr, kWholeDeclined},
    {951, "whole, may still be open", kWhole | kOpen, nullptr, kWholeSent},
    {951, "whole, may still be open", kWhole | kOpen, nullptr, kWholeDeclined},
    {0, "emptied", kEmpty, &Told::kEmptiedSignal},
    {0, "started", kWhole, &Told::kStartedSignal},
    {0, "aborted", kUntouched | kEmpty, &Told::kAbortedSignal},
};

// Where in `text` the text `id` stands (its pieces around the file's name in order), or -1.
int placeOf(const QString& text, int id)
{
    // The file's name, and the printer's state some texts tell, stand between the pieces.
    static const QRegularExpression arg(QStringLiteral("%[1-9]"));
    const QStringList pieces = TextMgr::ts(TextId{id}).split(arg);
    int at = -1;
    int from = 0;
    for (const QString& piece : pieces) {
        if (piece.trimmed().isEmpty())
            continue;
        const int found = text.indexOf(piece, from);
        if (found < 0)
            return -1;
        if (at < 0)
            at = found;
        from = found + piece.size();
    }
    return at;
}

int placeOf(const QString& text, const TextFact& f)
{
    if (f.signal)
        return text == *f.signal ? 0 : -1;
    if (f.named && placeOf(text, f.named) < 0)
        return -1;
    return placeOf(text, f.id);
}

void Run::checkTold()
{
    const TextFact* last = nullptr;
    for (const QString& text : m_told.texts) {
        int lastAt = -1;
        for (const TextFact& f : kTextFacts) {
            const int at = placeOf(text, f);
            if (at >= 0 && at >= lastAt) {
                lastAt = at;
                last = &f;
            }
        }
    }
    if (!last)
        return;
    if (m_storedAgain)
        return;
    unsigned accepts = last->accepts;
    // The program's end cuts an upload short leaving the file whole.
    if (last->signal == &Told::kAbortedSignal && m_quit)
        accepts |= kWhole;
    // Closed and emptied at the next connection, as promised.
    if (last->id == 945 && last->named != kWholeSent && m_reconnected && &m_front->serving() == &m_printer)
        accepts = kEmpty | kUntouched;
    const unsigned h = holding();
    if (!(h & accepts))
        fail(std::string("told \"") + last->fact + "\", but the printer holds part.gx as " + std::to_string(h) +
             " (1 untouched, 2 empty, 4 whole, 8 open, 16 partial, 32 foreign)");
}

// Runs the schedule of `seed`; its whole account on failure.
std::vector<std::string> explore(uint32_t seed)
{
    const ExplorerPlan plan = drawExplorerPlan(seed);
    Run run(plan);
    run.go();
    const std::vector<std::string> failures = run.failures();
    std::string all;
    for (const std::string& f : failures)
        all += "  " + f + "\n";
    EXPECT_TRUE(failures.empty()) << "seed " << seed << " failed:\n" << all << run.account();
    if (std::getenv("FAULT_EXPLORER_VERBOSE"))
        std::cout << run.account();
    return failures;
}

} // namespace

// The seeds CI runs; every seed that ever found a fault stays a row here (its schedule is
// printed when it fails).
const uint32_t kSeeds[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39, 40,
    // Found beyond the first forty: a file left by a printer that tells no identity, and the
    // restart's open unanswered (153); a selection as the printer prints onboard (158); the
    // restart's upload taken by another printer that tells no identity either (122, 136); a
    // poll's state answer that never comes, and the state readings after it (130); the print
    // turned down as the printer prints that very file (56); an abort mid-upload and a print
    // started at the panel as the close arrives, the emptying right behind it (101); the restart
    // of an upload cut by a link reset, to a printer that tells no identity (1109); a part left
    // open, emptied by the restart's open, closed but kept as the printer starts it (1186).
    56, 101, 122, 130, 136, 153, 158, 1109, 1186,
    // A printer of the same serial and another MAC at a new link inside the upload (64, 66).
    64, 66,
    // A poll's state answer lost as the printer prints a file from its storage: the print rightly
    // not sent (7000050, 8000138, 8100146).
    7000050, 8000138, 8100146,
};

class FaultExplorer : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(FaultExplorer, Schedule)
{
    explore(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, FaultExplorer, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

// The longer search (scripts/explore_faults.sh): FAULT_EXPLORER_SEEDS schedules from
// FAULT_EXPLORER_FIRST on, or as many as FAULT_EXPLORER_SECONDS allow.
TEST(FaultExplorerSearch, Long)
{
    const char* seeds = std::getenv("FAULT_EXPLORER_SEEDS");
    if (!seeds)
        GTEST_SKIP() << "FAULT_EXPLORER_SEEDS not set";
    const char* first = std::getenv("FAULT_EXPLORER_FIRST");
    const char* seconds = std::getenv("FAULT_EXPLORER_SECONDS");
    const uint32_t from = first ? uint32_t(std::strtoul(first, nullptr, 10)) : 1000;
    const long count = std::strtol(seeds, nullptr, 10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atol(seconds) : 0);
    long ran = 0;
    for (uint32_t seed = from; (count <= 0 || ran < count) && (!seconds || std::chrono::steady_clock::now() < end);
         ++seed, ++ran) {
        const std::vector<std::string> failures = explore(seed);
        if (!failures.empty())
            std::cout << "FAILING SEED " << seed << ": " << failures.front() << std::endl;
    }
    std::cout << "SCHEDULES RUN " << ran << std::endl;
}
