#pragma once

#include "Printer.h"
#include "Schedule.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The connection's start-up reads the progress twice ("~M27": its own read, and with the
// status), the state once ("~M119"): the first poll's reads come after them.
inline int firstPollNth(const std::string& code)
{
    return code == "M27" ? 3 : 2;
}

// The user's actions a schedule's User steps name.
enum ExplorerAction
{
    kQueueUpload,  // the print is sent (always, as the connection reads its first state)
    kAbort,        // the print task is aborted
    kCardStop,     // the printer card's stop
    kQuit,         // the program ends
    kResetInPause, // the link resets in the pause between the last block and the close
    kPanelCommand, // a command of the control panel or the on-board preferences is asked
};

// The commands a kPanelCommand step asks, as their lines begin.
inline const char* const kPanelLines[] = {"~M106", "~M104", "~G1 ", "~M610"};

// The user's answer when the print, its file on the printer, is about to be started.
enum ExplorerGate
{
    kNoGate,  // nobody is asked
    kGateYes,
    kGateNo,  // the user turns the print down
};

// How the printer connected again answers the settle of what the upload left on it.
enum class ExplorerSettle
{
    Answered,
    StateUnread,      // its state answer, before the close, cannot be read
    CloseUnanswered,  // the close's answer lacks its end
};

// One schedule of the fault explorer, drawn from a seed: the print file, what the printers
// hold and who they are, the faults and actions keyed to events, and whether the printer
// is connected again after the upload.
struct ExplorerPlan
{
    uint32_t seed = 0;
    int blocks = 4;
    std::string held;       // the printer's own part.gx before the upload; empty: none
    std::string otherHeld;  // the other printer's part.gx; empty: none
    bool anonymous = false; // the printer reports neither serial nor MAC
    bool otherBySerial = true;  // the other printer: another serial; else the same serial, another MAC
    bool otherAnonymous = false; // the other printer reports neither either
    // The question before the selection: its answer, what the printer does at its panel while
    // it stands, and whether the user aborts meanwhile.
    ExplorerGate gate = kNoGate;
    comsim::Change gateChange = comsim::Change::None;
    std::string gateName;
    bool gateAbort = false;
    bool reconnect = false;
    bool swapBeforeReconnect = false;
    bool afterPoll = false;  // the print is sent after the connection's first poll
    int stopBusyPolls = 0;   // the printers home and cool for this many state requests after a stop
    // How the printers answer a selection (see Printer::set_selection_answer), and whether that
    // answer tells the size the program can read.
    std::string selectionAnswer = comsim::Printer::kSelectionAnswer;
    bool selectionTellsSize = true;
    // How the printers greet every link after the first they served.
    comsim::Printer::Greeting greeting = comsim::Printer::Greeting::Plain;
    int greetingMs = 0;
    // The printers name the file they print, pause or hold selected in their state answer.
    bool tellsFile = false;
    // How late the printers answer the control request on every link after the first (0: at once).
    int controlMs = 0;
    // What goes wrong as the printer connected again settles what the upload left on it.
    ExplorerSettle settle = ExplorerSettle::Answered;
    // The printer prints its own part.gx, and names it, before the print is sent.
    bool printingBefore = false;
    // Which of kPanelLines the kPanelCommand steps ask; -1: none.
    int panelCommand = -1;
    std::vector<comsim::Step> steps;

    void identify(comsim::Printer& printer, comsim::Printer& other) const
    {
        const std::string serial = "KV2-" + std::to_string(seed);
        printer.set_serial(anonymous ? "" : serial);
        printer.set_mac(anonymous ? "" : "88:A9:A7:00:00:01");
        other.set_serial(otherAnonymous ? "" : otherBySerial ? serial + "B" : serial);
        other.set_mac(otherAnonymous ? "" : otherBySerial ? "88:A9:A7:00:00:01" : "88:A9:A7:00:00:02");
    }

