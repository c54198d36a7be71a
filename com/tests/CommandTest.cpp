// Command lines on the wire and the parsing of replies.
#include "ComTestSupport.h"
#include "WireTable.h"

#include <clocale>
#include <functional>

using namespace com;
using namespace comtest;

namespace
{
// Checks two sides of Com: the exact command lines it writes, and the codes and values it gets
// from replies. The wire tests drive a Connected link and compare what its printer received. The
// parsing tests mostly queue a canned reply on a SocketPair before the call, so no printer logic
// takes part. Small adapters flatten each getter's outputs into a vector of doubles, which lets
// one table cover unlike signatures. T is the time limit passed to nearly every call.
const int T = 2000;

// Runs all cases over one new link, so they share its connection and printer.
void check_wire(const std::vector<WireCase>& cases)
{
    ScopedEnv env;
    Connected link;
    check_wire(*link.com, link.printer, cases);
}
} // namespace

TEST(CommandWire, LinesAsSent)
{
    check_wire(wire_table());
}

TEST(CommandWire, NumbersKeepTheirPointUnderACommaLocale)
{
    // The comma locale has to be installed, since without it the test would prove nothing. A
    // failure here returns before the locale has changed.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "test locale missing";
    check_wire({
        {[](Com& c) { return c.jog(true, false, false, false, false, 1.5f, 0, 0, 0, 0, T); },
         {"~G1 X1.500\r\n"}},
    });
    // The reading direction: a parser that follows the locale would stop at the point and take
    // 10.5 as 10.
    SocketPair link;
    link.send("CMD M114 Received.\r\nX:10.5 Y:20.25 Z:5.125 A:0 B:0\r\nok\r\n");
    float x1, x2, y, z, a, b;
    EXPECT_EQ(link.com->get_current_position(x1, x2, y, z, a, b, T), COM_SUCCESS);
    // The locale belongs to the whole process, so it is put back before later tests run. The
    // checks above it don't return early, so this line is reached even when they fail.
    setlocale(LC_ALL, "C");
    EXPECT_FLOAT_EQ(x1, 10.5f);
    EXPECT_FLOAT_EQ(y, 20.25f);
    EXPECT_FLOAT_EQ(z, 5.125f);
}

TEST(CommandWire, UnsafeTextIsNotSent)
{
    ScopedEnv env;
    Connected link;
    // One character over the limit; LongestNameReadsBack shows that exactly max_name_len is
    // accepted.
    const std::string tooLong(Com::max_name_len + 1, 'n');
    // The printer reads ";" and "( )" as comments and "*" as the start of the line's checksum.
    const std::string readAsMore[] = {tooLong, "a\r\n~M26", "tab\tname", "del\x7f", "a;M104 S290", "part*2",
                                      "a(1)", "a)"};
    for (const std::string& name : readAsMore)
        EXPECT_EQ(link.com->set_machine_name(name, T), COM_INVALID_ARGS) << name;
    EXPECT_EQ(link.com->check_size(1, 1, 1, -1, T), COM_INVALID_ARGS);
    TempDir dir;
    // Unlike a machine name, a file name of exactly max_file_len characters is already refused.
    for (const std::string& name : {std::string(Com::max_file_len, 'f'), std::string("part*2.gx"),
                                    std::string("a(1).gx"), std::string("a;b.gx")})
        EXPECT_EQ(link.com->start_print(dir.file(name, "G28\n"), "0:/user/", nullptr, nullptr, "", T),
                  COM_INVALID_ARGS)
            << name;
    // A valid command marks the end of the refused ones.
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
    // The comparison is exact, so a line written by any refused call would show up beside this
    // one.
    EXPECT_EQ(link.take_lines(), std::vector<std::string>{"~G28 X\r\n"});
}

