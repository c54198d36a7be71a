// The simulated printer behaves like one: state follows commands and time.
#include "ComTestSupport.h"
#include "DiscoveryFront.h"
#include "PtyFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <termios.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <map>
#include <thread>

using namespace com;
using namespace comtest;
using comsim::Change;

namespace
{
// Checks the simulated printer itself, so that tests built on it can rely on its behaviour. A test
// sets rates, delays or faults on the printer object, sends commands through a real link, and
// reads the outcome back by status requests or from the printer object directly. Machine state
// lives in the printer and outlasts a connection, whereas a link cut applies to connections
// accepted after it was set. Some behaviours are counted in status requests, so an extra status
// read in those tests would shift the result. The last tests cover discovery by multicast and the
// pseudo-terminal.
const int T = 2000;

// Tries pred about every 10 ms. The count covers the sleeps alone, so the time pred itself takes,
// such as a round trip to the printer, comes on top of ms. The last call after the loop lets a
// condition met during the final sleep count, and makes ms = 0 a single check.
template <class Pred>
bool eventually(Pred pred, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 10)
    {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// Slots 0 and 1 belong to the extruder chosen with true, 2 and 3 to the other one, 4 and 5 to the
// platform. Slots 0 and 4 are the readings that move with time. A helper that returns a value
// cannot use ASSERT, so a failed call is recorded and execution goes on.
std::vector<int> temps(Com& c)
{
    int v[6];
    EXPECT_EQ(c.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T), 0);
    return std::vector<int>(v, v + 6);
}

// Returns the machine status and the move mode, such as BUILDING_FROM_SD and WAIT_ON_TOOL. Every
// call asks the printer for its status, which matters wherever a test counts those requests.
std::pair<std::string, std::string> state(Com& c)
{
    int a, b, d, s, l, j, f;
    std::string st, mode;
    EXPECT_EQ(c.get_machine_status(a, b, d, st, mode, s, l, j, f, T), 0);
    return {st, mode};
}
} // namespace

TEST(Simulator, TemperaturesApproachTargets)
{
    ScopedEnv env;
    Connected link;
    link.printer.set_tools(2);
    link.printer.set_heat_rate(2000);
    ASSERT_EQ(link.com->set_extruder_temp(true, 210, T), 0);
    ASSERT_EQ(link.com->set_extruder_temp(false, 190, T), 0);
    ASSERT_EQ(link.com->set_platform_temp(60, T), 0);
    // Compares all six values in one reading, so the three heaters must be at their targets at the
    // same time.
    EXPECT_TRUE(eventually([&] { return temps(*link.com) == std::vector<int>{210, 210, 190, 190, 60, 60}; }));
    // Off again: back to the room.
    ASSERT_EQ(link.com->set_platform_temp(0, T), 0);
    EXPECT_TRUE(eventually([&] { return temps(*link.com)[4] == 25; }));
    link.printer.set_temperatures(100, 0, 0);
    // With a rate of 0 the temperature set by hand stays put and can be compared exactly.
    link.printer.set_heat_rate(0);
    EXPECT_EQ(temps(*link.com)[0], 100);
}

