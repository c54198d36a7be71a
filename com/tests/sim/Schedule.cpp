/*
 * Turns a list of steps into the faults and state changes a simulated printer applies at chosen
 * arrivals. Once counting has begun, the printer's hook adds each arrival to a history, tests the
 * steps against their positions in it, and merges the effects of those that strike into one. A
 * mutex guards the history and the record of struck steps, so printers can share a schedule. The
 * public callbacks and the drain time are written without it, so set them before arrivals can
 * come.
 */
#include "Schedule.h"

#include <algorithm>

namespace comsim
{
namespace
{
struct ActFaults
{
    Act act;
    const char* name;
    FaultKind line;   // the fault for a command line
    FaultKind block;  // the fault for an upload block
};
// Each Act needs a row, since row() dereferences its search result unchecked. The faults of Change
// and User go unused: effect_of returns before it reads them.
const ActFaults kActs[] = {
    {Act::Reset, "reset", FaultKind::Reset, FaultKind::AckReset},
    {Act::ResetAfter, "reset after the answer", FaultKind::Reset, FaultKind::AckThenReset},
    {Act::Hold, "hold", FaultKind::Hold, FaultKind::AckHold},
    {Act::Late, "late", FaultKind::AnswerOnNext, FaultKind::AckDrop},
    {Act::Twice, "twice", FaultKind::Twice, FaultKind::AckMisnumber},
    {Act::StopReading, "stop reading", FaultKind::StopReading, FaultKind::AckStopReading},
    {Act::Change, "change", FaultKind::Silence, FaultKind::Silence},
    {Act::Swap, "other printer", FaultKind::Reset, FaultKind::AckReset},
    {Act::User, "user", FaultKind::Silence, FaultKind::Silence},
    {Act::Silent, "never answered", FaultKind::Silence, FaultKind::AckDrop},
    {Act::Drain, "answered in the drain", FaultKind::AnswerInDrain, FaultKind::AckDrop},
};

const ActFaults& row(Act act)
{
    return *std::find_if(std::begin(kActs), std::end(kActs), [act](const ActFaults& r) { return r.act == act; });
}

struct ChangeName
{
    Change change;
    const char* name;
};
const ChangeName kChanges[] = {
    {Change::None, "none"},
    {Change::PrintFromStorage, "prints from storage"},
    {Change::PrintOnboard, "prints onboard"},
    {Change::Error, "error"},
    {Change::Pause, "paused print"},
    {Change::Select, "selected"},
    {Change::StoreAgain, "stored again"},
    {Change::PanelHoming, "homes at its panel"},
    {Change::PanelMoving, "moves at its panel"},
};
} // namespace

Schedule::Schedule(std::vector<Step> steps) : m_steps(std::move(steps)) {}

void Schedule::begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counting = true;
}

void Schedule::attach(Printer& printer)
{
    // The hook keeps a plain pointer to this schedule, which must outlive the printer's use of it.
    printer.set_hook([this](const Arrival& a) { return on_arrival(a); });
}

std::vector<std::string> Schedule::struck() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_struck;
}

const char* Schedule::act_name(Act act) { return row(act).name; }

const char* Schedule::change_name(Change change)
{
    for (const ChangeName& c : kChanges)
        if (c.change == change)
            return c.name;
    return "?";
}

Effect Schedule::effect_of(const Step& step, bool block)
{
    Effect e;
    const ActFaults& r = row(step.act);
    switch (step.act)
    {
    case Act::Change:
        e.change = step.change;
        e.name = step.name;
        e.bytes = "stored again at the printer\n";
        return e;
    case Act::User:
        // The callback and its number are copied, so the action can run later without the schedule
        // or its mutex.
        if (user)
            e.beforeReply = [u = user, n = step.user] { u(n); };
        return e;
    // Runs here with m_mutex held, so the callback must not call begin(), struck() or on_arrival()
    // on this schedule: the mutex is not recursive.
    case Act::Swap:
        if (swap)
            swap();
        break;
    default:
        break;
    }
    Fault f{block ? r.block : r.line, ""};
    if (f.kind == FaultKind::AnswerInDrain)
        f.ms = drain_ms;
    e.fault = f;
    return e;
}

// Whether the arrival just added to the history, of `code`, is the one `at` names.
bool Schedule::strikes(const Trigger& at, const std::string& code) const
{
    if (at.code != code)
        return false;
    std::size_t from = 0;
    if (!at.afterCode.empty())
    {
        int seen = 0;
        // Stops just past the afterNth match. With history M119, M27, M119 and a trigger of M119
        // #1 after M27 #1, from becomes 2 and the count is 1, so the step strikes; a further M119
        // makes it 2 and does not.
        while (from < m_history.size() && seen < at.afterNth)
            seen += m_history[from++] == at.afterCode;
        if (seen < at.afterNth)
            return false;
    }
    // The arrival after which counting starts is not counted itself.
    return std::count(m_history.begin() + std::ptrdiff_t(from), m_history.end(), code) == at.nth;
}

// Every step whose arrival this is strikes, in the order the schedule lists them; of their
// faults, the first wins.
Effect Schedule::on_arrival(const Arrival& a)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Effect e;
    if (!m_counting)
        return e;
    const bool block = a.block >= 0;
    const std::string code = block ? std::string("block") : a.code();
    // Added before the steps are checked, because strikes() counts the current arrival too.
    m_history.push_back(code);
    for (const Step& step : m_steps)
    {
        if (!strikes(step.at, code))
            continue;
        m_struck.push_back(describe(step));
        Effect one = effect_of(step, block);
        // A later step's fault is dropped, but its effect_of has run, so a swap still happens.
        if (!e.fault)
            e.fault = one.fault;
        // Unlike with faults, the last change wins, its three fields kept together.
        if (one.change != Change::None)
        {
            e.change = one.change;
            e.name = one.name;
            e.bytes = one.bytes;
        }
        if (one.beforeReply)
        {
            auto first = std::move(e.beforeReply);
            // Chains the actions in schedule order; first is empty when no earlier step added one.
            e.beforeReply = [first, second = one.beforeReply] {
                if (first)
                    first();
                second();
            };
        }
    }
    return e;
}

// Gives, for example, "at M119 #2 after M27 #1: user 3".
std::string Schedule::describe(const Step& step)
{
    std::string text = "at " + step.at.code + " #" + std::to_string(step.at.nth);
    if (!step.at.afterCode.empty())
        text += " after " + step.at.afterCode + " #" + std::to_string(step.at.afterNth);
    text += std::string(": ") + act_name(step.act);
    if (step.act == Act::Change)
        text += std::string(" ") + change_name(step.change) + (step.name.empty() ? "" : " " + step.name);
    if (step.act == Act::User)
        text += " " + std::to_string(step.user);
    return text;
}

std::string Schedule::describe() const
{
    std::string text;
    // No lock is needed: m_steps is not modified after construction.
    for (const Step& step : m_steps)
        text += "  " + describe(step) + "\n";
    return text;
}

} // namespace comsim