    std::string describe() const
    {
        std::string text = "  " + std::to_string(blocks) + " blocks; the printer " +
                           (held.empty() ? "holds no part.gx" : "holds its own part.gx") +
                           (anonymous ? ", reports no identity" : "") + "; the other printer has " +
                           (otherAnonymous  ? "no identity either"
                            : otherBySerial ? "another serial"
                                            : "the same serial, another MAC") +
                           (otherHeld.empty() ? "" : " and its own part.gx") +
                           (reconnect ? "; connected again after the upload" : "") +
                           (swapBeforeReconnect ? ", to the other printer" : "") +
                           (stopBusyPolls ? "; busy for " + std::to_string(stopBusyPolls) +
                                                " state requests after a stop"
                                          : "") +
                           (selectionAnswer == comsim::Printer::kSelectionAnswer
                                ? ""
                                : "; the selection answered \"" + selectionAnswer + "\"") +
                           (greeting == comsim::Printer::Greeting::Late
                                ? "; later links greeted " + std::to_string(greetingMs) + " ms late"
                            : greeting == comsim::Printer::Greeting::Garbled   ? "; later links greeted with a garbled ok"
                            : greeting == comsim::Printer::Greeting::WithoutOk ? "; later links greeted without ok"
                                                                               : "") +
                           (tellsFile ? "; the state answer names the file" : "") +
                           (controlMs ? "; later links' control answered " + std::to_string(controlMs) + " ms late" : "") +
                           (settle == ExplorerSettle::StateUnread       ? "; the settle's state answer unreadable"
                            : settle == ExplorerSettle::CloseUnanswered ? "; the settle's close unanswered"
                                                                        : "") +
                           (printingBefore ? "; the printer prints its own part.gx before the print is sent" : "") +
                           (panelCommand >= 0 ? std::string("; the panel asks ") + kPanelLines[panelCommand] : "") +
                           "\n";
        if (gate != kNoGate)
            text += std::string("  asked before the selection: ") + (gate == kGateYes ? "yes" : "no") +
                    (gateChange == comsim::Change::None
                         ? ""
                         : std::string(", meanwhile the printer ") + comsim::Schedule::change_name(gateChange) +
                               (gateName.empty() ? "" : " " + gateName)) +
                    (gateAbort ? ", the user aborts meanwhile" : "") + "\n";
        for (const comsim::Step& step : steps)
            text += "  " + comsim::Schedule::describe(step) + "\n";
        return text;
    }
};

// Where a step may strike, how often it is drawn, and how far its count reaches (the
// connection's start-up reads each status once).
struct ExplorerWhere
{
    const char* code;
    int weight;
    int firstNth;
    int lastNth;  // 0: the file's block count
    bool changes; // the printer may change its state here: the program reads it after
};
// A change as "~M28" or "~M23" arrives is one no program can see before it: none is drawn here
// (drawExplorerWide draws a panel print at an open on its own, checked for what follows it).
const ExplorerWhere kExplorerWheres[] = {
    {"block", 6, 1, 0, true},  {"M28", 3, 1, 2, false},  {"M29", 3, 1, 3, true},
    {"M23", 2, 1, 1, false},   {"M119", 3, 2, 5, true},  {"M27", 3, 2, 5, true},
    {"M601", 1, 2, 3, true},   {"M115", 1, 2, 3, true},  {"M26", 1, 1, 1, false},
    {"M105", 2, 1, 2, true},
};

inline comsim::Step drawExplorerStep(std::mt19937& rng, int blocks)
{
    using comsim::Act;
    using comsim::Change;
    int total = 0;
    for (const ExplorerWhere& w : kExplorerWheres)
        total += w.weight;
    int pick = int(rng() % unsigned(total));
    const ExplorerWhere* where = kExplorerWheres;
    while (pick >= where->weight)
        pick -= (where++)->weight;
    const int last = where->lastNth ? where->lastNth : blocks;
    comsim::Step step;
    step.at = {where->code, where->firstNth + int(rng() % unsigned(last - where->firstNth + 1))};
    const bool block = std::string(where->code) == "block";
    // The last block is where the close follows: as likely as all the others.
    if (block && rng() % 3 == 0)
        step.at.nth = blocks;
    std::vector<Act> acts = {Act::Reset, Act::Hold, Act::Late, Act::StopReading, Act::Swap, Act::User, Act::User};
    acts.push_back(block ? Act::ResetAfter : Act::Twice);
    if (!block)
        acts.insert(acts.end(), {Act::Silent, Act::Drain});
    if (where->changes)
        acts.insert(acts.end(), {Act::Change, Act::Change, Act::Change});
    step.act = acts[rng() % acts.size()];
    // At the last block, a reset comes as often after the acknowledgement as before it.
    if (block && step.at.nth == blocks && step.act == Act::Reset && rng() % 2)
        step.act = Act::ResetAfter;
    if (step.act == Act::Change) {
        const Change changes[] = {Change::Select, Change::PrintFromStorage, Change::PrintOnboard,
                                  Change::Error, Change::Pause, Change::StoreAgain};
        // Stored again while the upload is open: at a line the printer would only swap a file
        // the program has no means to tell from its own.
        // A "~M27" tells only a print file's progress: a change it cannot show would strike
        // between the two reads of one reading, which no program can see.
        const unsigned kinds = block ? 6 : where->code == std::string("M27") ? 1 : 5;
        step.change = changes[rng() % kinds];
        step.name = step.change == Change::StoreAgain || rng() % 2 ? "0:/user/part.gx" : "0:/user/other.gx";
        if (step.change == Change::PrintOnboard || step.change == Change::Error)
            step.name.clear();
    }
    if (step.act == Act::User)
        step.user = kAbort + int(rng() % 3);
    return step;
}