TEST(Simulator, MotionAndSettings)
{
    ScopedEnv env;
    Connected link;
    // The homing has to last long enough for the status read that follows it to see HOMING, and
    // still end well within the wait of eventually.
    link.printer.set_homing_ms(100);
    ASSERT_EQ(link.com->homing(false, false, false, T), 0);
    EXPECT_EQ(state(*link.com).second, "HOMING");
    EXPECT_TRUE(eventually([&] { return state(*link.com).second == "READY"; }));

    // false selects relative moves: the two X jogs of 5 add up to 10, and Z goes to 2. jog_to
    // names its target, Y 40, and the mode still reads relative afterwards.
    ASSERT_EQ(link.com->set_coordinate_mode(false, T), 0);
    ASSERT_EQ(link.com->jog(true, false, true, false, false, 5, 0, 2, 0, 0, T), 0);
    ASSERT_EQ(link.com->jog(true, false, false, false, false, 5, 0, 0, 0, 0, T), 0);
    ASSERT_EQ(link.com->jog_to(false, true, false, false, false, 0, 40, 0, 0, 0, T), 0);
    EXPECT_TRUE(link.printer.relative());
    float x1, x2, y, z, a, b;
    ASSERT_EQ(link.com->get_current_position(x1, x2, y, z, a, b, T), 0);
    EXPECT_EQ(std::vector<float>({x1, y, z}), std::vector<float>({10, 40, 2}));
    ASSERT_EQ(link.com->set_coordinate(true, false, false, false, 100, 0, 0, 0, T), 0);
    ASSERT_EQ(link.com->get_current_position(x1, x2, y, z, a, b, T), 0);
    EXPECT_EQ(x1, 100);

    ASSERT_EQ(link.com->set_machine_name("Bench 3", T), 0);
    EXPECT_EQ(link.printer.name(), "Bench 3");
    ASSERT_EQ(link.com->set_machine_extrdist(true, true, 34.5f, 0.25f, T), 0);
    float dx, dy;
    ASSERT_EQ(link.com->get_machine_extrdist(dx, dy, T), 0);
    // 34.5 and 0.25 have exact binary forms, so the floats can be compared with == after their
    // trip through the protocol.
    EXPECT_EQ(std::vector<float>({dx, dy}), std::vector<float>({34.5f, 0.25f}));
}

// A timed move reads MOVING until the stop ends it; a stop that finds a job of the printer's
// own (its panel's homing or moving, an on-board print) leaves that job running and is noted.
TEST(Simulator, StopEndsAHostMoveOnlyAndNotesAJobOfItsOwn)
{
    ScopedEnv env;
    Connected link;
    link.printer.set_timed_moves(true);
    ASSERT_EQ(link.com->set_coordinate_mode(false, T), 0);
    // The distance is long for its speed, so the move is still under way when the status is read
    // and the stop arrives.
    ASSERT_EQ(link.com->jog(true, false, false, false, true, 1000, 0, 0, 0, 500, T), 0);
    EXPECT_EQ(state(*link.com), std::make_pair(std::string("READY"), std::string("MOVING")));
    ASSERT_EQ(link.com->stop_jog(T), 0);
    // The machine status is READY before and after; the move mode alone shows that the stop
    // worked.
    EXPECT_EQ(state(*link.com), std::make_pair(std::string("READY"), std::string("READY")));
    EXPECT_TRUE(link.printer.notes().empty());

    const struct
    {
        Change change;
        const char* status;
        const char* move;
    } jobs[] = {
        {Change::PanelHoming, "READY", "HOMING"},
        {Change::PanelMoving, "READY", "MOVING"},
        {Change::PrintOnboard, "BUILDING_ONBOARD", "MOVING"},
    };
    // Notes pile up on the one printer used for all rows, so the expected number goes 1, 2, 3,
    // raised inside the check itself.
    std::size_t noted = 0;
    for (const auto& job : jobs)
    {
        SCOPED_TRACE(job.move);
        link.printer.change(job.change, "");
        ASSERT_EQ(link.com->stop_jog(T), 0);
        EXPECT_EQ(state(*link.com), std::make_pair(std::string(job.status), std::string(job.move)));
        ASSERT_EQ(link.printer.notes().size(), ++noted);
        EXPECT_NE(link.printer.notes().back().find(job.status), std::string::npos);
        // Ends the job by hand, since the stop did not, so that the next row begins with an idle
        // printer.
        link.printer.set_state("READY", "READY");
    }
}

