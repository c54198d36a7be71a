// The answers a printer owes a link, read in order without sockets; and what the printer is
// doing, as one reading of its state tells it.
#include "OwedAnswers.h"
#include "PrinterState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace com;
using V = OwedAnswers::Verdict;

namespace
{
// One step: lines sent ("~..."), or the code sought ("?code" a state, "!code" none) and the
// lines read while seeking, each with its verdict.
struct Read
{
    // Given without its line end, unlike the sent text: the loop below compares it with a bare
    // "ok".
    std::string line;
    V verdict;
};
// A step with no reads stands for a command given up before any line of its answer came, which
// leaves that answer owed to the steps after it.
struct Step
{
    // One string may hold several commands, each ended by \r\n. Left empty, nothing is sent and
    // the step seeks an answer still owed from an earlier step.
    std::string sent;
    // Must not be empty: the first character is the flag and the rest the code, so substr(1) on an
    // empty string would throw. Any flag but '?' counts as no state.
    std::string seek;
    std::vector<Read> reads;
    // Lines thrown away unread after the reads, as a drain after a time-out does.
    std::vector<std::string> drained = {};
};
// The steps of a row share one record, so a verdict depends on what the steps before it left owed;
// their order is part of the case.
struct Row
{
    const char* name;
    std::vector<Step> steps;
};

const std::string kStatus = "CMD M119 Received.";

// With two M119 owed and '?' sought, the first status line is Skip and its "ok" ends that answer,
// so the second status line is Own. With two G28 and '!', the first answer is already Own. The row
// with the long run of G28 expects Own where the same two M119 without that run give Skip: that
// difference shows the old entry was dropped.
const Row kRows[] = {
    {"an answer in turn is its command's own",
     {{"~M119\r\n", "?M119", {{kStatus, V::Own}}}}},
    {"a state asked again reads past the answer owed to the one given up",
     {{"~M119\r\n", "?M119", {}},
      {"~M119\r\n", "?M119",
       {{kStatus, V::Skip}, {"MachineStatus: READY", V::Skip}, {"ok", V::Skip}, {kStatus, V::Own}}}}},
    {"a state given up after its first line: its rest is read past",
     {{"~M119\r\n", "?M119", {{kStatus, V::Own}}},
      {"~M119\r\n", "?M119", {{"MachineStatus: READY", V::Skip}, {"ok", V::Skip}, {kStatus, V::Own}}}}},
    {"another command's answer tells that the earlier ones never come",
     {{"~M119\r\n", "?M119", {}}, {"~M105\r\n", "?M105", {{"CMD M105 Received.", V::Own}}},
      {"~M119\r\n", "?M119", {{kStatus, V::Own}}}}},
    {"an answer that tells no state is taken as this one's",
     {{"~G28\r\n", "!G28", {}}, {"~G28\r\n", "!G28", {{"CMD G28 Received.", V::Own}}}}},
    {"an answer nothing is owed is wrong",
     {{"~M119\r\n", "?M119", {{"CMD M105 Received.", V::Wrong}}}}},
    {"a line outside any answer is wrong", {{"~M119\r\n", "?M119", {{"MachineStatus: READY", V::Wrong}}}}},
    {"a later command's answer before this one's is wrong",
     {{"~M28 0 a\r\n~M29\r\n", "!M28", {{"CMD M29 Received.", V::Wrong}}}}},
    {"commands sent together are answered in turn",
     {{"~M29\r\n~M28 0 a\r\n~M29\r\n", "!M29", {{"CMD M29 Received.", V::Own}}},
      {"", "!M28", {{"CMD M28 Received.", V::Own}}}, {"", "!M29", {{"CMD M29 Received.", V::Own}}}}},
    {"an answer that arrives in the drain after its time-out is owed no more",
     {{"~M119\r\n", "?M119", {}, {kStatus, "MachineStatus: READY", "ok"}},
      {"~M119\r\n", "?M119", {{kStatus, V::Own}}},
      {"~M119\r\n", "?M119", {{kStatus, V::Own}}}}},
    {"an answer drained tells that those owed before it never come",
     {{"~M105\r\n~M119\r\n", "?M119", {}, {kStatus, "ok"}},
      {"~M105\r\n", "?M105", {{"CMD M105 Received.", V::Own}}}}},
    {"a drain that holds no answer leaves it owed: it may still come, and is read past",
     {{"~M119\r\n", "?M119", {}, {"junk"}},
      {"~M119\r\n", "?M119", {{kStatus, V::Skip}, {"ok", V::Skip}, {kStatus, V::Own}}}}},
    {"an answer that never comes is forgotten behind the record's bound",
     {{"~M119\r\n", "?M119", {}},
      {"~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n~G28\r\n"
       "~G28\r\n~G28\r\n~G28\r\n~G28\r\n",
       "!G28", {}},
      {"~M119\r\n", "?M119", {{kStatus, V::Own}}}}},
    {"the unnumbered check is owed no CMD line",
     {{"~M118 X1 Y1 Z1 T0\r\n", "?M119", {{kStatus, V::Wrong}}}}},
};
} // namespace