namespace
{
// A reply written before the call, the operation, and what it must give.
struct ReplyCase
{
    const char* reply;
    std::function<int(Com&, std::vector<double>&)> op;
    int rc;
    std::vector<double> out;
};

// Gives value and target for T0, T1 and B in turn. v starts unset, so the rows expecting zeros
// with a failure rely on get_temp writing its outputs even then.
int temp(Com& c, std::vector<double>& out)
{
    int v[6];
    const int rc = c.get_temp(v[0], v[1], v[2], v[3], v[4], v[5], T);
    out.assign(v, v + 6);
    return rc;
}

int position(Com& c, std::vector<double>& out)
{
    float v[6];
    const int rc = c.get_current_position(v[0], v[1], v[2], v[3], v[4], v[5], T);
    out.assign(v, v + 6);
    return rc;
}

// The state text becomes an eighth number, 1 only on an exact match, so the row with blanks after
// BUILDING_FROM_SD also proves they are trimmed.
int status(Com& c, std::vector<double>& out)
{
    int v[7];
    std::string state, mode;
    const int rc = c.get_machine_status(v[0], v[1], v[2], state, mode, v[3], v[4], v[5], v[6], T);
    out.assign(v, v + 7);
    out.push_back(state == "BUILDING_FROM_SD" ? 1 : 0);
    return rc;
}

int progress(Com& c, std::vector<double>& out)
{
    // A value no reply row contains: finding -5 afterwards shows that a failed call left both
    // outputs alone, even for "byte 12", where the first number was readable.
    int done = -5, total = -5;
    const int rc = c.get_print_progress(done, total, T);
    out = {double(done), double(total)};
    return rc;
}

int distance(Com& c, std::vector<double>& out)
{
    float x, y;
    const int rc = c.get_machine_extrdist(x, y, T);
    out = {x, y};
    return rc;
}

int projector(Com& c, std::vector<double>& out)
{
    int s;
    const int rc = c.get_projector_status(s, T);
    out = {double(s)};
    return rc;
}

int info(Com& c, std::vector<double>& out)
{
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    const int rc = c.get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T);
    // Text is checked by length: "abc   " counts 3 because the name is trimmed, while "00:11  "
    // counts 7 because the address keeps its two blanks.
    out = {x, y, z, double(tools), double(name.size()), double(mac.size())};
    return rc;
}
} // namespace