// The host's homing or move and what the printer begins of its own are kept apart: the printer
// reports its own job while both run, and a stop ends the host's motion without reaching the
// job; only a stop that finds the job alone is noted.
TEST(Simulator, AHostsMotionAndThePrintersOwnAreKeptApart)
{
    ScopedEnv env;
    const std::pair<std::string, std::string> ready{"READY", "READY"};
    const struct
    {
        const char* name;
        bool homes;         // the host homes, else it moves
        Change own;         // what the printer then begins of its own
        std::pair<std::string, std::string> shown;  // what it reports before the stop
    } rows[] = {
        {"the host's homing", true, Change::None, {"READY", "HOMING"}},
        {"the host's move", false, Change::None, {"READY", "MOVING"}},
        {"the host's homing, then its panel's move", true, Change::PanelMoving, {"READY", "MOVING"}},
        {"the host's move, then its panel's homing", false, Change::PanelHoming, {"READY", "HOMING"}},
        {"the host's move, then an on-board job", false, Change::PrintOnboard, {"BUILDING_ONBOARD", "MOVING"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh printer for each row starts with no notes and no job left by the row before.
        Connected link;
        link.printer.set_timed_moves(true);
        // Ten minutes outlast the test, so a homing that ends does so because of the stop and not
        // of its own accord.
        link.printer.set_homing_ms(600000);
        ASSERT_EQ(link.com->set_coordinate_mode(false, T), 0);
        ASSERT_EQ(row.homes ? link.com->homing(true, true, true, T)
                            : link.com->jog(true, false, false, false, true, 1000, 0, 0, 0, 500, T),
                  0);
        // The printer's own job begins while the host's motion still runs, so both are present at
        // the status read below.
        if (row.own != Change::None)
            link.printer.change(row.own, "");
        EXPECT_EQ(state(*link.com), row.shown);
        ASSERT_EQ(link.com->stop_jog(T), 0);
        EXPECT_TRUE(link.printer.notes().empty()) << "the stop ended the host's motion";
        EXPECT_FALSE(link.printer.host_moving());
        const bool ownJob = row.own != Change::None;
        // In the row of the host's move and the panel's homing, HOMING shows before and after the
        // first stop, although the host's move has ended. Without a job of its own the printer
        // falls back to READY.
        EXPECT_EQ(state(*link.com), ownJob ? row.shown : ready) << "the printer's own job runs on";
        // The host's motion is gone by now, so this stop meets the printer's own job alone and
        // leaves one note; where there is no such job it finds nothing to note.
        ASSERT_EQ(link.com->stop_jog(T), 0);
        EXPECT_EQ(link.printer.notes().size(), ownJob ? 1u : 0u) << "a stop that finds its job alone";
    }
}

TEST(Simulator, PrintJobFollowsCommands)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    link.printer.set_preheat_ms(200);
    link.printer.set_print_rate(20000);
    const std::string path = dir.file("job.gx", std::string(8000, 'G'));
    ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
    // The preheating comes first, so the job shows WAIT_ON_TOOL until its 200 ms are over and
    // MOVING after that.
    EXPECT_EQ(state(*link.com), std::make_pair(std::string("BUILDING_FROM_SD"), std::string("WAIT_ON_TOOL")));
    EXPECT_TRUE(eventually([&] { return state(*link.com).second == "MOVING"; }));
    ASSERT_EQ(link.com->pause_print(T), 0);
    EXPECT_EQ(state(*link.com).second, "PAUSED");
    int done = 0, total = 0;
    ASSERT_EQ(link.com->get_print_progress(done, total, T), 0);
    EXPECT_EQ(total, 8000);
    // Two readings 100 ms apart must agree: a paused job makes no progress, though time goes on.
    const int paused = done;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(link.com->get_print_progress(done, total, T), 0);
    EXPECT_EQ(done, paused);
    ASSERT_EQ(link.com->continue_print(T), 0);
    EXPECT_TRUE(eventually([&] { return state(*link.com).first == "READY"; }));
    ASSERT_EQ(link.com->get_print_progress(done, total, T), 0);
    // The count stays at the full 8000 bytes after the job has ended and the printer reads READY.
    EXPECT_EQ(done, 8000);

    // Abort stops a running job at once.
    ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
    // The new job is still in its preheating here, so the abort, not the end of the print, brings
    // READY back.
    ASSERT_EQ(link.com->abort_print(T), 0);
    EXPECT_EQ(state(*link.com).first, "READY");
}

// A printer that homes and cools after a stop shows it for a set number of state requests,
// however long they take; a stop of nothing but a selection leaves it ready at once.
TEST(Simulator, StopLeavesThePrinterBusyForSomeStateRequests)
{
    ScopedEnv env;
    TempDir dir;
    const std::string path = dir.file("stop.gx", std::string(3000, 'G'));
    const std::pair<std::string, std::string> homing{"READY", "HOMING"}, ready{"READY", "READY"};
    for (const int polls : {0, 1, 3})
    {
        SCOPED_TRACE(polls);
        Connected link;
        // A preheating of a minute keeps the job from getting further before the abort.
        link.printer.set_preheat_ms(60000);
        link.printer.set_stop_busy_polls(polls);
        ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
        ASSERT_EQ(link.com->abort_print(T), 0);
        // With polls = 3 the first three requests read HOMING and the fourth READY. The second
        // READY check shows that the count does not begin again.
        for (int request = 0; request < polls; ++request)
            EXPECT_EQ(state(*link.com), homing) << request;
        EXPECT_EQ(state(*link.com), ready);
        EXPECT_EQ(state(*link.com), ready);

        // Armed after the first print, so it meets the second one's M23. That print is selected
        // but not begun, and its abort gives READY at once even where polls is 3.
        comsim::Fault late{comsim::FaultKind::LateStart, "M23"};
        link.printer.arm(late);
        ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
        ASSERT_EQ(link.com->abort_print(T), 0);
        EXPECT_EQ(state(*link.com), ready) << "only a selection was dropped";
    }
}

// A printer slow to begin: the file is selected and counted, but the printer reports READY
// for a number of status requests, or until started by hand; a stop drops the selection.
TEST(Simulator, LateStartStaysReadyUntilItBegins)
{
    ScopedEnv env;
    TempDir dir;
    const std::string path = dir.file("late.gx", std::string(3000, 'G'));
    const std::pair<std::string, std::string> ready{"READY", "READY"};
    const struct
    {
        const char* name;
        int64_t statusRequests;
        bool stop;
        bool begins;
    } rows[] = {
        {"after two status requests", 2, false, true},
        {"held, then started by hand", 0, false, true},
        {"held, then stopped", 0, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Connected link;
        link.printer.set_preheat_ms(60000);
        comsim::Fault late{comsim::FaultKind::LateStart, "M23"};
        // Here the fault's lines field counts status requests: after 2 of them the job begins, and
        // with 0 it waits for start_selected.
        late.lines = row.statusRequests;
        link.printer.arm(late);
        ASSERT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), 0);
        int done = -1, total = -1;
        // Reading the progress does not use up a status request: the first row still gets its two
        // READY answers after it. The file already counts with 0 of 3000 bytes done while the
        // printer says READY.
        ASSERT_EQ(link.com->get_print_progress(done, total, T), 0);
        EXPECT_EQ(std::make_pair(done, total), std::make_pair(0, 3000));
        // The held rows have a count of 0 but must be asked at least once. In the first row the
        // loop uses up both requests, so the status read after it is the third and finds the job
        // begun.
        for (int64_t request = 0; request < std::max<int64_t>(1, row.statusRequests); ++request)
            EXPECT_EQ(state(*link.com), ready) << request;
        if (row.stop)
        {
            ASSERT_EQ(link.com->abort_print(T), 0);
        }
        if (row.statusRequests == 0)
        {
            EXPECT_EQ(state(*link.com), ready) << "held for good";
            // start_selected tells whether a selection was waiting: true in the held row, false
            // once the stop has dropped it.
            EXPECT_EQ(link.printer.start_selected(), row.begins);
        }
        EXPECT_EQ(state(*link.com).first, row.begins ? "BUILDING_FROM_SD" : "READY");
        EXPECT_FALSE(link.printer.start_selected()) << "nothing waits any more";
    }
}