TEST(OwedAnswers, EachLineIsReadForTheCommandItAnswers)
{
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        // A fresh record for each row, so nothing owed in one row can change the verdicts of the
        // next.
        OwedAnswers owed;
        for (const Step& step : row.steps)
        {
            if (!step.sent.empty())
                owed.sent(step.sent);
            // Sought only after the step's own lines are recorded as sent, so the newest command
            // is among the owed answers when the first line is judged.
            owed.seek(step.seek.substr(1), step.seek[0] == '?');
            for (const Read& read : step.reads)
            {
                EXPECT_EQ(owed.take(read.line), read.verdict) << read.line;
                // The end of an answer is reported apart from its verdict, and for a skipped "ok"
                // as well: the status line after it then belongs to the next answer owed.
                if (read.line == "ok")
                    owed.ok_read();
            }
            // Drained lines get no verdict here; what they settled shows only in the next step. A
            // drained status line makes the next one Own, while "junk" leaves it Skip.
            for (const std::string& line : step.drained)
                owed.drained(line);
        }
    }
}

TEST(OwedAnswers, ANewLinkIsOwedNothing)
{
    OwedAnswers owed;
    owed.sent("~M119\r\n");
    owed.sent("~M119\r\n");
    // Two answers are owed at this point. Were they kept, the status line below would be Skip, as
    // an earlier answer read past; Wrong shows that none is owed.
    owed.forget();
    owed.seek("M119", true);
    EXPECT_EQ(owed.take(kStatus), V::Wrong) << "an answer sent on the old link";
    // The record must work on after being cleared: with one M119 sent since, its first status line
    // is Own at once.
    owed.sent("~M119\r\n");
    owed.seek("M119", true);
    EXPECT_EQ(owed.take(kStatus), V::Own) << "the new link's own";
}

TEST(PrinterState, OnlyAReadyPrinterWithNoPrintSelectedIsIdle)
{
    using D = PrinterState::Doing;
    // The progress matters beside a READY status: 0 of 3969045 is a print selected, while 500 of
    // 500 and 0 of 0 are both idle. In a print from storage the move tells heating and pausing
    // apart from printing. A status that is unknown or empty gives Unread, even when the move
    // reads READY.
    const struct
    {
        const char* status;
        const char* move;
        int done, total;
        D doing;
    } rows[] = {
        {"READY", "READY", 0, 0, D::Idle},
        {"READY", "READY", 500, 500, D::Idle},
        {"READY", "READY", 0, 3969045, D::Selected},
        {"READY", "HOMING", 0, 0, D::PrintingOnboard},
        {"BUILDING_FROM_SD", "MOVING", 10, 100, D::PrintingStorage},
        {"BUILDING_FROM_SD", "WAIT_ON_TOOL", 0, 100, D::Heating},
        {"BUILDING_FROM_SD", "WAIT_ON_PLATFORM", 0, 100, D::Heating},
        {"BUILDING_FROM_SD", "PAUSED", 10, 100, D::Paused},
        {"BUILDING_ONBOARD", "MOVING", 0, 0, D::PrintingOnboard},
        {"ERROR", "READY", 0, 0, D::Error},
        {"CALIBRATING", "READY", 0, 0, D::Unread},
        {"", "", 0, 0, D::Unread},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.status) + " " + row.move);
        const PrinterState state = PrinterState::classify(row.status, row.move, row.done, row.total);
        EXPECT_EQ(state.doing(), row.doing);
        // Checked on every row, so that idle() cannot drift from doing(): a selected print or an
        // unread state must not pass for idle.
        EXPECT_EQ(state.idle(), row.doing == D::Idle);
        EXPECT_STRNE(state.name(), "");
    }
    // The value held before any reading is made must not count as a ready printer either.
    EXPECT_FALSE(PrinterState::unread().idle());
}