// A print started (or selected) at the printer's panel at one of the arrivals after `after`:
// what the program does on the user's word must still find the printer as it is.
inline void drawPanelStart(std::mt19937& rng, const comsim::Trigger& after, std::vector<comsim::Step>& steps)
{
    const char* const codes[] = {"M119", "M27", "M29", "block", "M26", "M105"};
    const comsim::Change changes[] = {comsim::Change::PrintFromStorage, comsim::Change::Select,
                                      comsim::Change::PrintOnboard, comsim::Change::Pause};
    comsim::Step panel{{codes[rng() % 6], 1 + int(rng() % 2), after.code, after.nth}, comsim::Act::Change};
    panel.change = changes[rng() % 4];
    // What "~M27" cannot show would strike between the two reads of one reading.
    if (panel.at.code == "M27")
        panel.change = comsim::Change::Select;
    if (panel.change != comsim::Change::PrintOnboard)
        panel.name = rng() % 2 ? "0:/user/part.gx" : "0:/user/other.gx";
    steps.push_back(panel);
}

// A second step that makes the first one tell: faults found only where two meet (a reset and
// the restart's open, a late answer and a change behind it, an abort and its emptying).
inline void drawExplorerCompanion(std::mt19937& rng, const comsim::Step& first, std::vector<comsim::Step>& steps)
{
    using comsim::Act;
    const comsim::Act lineFaults[] = {Act::Reset, Act::Hold, Act::Late, Act::Twice, Act::StopReading};
    const bool block = first.at.code == "block";
    const bool cut = first.act == Act::Reset || first.act == Act::ResetAfter || first.act == Act::StopReading;
    const unsigned roll = rng() % 6;
    if (block && cut && roll < 2) {
        steps.push_back({{"M28", 2}, lineFaults[rng() % 5]});
    } else if (block && cut && roll < 4) {
        // The user acts as the link goes, or once the new link is made, before the open.
        comsim::Step user{roll == 2 ? first.at : comsim::Trigger{"M601", 2}, Act::User};
        user.user = rng() % 2 ? kAbort : kQuit;
        steps.insert(steps.end() - 1, user);
    } else if (first.act == Act::Late && (first.at.code == "M119" || first.at.code == "M27") && roll < 3) {
        comsim::Step change{{first.at.code, first.at.nth + 1}, Act::Change};
        const comsim::Change changes[] = {comsim::Change::PrintFromStorage, comsim::Change::Select,
                                          comsim::Change::PrintOnboard};
        change.change = first.at.code == "M27" ? comsim::Change::Select : changes[roll];
        change.name = change.change == comsim::Change::PrintOnboard ? "" : "0:/user/part.gx";
        steps.push_back(change);
    } else if (block && first.act == Act::User && first.user == kAbort && roll < 5) {
        // The emptying after the abort: "~M29", "~M28 0", "~M29".
        steps.push_back({{roll % 3 == 0 ? "M28" : "M29", roll % 3 == 2 ? 2 : 1 + int(roll % 3 == 0)},
                         lineFaults[rng() % 5]});
    } else if (first.act == Act::User && first.user == kAbort) {
        drawPanelStart(rng, first.at, steps);
    }
}