// Faults of the link, counted in upload bytes: a printer that stops reading keeps what it
// took and says it has stopped; one that closes the link ends the upload there.
TEST(Simulator, LinkCutAfterUploadBytes)
{
    ScopedEnv env;
    TempDir dir;
    const std::string path = dir.file("job.gx", std::string(20000, 'G'));
    const struct
    {
        comsim::Session::LinkCut cut;
        // The first number of the cut stops the reading and the second closes the link, each after
        // that many upload bytes; -1 turns it off.
        bool stalls;
    } cases[] = {{{5000, -1}, true}, {{-1, 5000}, false}};
    for (const auto& c : cases)
    {
        Connected link;
        link.front.set_cut(c.cut);
        link.reconnect(); // the cut holds for connections accepted from now on
        EXPECT_FALSE(link.front.stalled());
        // The short time-out of 300 ms bounds the wait for a printer that has stopped reading.
        EXPECT_NE(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", 300), 0) << c.stalls;
        // Either cut lets 5000 of the 20000 bytes through, which leaves 15000 missing.
        EXPECT_EQ(link.printer.upload_missing(), 15000) << c.stalls;
        // The stall may show a little after start_print returns, so it is waited for. In the other
        // case a limit of 0 checks once, without spending five seconds on something that must not
        // happen.
        EXPECT_EQ(eventually([&] { return link.front.stalled(); }, c.stalls ? 5000 : 0), c.stalls);
        // An incomplete upload does not become a file on the printer.
        EXPECT_EQ(link.printer.file("0:/user/job.gx"), std::nullopt);
    }
}

// The program that runs a simulated printer by hand names its options, as the README does,
// and refuses what it does not know.
TEST(Simulator, ByHandProgramListsItsOptions)
{
    // Runs the program through the shell and collects its output. 2>&1 adds what goes to the error
    // stream, and input from /dev/null keeps it from waiting for a keyboard. The output is read to
    // its end before pclose, which yields a wait status, not a plain exit code; a failed popen
    // gives -1.
    const auto run = [](const std::string& args, int& status) {
        std::string out;
        FILE* p = popen((std::string(COMSIM_PRINTER) + " " + args + " 2>&1 </dev/null").c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        status = p ? pclose(p) : -1;
        return out;
    };
    int status = 0;
    const std::string help = run("--help", status);
    EXPECT_EQ(status, 0);
    std::ifstream in(README_FILE);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A README that cannot be opened gives empty text, and the searches below then
    // fail.
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* options[] = {"--stop-reading-after", "--drop-after", "--drop-ack", "--slow-acks",
                             "--corrupt-ack", "--late-start", "--silent-polls-after", "--endless-status",
                             "--late-greeting", "--late-control", "--selection-answer", "--new-link-greeting"};
    for (const char* option : options)
    {
        EXPECT_NE(help.find(option), std::string::npos) << option;
        EXPECT_NE(readme.find(option), std::string::npos) << option;
    }
    // Covers an unknown option, missing values, a negative number, text where a number belongs,
    // and words that are not accepted.
    for (const char* bad : {"--no-such-option", "--drop-after", "--drop-after -3", "--drop-ack x", "kiv9",
                            "--selection-answer", "--new-link-greeting late"})
    {
        const std::string said = run(bad, status);
        // A program killed by a signal has no exit code, so WIFEXITED comes first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
        EXPECT_NE(said.find("usage:"), std::string::npos) << bad;
    }
}

TEST(Simulator, ControlWhileOccupied)
{
    ScopedEnv env;
    Connected link;
    // Writes the 10 bytes of the command directly and returns the answer line by line, because the
    // wording is what is checked. The loop takes at most three lines and ends early when a read
    // fails, so a short answer shows as a shorter list.
    auto control = [&] {
        int written = 0;
        EXPECT_EQ(link.com->com_write("~M601 S1\r\n", 10, written, T), 0);
        std::vector<std::string> lines;
        char line[128];
        int length = 0;
        for (int i = 0; i < 3 && link.com->com_readline(line, sizeof line, length, T) == 0; ++i)
            lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(control(), std::vector<std::string>({"CMD M601 Received.", "Control Success.", "ok"}));
    link.printer.set_occupied(true);
    // The answer still ends in "ok" when control is refused, so the line before it has to be read
    // to learn the outcome.
    EXPECT_EQ(control(), std::vector<std::string>({"CMD M601 Received.", "Control failed.", "ok"}));
}

TEST(Simulator, StateKeptAcrossConnections)
{
    ScopedEnv env;
    Connected link;
    ASSERT_EQ(link.com->set_machine_name("Kept", T), 0);
    // The name is asked for over later connections, so it must come from the printer and not from
    // the first link.
    link.reconnect();
    link.front.stop_listening();
    EXPECT_EQ(comsim::connect_loopback(link.front.port()), -1);
    link.front.listen_again();
    link.reconnect();
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    ASSERT_EQ(link.com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T), 0);
    EXPECT_EQ(name, "Kept");
    EXPECT_GE(link.front.connections(), 2);
}

TEST(Simulator, DiscoveryReply)
{
    comsim::Printer printer;
    printer.set_name("Lab printer");
    printer.set_occupied(true);
    comsim::DiscoveryFront first(printer, 8899);
    comsim::Printer other(comsim::Model::OskaruIII);
    // Takes the first front's port, so one query to the group reaches both printers.
    comsim::DiscoveryFront second(other, 8898, first.port());

    // The query goes out on the loopback interface only, and no further than this host.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{htonl(INADDR_LOOPBACK)};
    // A TTL of 0 keeps the query on this host, and the loop option lets receivers on the same host
    // get it.
    const unsigned char ttl = 0, loop = 1;
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo), 0);
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl), 0);
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop), 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr = lo;
    socklen_t len = sizeof own;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    // Port 0 in bind lets the system pick a free port; it has to be read back before the query can
    // carry it.
    getsockname(s, reinterpret_cast<sockaddr*>(&own), &len);
    unsigned char query[8] = {};
    // Bytes 0 to 3 carry the address and 4 to 5 the port for the answer, copied as they stand,
    // already in network order; the last two stay zero.
    memcpy(query, &own.sin_addr.s_addr, 4);
    memcpy(query + 4, &own.sin_port, 2);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(first.port());
    inet_pton(AF_INET, "225.0.0.9", &group.sin_addr);
    ASSERT_EQ(sendto(s, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&group), sizeof group), 8);

    // The answers may come in either order, so they are kept by sender address.
    std::map<std::string, std::vector<unsigned char>> replies;
    for (int i = 0; i < 2; ++i)
    {
        pollfd p{s, POLLIN, 0};
        // A missing answer fails the test after 3 s; recvfrom alone would block for good.
        ASSERT_EQ(poll(&p, 1, 3000), 1);
        // The buffer is larger than the 140 bytes expected, so a longer answer shows in the count
        // and is not cut to fit.
        unsigned char reply[200];
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        const ssize_t n = recvfrom(s, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        ASSERT_EQ(n, 140);
        char addr[16];
        inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
        replies[addr].assign(reply, reply + n);
    }
    close(s);
    // Checked before the lookups below, since operator[] would add an empty entry for a missing
    // sender and the fixed offsets would then read past its end.
    ASSERT_EQ(replies.count(first.address()), 1u);
    ASSERT_EQ(replies.count(second.address()), 1u);
    const auto& r = replies[first.address()];
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data()), "Lab printer");
    // The numbers are sent high byte first: 8899 is 0x22C3, so byte 132 holds 34 and byte 133
    // holds 195, and 34 * 256 + 195 = 8899.
    EXPECT_EQ(r[132] << 8 | r[133], 8899);
    EXPECT_EQ(r[136] << 8 | r[137], 0x7F06);
    // This field follows set_occupied: 1 for the printer marked occupied, 0 for the other one.
    EXPECT_EQ(r[138] << 8 | r[139], 1);
    const auto& o = replies[second.address()];
    EXPECT_EQ(o[132] << 8 | o[133], 8898);
    EXPECT_EQ(o[136] << 8 | o[137], 0x7F09);
    EXPECT_EQ(o[138] << 8 | o[139], 0);
}

TEST(Simulator, PseudoTerminalAnswers)
{
    ScopedEnv env;
    comsim::Printer printer;
    comsim::PtyFront pty(printer);
    // The test opens the terminal itself and puts a plain descriptor link on it, so a failure here
    // points to the simulated terminal and not to ComSerial.
    const int fd = openRawTerminal(pty.slave_path());
    ASSERT_GE(fd, 0);
    comsim::FdCom com(fd);
    EXPECT_EQ(com.homing(true, false, false, T), 0);
    // A single true flag yields G28 with that one axis. The line is read from the printer's side,
    // which shows that the command crossed the terminal unchanged.
    EXPECT_TRUE(printer.wait_for_line("~G28 X\r\n", 1000));
    int v[6];
    EXPECT_EQ(com.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T), 0);
}
