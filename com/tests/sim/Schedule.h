#pragma once

#include "Printer.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace comsim
{
// What a schedule does at the arrival its step waits for.
enum class Act
{
    Reset,        // the link reset instead of the answer (a block: not stored)
    ResetAfter,   // a block stored and acknowledged, then the link reset
    Hold,         // the answer held until the program makes a new connection or leaves
    Late,         // the answer once the next command has arrived (a block: never)
    Twice,        // the answer given twice
    StopReading,  // no answer, and nothing more read on the connection
    Change,       // the printer changes its state before it takes the line (see Change)
    Swap,         // another printer put at the address; this link reset
    User,         // the program's user acts before the answer goes out
    Silent,       // no answer ever, while the link reads and answers on (a block: no
                  // acknowledgement)
    Drain,        // the answer once the program, having given up on it, drains its input
                  // (see Schedule::drain_ms; a block: no acknowledgement)
};

// Which arrival a step strikes at: the `nth` (from 1) line of `code` ("M119"), or the `nth`
// upload block (code "block"), counted over every printer the schedule is set on since
// begin(); with `afterCode`, counted from the arrival after the `afterNth` of that code (which
// is not counted itself).
struct Trigger
{
    Trigger() = default;
    Trigger(std::string c, int n, std::string after = {}, int afterN = 1)
        : code(std::move(c)), nth(n), afterCode(std::move(after)), afterNth(afterN)
    {
    }
    std::string code;
    int nth = 1;
    std::string afterCode;
    int afterNth = 1;
};

struct Step
{
    Step() = default;
    Step(Trigger where, Act what, Change how = Change::None, std::string file = {}, int action = 0)
        : at(std::move(where)), act(what), change(how), name(std::move(file)), user(action)
    {
    }
    Trigger at;
    Act act = Act::Reset;
    Change change = Change::None;  // Change
    std::string name;              // Change: the file it concerns
    int user = 0;                  // User: which of the user's actions
};

// A schedule of faults keyed to events, never to times: the same steps strike at the same
// lines and blocks however slowly the program runs. Set on printers through their hook.
class Schedule
{
public:
    explicit Schedule(std::vector<Step> steps);

    // Counting starts: arrivals before it strike nothing.
    void begin();
    Effect on_arrival(const Arrival& a);
    // Sets the schedule as the hook of `printer`.
    void attach(Printer& printer);
    // Another printer is put at the address (Swap); runs under the old printer's lock.
    std::function<void()> swap;
    // The user's action `n` (User); runs outside the printer's lock, before the answer.
    std::function<void(int n)> user;
    // Steps that struck, in order.
    std::vector<std::string> struck() const;
    // The program's drain of a link after an answer it gave up (Drain waits for it), in ms.
    int drain_ms = 1000;

    static std::string describe(const Step& step);
    std::string describe() const;
    static const char* act_name(Act act);
    static const char* change_name(Change change);

private:
    Effect effect_of(const Step& step, bool block);
    bool strikes(const Trigger& at, const std::string& code) const;

    mutable std::mutex m_mutex;
    std::vector<Step> m_steps;
    bool m_counting = false;
    // The code of every counted arrival, in order ("block" for a block).
    std::vector<std::string> m_history;
    std::vector<std::string> m_struck;
};

} // namespace comsim