// What meets the print from its first state reading on: a poll's answer lost on a live link
// before it, an abort inside a reading, the printer's own acts between the close and the
// selection, and the question before the selection.
inline void drawExplorerLater(std::mt19937& rng, ExplorerPlan& plan)
{
    using comsim::Act;
    using comsim::Change;
    // Another printer that tells no identity either, put at the address during the upload.
    plan.otherAnonymous = plan.anonymous && rng() % 2;
    if (plan.otherAnonymous && rng() % 2)
        plan.steps.push_back({{"block", 1 + int(rng() % unsigned(plan.blocks))}, Act::Swap});
    // The poll's "~M119" or "~M27" whose answer is lost on a live link, the print sent as it
    // is asked: the state reading before the open follows it.
    if (plan.afterPoll && rng() % 3 == 0) {
        const char* code = rng() % 3 ? "M119" : "M27";
        plan.steps.front().at = {code, firstPollNth(code)};
        plan.steps.push_back({{code, firstPollNth(code)}, rng() % 2 ? Act::Drain : Act::Silent});
    }
    // The user's abort inside the reading before the open, or the one before the selection.
    const unsigned abort = rng() % 6;
    if (abort < 2) {
        const char* code = abort ? "M27" : "M119";
        comsim::Step step{{code, firstPollNth(code) + (plan.afterPoll ? 1 : 0)}, Act::User};
        step.user = kAbort;
        plan.steps.push_back(step);
        if (rng() % 2)
            drawPanelStart(rng, step.at, plan.steps);
    } else if (abort == 2) {
        comsim::Step step{{rng() % 2 ? "M27" : "M119", 1, "M29", 1}, Act::User};
        step.user = kAbort;
        plan.steps.push_back(step);
        if (rng() % 2)
            drawPanelStart(rng, step.at, plan.steps);
    }
    // Between the close and the selection: the same name stored again at the printer, or a
    // print started or selected at its panel.
    const unsigned between = rng() % 6;
    if (between < 2) {
        const Change changes[] = {Change::StoreAgain, Change::Select, Change::PrintFromStorage};
        plan.steps.push_back({{between ? "M27" : "M119", 1, "M29", 1}, Act::Change, changes[rng() % (between ? 2 : 3)],
                              "0:/user/part.gx"});
    }
    // The question before the selection.
    const unsigned gate = rng() % 5;
    if (gate < 2) {
        plan.gate = gate ? kGateNo : kGateYes;
        const Change changes[] = {Change::None, Change::None, Change::PrintFromStorage, Change::Select,
                                  Change::PrintOnboard, Change::StoreAgain};
        plan.gateChange = changes[rng() % 6];
        if (plan.gateChange != Change::None && plan.gateChange != Change::PrintOnboard)
            plan.gateName = plan.gateChange == Change::StoreAgain || rng() % 2 ? "0:/user/part.gx" : "0:/user/other.gx";
        plan.gateAbort = rng() % 3 == 0;
    }
}

// What the explorer learnt to draw later, from a stream of its own: the schedules the seeds
// drew before stay as they were, these added to some of them.
inline void drawExplorerWide(ExplorerPlan& plan)
{
    using comsim::Act;
    using comsim::Change;
    std::mt19937 rng(plan.seed ^ 0x9E3779B9u);
    // A printer whose stop is not instant: it homes and cools, and says so for a few state
    // requests; the user's stop from the card, or an abort as the selection is answered, ask
    // for one.
    if (rng() % 3 == 0) {
        plan.stopBusyPolls = 1 + int(rng() % 3);
        const comsim::Trigger at = rng() % 2 ? comsim::Trigger{"M23", 1}
                                             : comsim::Trigger{"block", 1 + int(rng() % unsigned(plan.blocks))};
        plan.steps.push_back({at, Act::User, Change::None, "", rng() % 2 ? kAbort : kCardStop});
    }
    // A print started or selected at the printer's panel as an open arrives: no reading before
    // the open can see it, but every act after it must.
    if (rng() % 5 == 0) {
        const Change changes[] = {Change::PrintFromStorage, Change::Select, Change::Pause};
        plan.steps.push_back({{"M28", 1 + int(rng() % 2)}, Act::Change, changes[rng() % 3],
                              rng() % 3 ? "0:/user/part.gx" : "0:/user/other.gx"});
    }
    // At a new link inside the upload, a printer of the same serial and another MAC.
    if (!plan.anonymous && rng() % 5 == 0) {
        plan.otherBySerial = false;
        plan.steps.push_back({{"block", 1 + int(rng() % unsigned(plan.blocks))}, Act::Swap});
    }
    // The selection answered as other firmwares write it: the size with blanks or a unit around
    // it, without a blank, or not told (or not readable): the print then starts unchecked.
    if (rng() % 3 == 0) {
        const struct
        {
            const char* shape;
            bool tellsSize;
        } shapes[] = {
            {"File opened: {name} Size: {size} ", true},     {"File opened: {name} Size: {size} bytes", true},
            {"File opened: {name} Size:{size}", true},       {"File opened: {name}", false},
            {"File opened: {name} Size: {size} KB", false},
        };
        const auto& shape = shapes[rng() % 5];
        plan.selectionAnswer = shape.shape;
        plan.selectionTellsSize = shape.tellsSize;
    }
    // A printer slow to greet a new link (longer than a second, within the link's wait), or that
    // greets it garbled or without its "ok".
    if (rng() % 4 == 0) {
        const comsim::Printer::Greeting greetings[] = {comsim::Printer::Greeting::Late, comsim::Printer::Greeting::Late,
                                                       comsim::Printer::Greeting::Garbled,
                                                       comsim::Printer::Greeting::WithoutOk};
        plan.greeting = greetings[rng() % 4];
        plan.greetingMs = plan.greeting == comsim::Printer::Greeting::Late ? 1500 : 0;
    }
    // A printer that names the file it prints: the words then name it, and a print of the very
    // file being written is told as such.
    plan.tellsFile = rng() % 3 == 0;
}

