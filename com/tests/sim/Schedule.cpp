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
        if (user)
            e.beforeReply = [u = user, n = step.user] { u(n); };
        return e;
    case Act::Swap:
        if (swap)
            swap();
        break;
    default:
        break;
    }
    Fault f{block ? r.block : r.line, ""};
    e.fault = f;
    return e;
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
    auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == code; });
    if (it == m_counts.end())
        it = m_counts.insert(m_counts.end(), {code, 0});
    const int n = ++it->second;
    for (const Step& step : m_steps)
    {
        if (step.at.code != code || step.at.nth != n)
            continue;
        m_struck.push_back(describe(step));
        Effect one = effect_of(step, block);
        if (!e.fault)
            e.fault = one.fault;
        if (one.change != Change::None)
        {
            e.change = one.change;
            e.name = one.name;
            e.bytes = one.bytes;
        }
        if (one.beforeReply)
        {
            auto first = std::move(e.beforeReply);
            e.beforeReply = [first, second = one.beforeReply] {
                if (first)
                    first();
                second();
            };
        }
    }
    return e;
}

std::string Schedule::describe(const Step& step)
{
    std::string text = "at " + step.at.code + " #" + std::to_string(step.at.nth) + ": " + act_name(step.act);
    if (step.act == Act::Change)
        text += std::string(" ") + change_name(step.change) + (step.name.empty() ? "" : " " + step.name);
    if (step.act == Act::User)
        text += " " + std::to_string(step.user);
    return text;
}

std::string Schedule::describe() const
{
    std::string text;
    for (const Step& step : m_steps)
        text += "  " + describe(step) + "\n";
    return text;
}

} // namespace comsim