TEST(CommandReplies, Parsing)
{
    // Failure doesn't always mean cleared values: with "0k" for "ok" the temperatures are already
    // parsed and stay, but a wrong echo or a missing B gives zeros. Machine info is lenient:
    // without Y it keeps X at 280, leaves the rest zero and still returns 0.
    const std::vector<ReplyCase> cases = {
        {"CMD M105 Received.\r\nT0:25 /0 B:24 /0\r\nok\r\n", temp, 0, {25, 0, 0, 0, 24, 0}},
        {"CMD M105 Received.\r\nT0:200/210 T1:25/0 B:60/60\r\nok\r\n", temp, 0,
         {200, 210, 25, 0, 60, 60}},
        {"CMD M105 Received.\r\nT0:200/210 B:60/60\r\nok\r\n", temp, 0, {200, 210, 0, 0, 60, 60}},
        {"CMD M105 Received.\r\nT0:ab/cd B:ef/gh\r\nok\r\n", temp, 0, {0, 0, 0, 0, 0, 0}},
        {"CMD M105 Received.\r\nT0:200/210\r\nok\r\n", temp, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M105 Received.\r\nB:60/60\r\nok\r\n", temp, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M105 Received.\r\nT0:200 B:60\r\nok\r\n", temp, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M105 Received.\r\nT0:200/210 B:60/60\r\n0k\r\n", temp, 13, {200, 210, 0, 0, 60, 60}},
        {"CMD M104 Received.\r\nT0:200/210 B:60/60\r\nok\r\n", temp, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M114 Received.\r\nX:10 Y:20 Z:5 A:0 B:0\r\nok\r\n", position, 0, {10, 0, 20, 5, 0, 0}},
        {"CMD M114 Received.\r\nX1:10 X2:30 Y:20 Z:5 A:1\r\nok\r\n", position, 0,
         {10, 30, 20, 5, 1, 0}},
        {"CMD M114 Received.\r\nX:1 Y:2 Z:3 A:4 B:5\r\nok\r\n", position, 0, {1, 0, 2, 3, 4, 5}},
        {"CMD M114 Received.\r\nY:20 Z:5 A:0\r\nok\r\n", position, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M114 Received.\r\nX:Y:20 Z:5 A:0\r\nok\r\n", position, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M114 Received.\r\nX:1 Y:20 Z:5 A:\r\nok\r\n", position, 13, {0, 0, 0, 0, 0, 0}},
        {"CMD M119 Received.\r\nEndstop: X-max:1 Y-min: 0 Z-min:1\r\nMachineStatus: "
         "BUILDING_FROM_SD  \r\nMoveMode: MOVING\r\nStatus: S:1 L:0 J:0 F:0\r\nok\r\n",
         status, 0, {1, 0, 1, 1, 0, 0, 0, 1}},
        {"CMD M119 Received.\r\nEndstop: nothing\r\nStatus: S:0 L:2 J:3 F:4\r\nok\r\n", status, 0,
         {-1, -1, -1, 0, 2, 3, 4, 0}},
        {"CMD M119 Received.\r\nStatus: busy\r\nok\r\n", status, 1, {-1, -1, -1, -1, -1, -1, -1, 0}},
        {"CMD M27 Received.\r\nSD printing byte 1234/56789\r\nok\r\n", progress, 0, {1234, 56789}},
        {"CMD M27 Received.\r\nSD printing 1234/56789\r\nok\r\n", progress, 13, {-5, -5}},
        {"CMD M27 Received.\r\nSD printing byte 12\r\nok\r\n", progress, 13, {-5, -5}},
        {"CMD M650 Received.\r\nX:35.5 Y:-1\r\nok\r\n", distance, 0, {35.5, -1}},
        {"CMD M650 Received.\r\nX:35.5 Y:\r\nok\r\n", distance, 13, {0, 0}},
        {"CMD M903 Received.\r\nProjector Status: 3\r\nok\r\n", projector, 0, {3}},
        {"CMD M903 Received.\r\nProjector off\r\nok\r\n", projector, 13, {-1}},
        {"CMD M115 Received.\r\nMachine Type: Hallwin KIV II\r\nMachine Name: abc   \r\n"
         "X: 280 Y: 250 Z: 300\r\nTool Count: 2\r\nMac Address: 00:11  \r\nok\r\n",
         info, 0, {280, 250, 300, 2, 3, 7}},
        {"CMD M115 Received.\r\nX: 280 Z: 300\r\nnonsense\r\nok\r\n", info, 0, {280, 0, 0, 0, 0, 0}},
        {"CMD M115 Received.\r\nX: Y: 250 Z: 300\r\nok\r\n", info, 0, {0, 0, 0, 0, 0, 0}},
    };
    ScopedEnv env(20);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // A new pair for each row keeps unread bytes of a failed reply out of the next one.
        SocketPair link;
        link.send(cases[i].reply);
        std::vector<double> out;
        EXPECT_EQ(cases[i].op(*link.com, out), cases[i].rc) << "row " << i;
        // Exact comparison works because the fractions used, such as 35.5, are exact in binary.
        EXPECT_EQ(out, cases[i].out) << "row " << i;
    }
}

TEST(CommandReplies, MachineInfoOfBothModels)
{
    ScopedEnv env;
    for (const comsim::Model model : {comsim::Model::KivII, comsim::Model::OskaruIII})
    {
        Connected link(model);
        std::string type, name, fw, sn, mac;
        float x, y, z;
        int tools;
        ASSERT_EQ(link.com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T), 0);
        EXPECT_EQ(type, link.printer.type_name());
        EXPECT_EQ(name, link.printer.name());
        EXPECT_EQ(sn, link.printer.serial());
        EXPECT_FALSE(fw.empty());
        EXPECT_FALSE(mac.empty());
        EXPECT_EQ(tools, 1);
        if (model == comsim::Model::KivII)
            EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({280, 250, 300}));
        else
            EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({150, 150, 150}));
    }
}

TEST(CommandReplies, LongestNameReadsBack)
{
    ScopedEnv env;
    Connected link;
    const std::string longest(Com::max_name_len, 'N');
    ASSERT_EQ(link.com->set_machine_name(longest, T), COM_SUCCESS);
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    ASSERT_EQ(link.com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, T), 0);
    EXPECT_EQ(name, longest);
}

// Lines keep coming but "ok" never does, so each single read succeeds quickly and only a limit
// over the whole call can end it.
TEST(CommandReplies, ReplyAfterTheCallTimeOut)
{
    ScopedEnv env(20);
    SocketPair link;
    link.send("CMD M115 Received.\r\n");
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        while (!stop)
        {
            link.send("Data: more\r\n");
            // The pause allows about 40 lines in 200 ms. A much faster stream could end in
            // COM_OVERFLOW instead, as a flood does in the fault tests.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string type, name, fw, sn, mac;
    float x, y, z;
    int tools;
    // Must not be an ASSERT: returning here would destroy a thread not yet joined, which
    // terminates the program.
    EXPECT_EQ(link.com->get_machine_info(type, name, fw, sn, x, y, z, tools, mac, 200), COM_TIMEOUT);
    stop = true;
    printer.join();
}