// Drawn later still, from a stream of its own: a restart's new link whose control answer comes
// late, a settle at the next connection that goes unanswered, and a printer that already prints
// the name sent.
inline void drawExplorerNewer(ExplorerPlan& plan)
{
    std::mt19937 rng(plan.seed ^ 0x85EBCA6Bu);
    if (rng() % 4 == 0)
        plan.controlMs = 1500;
    const unsigned settle = rng() % 6;
    if (plan.reconnect && settle < 2)
        plan.settle = settle ? ExplorerSettle::CloseUnanswered : ExplorerSettle::StateUnread;
    if (rng() % 8 == 0) {
        plan.printingBefore = true;
        plan.tellsFile = true;
    }
}

// A command of the panel asked at a state request, and, as often as not, the printer turning to a
// job of its own at the state request after it: before the command's bytes. Drawn apart, so
// that the schedules of the seeds drawn before stay as they were.
inline void drawExplorerPanel(ExplorerPlan& plan)
{
    std::mt19937 rng(plan.seed ^ 0x27D4EB2Fu);
    if (rng() % 3 != 0)
        return;
    plan.panelCommand = int(rng() % std::size(kPanelLines));
    const int nth = 2 + int(rng() % 3);
    plan.steps.push_back({{"M119", nth}, comsim::Act::User, comsim::Change::None, "", kPanelCommand});
    const comsim::Change turns[] = {comsim::Change::PanelHoming, comsim::Change::PanelMoving,
                                    comsim::Change::PrintOnboard, comsim::Change::None};
    const comsim::Change turn = turns[rng() % std::size(turns)];
    if (turn != comsim::Change::None)
        plan.steps.push_back({{"M119", nth + 1}, comsim::Act::Change, turn, ""});
}

inline ExplorerPlan drawExplorerPlan(uint32_t seed)
{
    std::mt19937 rng(seed);
    ExplorerPlan plan;
    plan.seed = seed;
    plan.blocks = 2 + int(rng() % 9);
    if (rng() % 2)
        plan.held = std::string(5000, 'h');
    if (rng() % 10 < 7)
        plan.otherHeld = std::string(6000, 'b');
    plan.anonymous = rng() % 5 == 0;
    plan.otherBySerial = rng() % 2;
    plan.reconnect = rng() % 10 < 6;
    // Sent as the connection reads its first state, or after its first poll, so that what a
    // poll leaves behind (an answer given up) meets the upload.
    plan.afterPoll = rng() % 10 < 3;
    plan.steps.push_back({plan.afterPoll ? comsim::Trigger{"M27", firstPollNth("M27")} : comsim::Trigger{"M650", 1},
                          comsim::Act::User, comsim::Change::None, "", kQueueUpload});
    const int faults = 1 + int(rng() % 3);
    for (int i = 0; i < faults; ++i) {
        plan.steps.push_back(drawExplorerStep(rng, plan.blocks));
        drawExplorerCompanion(rng, plan.steps.back(), plan.steps);
    }
    plan.swapBeforeReconnect = plan.reconnect && rng() % 2 == 0;
    // The route fails as the last block is answered, before the close goes out.
    if (rng() % 5 == 0)
        plan.steps.push_back({{"block", plan.blocks}, comsim::Act::User, comsim::Change::None, "", kResetInPause});
    // The user's abort during the upload, and a fault in the emptying that follows.
    if (rng() % 5 == 0) {
        plan.steps.push_back({{"block", 1 + int(rng() % unsigned(plan.blocks))}, comsim::Act::User,
                              comsim::Change::None, "", kAbort});
        drawExplorerCompanion(rng, plan.steps.back(), plan.steps);
    }
    // A poll's answer given up, and the printer changing behind it.
    if (plan.afterPoll && rng() % 2) {
        plan.steps.push_back({{"M119", 2}, comsim::Act::Late});
        plan.steps.push_back({{"M119", 3}, comsim::Act::Change, comsim::Change::PrintFromStorage, "0:/user/part.gx"});
    }
    drawExplorerLater(rng, plan);
    drawExplorerWide(plan);
    drawExplorerNewer(plan);
    drawExplorerPanel(plan);
    return plan;
}
