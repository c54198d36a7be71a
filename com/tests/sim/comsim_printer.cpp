// One simulated printer on loopback, for trying the program by hand:
//   comsim_printer [options] [kiv2|oskaru3] [tcp port]
// prints the TCP and discovery ports and the pseudo-terminal, and runs until stdin closes. A
// word typed on stdin changes the printer on its own meanwhile, as its panel would (--help).
// Discovery listens at the printers' own port 19000, so the program finds it with
//   STRATIVO_DISCOVERY=127.0.0.1:19000
// The options make it misbehave the ways the tests make it; --help lists them.
#include "DiscoveryFront.h"
#include "PtyFront.h"
#include "TcpFront.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// What the command line asks for; main hands it to the printer and the TCP service once parsing
// has succeeded, so a bad argument starts nothing.
struct Options
{
    std::string kind = "kiv2";
    int port = 0;
    comsim::Session::LinkCut cut;
    // Fault options append here, so one given twice arms two faults, as --drop-ack 3 --drop-ack 5
    // does.
    std::vector<comsim::Fault> faults;
    // Below 0 no silencer thread is started; 0 silences the polls from the start.
    int silentPollsAfter = -1;
    std::string selectionAnswer = comsim::Printer::kSelectionAnswer;
    // Shared by --late-greeting and --new-link-greeting: the last one given decides the kind.
    comsim::Printer::Greeting greeting = comsim::Printer::Greeting::Plain;
    int greetingMs = 0;
    int controlMs = 0;
    int panelPrintAtOpens = 0;
    bool tellsFile = false;
};

// One row per option taking a number: its name, what it does, and how it is applied.
struct NumberOption
{
    const char* name;
    const char* argument;
    const char* help;
    // Gets a number already checked to be 0 or more; a plain function pointer is enough because
    // the lambdas capture nothing.
    void (*apply)(Options&, long long);
};

const NumberOption kNumberOptions[] = {
    {"--stop-reading-after", "BYTES", "stop reading the link once an upload has sent BYTES bytes",
     [](Options& o, long long n) { o.cut.stopReadingAfter = n; }},
    {"--drop-after", "BYTES", "close the link once an upload has sent BYTES bytes",
     [](Options& o, long long n) { o.cut.closeAfter = n; }},
    {"--drop-ack", "BLOCK", "store upload block BLOCK but never acknowledge it",
     [](Options& o, long long n) { o.faults.push_back({comsim::FaultKind::AckDrop, "", int(n)}); }},
    {"--slow-acks", "MS", "acknowledge each upload block MS milliseconds after taking it, reading nothing meanwhile",
     [](Options& o, long long n) {
         // No block is singled out (-1, where --drop-ack gives one), and 1 << 30 uses keep the
         // fault armed for as good as the whole run.
         comsim::Fault slow{comsim::FaultKind::AckDelay, "", -1, 1 << 30};
         slow.ms = int(n);
         o.faults.push_back(slow);
     }},
    {"--corrupt-ack", "BLOCK", "garble the acknowledgement of upload block BLOCK",
     [](Options& o, long long n) { o.faults.push_back({comsim::FaultKind::AckCorrupt, "", int(n)}); }},
    {"--late-start", "COUNT", "stay READY for COUNT status requests after a print is selected (0: for good)",
     [](Options& o, long long n) {
         // Tied to M23, the command that selects the file; the number goes into lines, with 0
         // standing for a start that never comes.
         comsim::Fault late{comsim::FaultKind::LateStart, "M23", -1, 1 << 30};
         late.lines = n;
         o.faults.push_back(late);
     }},
    {"--late-selection", "MS", "answer the selection of a print MS milliseconds late; the print starts at once",
     [](Options& o, long long n) {
         comsim::Fault late{comsim::FaultKind::Delay, "M23", -1, 1 << 30};
         late.ms = int(n);
         o.faults.push_back(late);
     }},
    {"--silent-polls-after", "COUNT", "stop answering the status polls after COUNT of them",
     [](Options& o, long long n) { o.silentPollsAfter = int(n); }},
    {"--endless-status", "COUNT", "answer COUNT status requests with endless MachineStatus lines",
     [](Options& o, long long n) {
         if (n > 0)
             o.faults.push_back({comsim::FaultKind::StatusFlood, "M119", -1, int(n)});
     }},
    {"--late-greeting", "MS", "answer the identity on every connection after the first MS milliseconds late",
     [](Options& o, long long n) {
         o.greeting = comsim::Printer::Greeting::Late;
         o.greetingMs = int(n);
     }},
    {"--late-control", "MS", "answer the control request on every connection after the first MS milliseconds late",
     [](Options& o, long long n) { o.controlMs = int(n); }},
    {"--panel-print-at-open", "COUNT",
     "as each of the next COUNT upload opens arrives, start printing the file of that name at the panel first",
     [](Options& o, long long n) { o.panelPrintAtOpens = int(n); }},
    {"--status-names-file", "0|1", "1: the status reply names the file printed, paused or selected (CurrentFile)",
     [](Options& o, long long n) { o.tellsFile = n != 0; }},
};

// One row per option taking a word or a text.
struct TextOption
{
    const char* name;
    const char* argument;
    const char* help;
    // False for a text the option does not take.
    bool (*apply)(Options&, const std::string&);
};

const TextOption kTextOptions[] = {
    {"--selection-answer", "TEXT",
     "answer a selection with TEXT, {name} and {size} standing for the file's name and bytes",
     [](Options& o, const std::string& text) {
         o.selectionAnswer = text;
         return true;
     }},
    {"--new-link-greeting", "garbled|no-ok", "garble the identity's ok on every connection after the first, or leave it out",
     [](Options& o, const std::string& text) {
         // A word not in the list leaves the options unchanged, and parse_text reports what is
         // accepted.
         if (text != "garbled" && text != "no-ok")
             return false;
         o.greeting = text == "garbled" ? comsim::Printer::Greeting::Garbled : comsim::Printer::Greeting::WithoutOk;
         return true;
     }},
};

// Words read from stdin while the printer runs: what it then does on its own.
struct StdinWord
{
    const char* word;
    const char* help;
    void (*apply)(comsim::Printer&);
};

// The word must match the whole input line; usage prints the rows in this order.
const StdinWord kStdinWords[] = {
    {"onboard", "run a job of its own (BUILDING_ONBOARD)",
     [](comsim::Printer& p) { p.change(comsim::Change::PrintOnboard, ""); }},
    {"error", "report an error", [](comsim::Printer& p) { p.change(comsim::Change::Error, ""); }},
    {"select", "hold 0:/user/panel.gx selected, not started",
     [](comsim::Printer& p) { p.change(comsim::Change::Select, "0:/user/panel.gx"); }},
    {"home", "home at its own panel (READY, HOMING) until ready",
     [](comsim::Printer& p) { p.change(comsim::Change::PanelHoming, ""); }},
    {"move", "move at its own panel (READY, MOVING) until ready",
     [](comsim::Printer& p) { p.change(comsim::Change::PanelMoving, ""); }},
    {"garbled", "answer the status request with a garbled machine status",
     [](comsim::Printer& p) { p.set_state("RE?DY", "READY"); }},
    {"unstated", "answer the status request without its machine status line",
     [](comsim::Printer& p) { p.set_state("", "READY"); }},
    {"ready", "read ready again: no job, selection or error shown",
     [](comsim::Printer& p) {
         p.set_progress(0, 0);
         p.set_state("READY", "READY");
     }},
};

// Built from the same tables that parse the arguments, so a new row shows up here by itself; main
// sends it to stdout when asked for and to stderr after an error.
void usage(std::FILE* to)
{
    std::fprintf(to, "usage: comsim_printer [options] [kiv2|oskaru3] [tcp port]\noptions:\n");
    for (const NumberOption& o : kNumberOptions)
        std::fprintf(to, "  %-26s  %s\n", (std::string(o.name) + " " + o.argument).c_str(), o.help);
    for (const TextOption& o : kTextOptions)
        std::fprintf(to, "  %-26s  %s\n", (std::string(o.name) + " " + o.argument).c_str(), o.help);
    std::fprintf(to, "  %-26s  %s\n", "--help", "show this text");
    std::fprintf(to, "words on stdin:\n");
    for (const StdinWord& w : kStdinWords)
        std::fprintf(to, "  %-26s  %s\n", w.word, w.help);
}

// The whole text must be a decimal number of 0 or more: "12x" stops at x and "-1" is negative, so
// both give nullopt.
std::optional<long long> number(const char* text)
{
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    // An empty text leaves end at its closing zero and n at 0, so it has to be tested for on its
    // own.
    if (!*text || *end || n < 0)
        return std::nullopt;
    return n;
}

// 1 where argv[i] is a text option taken with its text, -1 (after saying why) where it is one
// that cannot take what follows, 0 where it is none.
int parse_text(int argc, char** argv, int i, Options& options)
{
    for (const TextOption& o : kTextOptions)
    {
        if (std::string(argv[i]) != o.name)
            continue;
        // The text is taken as it stands, even when it starts with --; a missing one and a refused
        // one end in the same message.
        if (i + 1 < argc && o.apply(options, argv[i + 1]))
            return 1;
        std::fprintf(stderr, "%s takes %s\n", o.name, o.argument);
        return -1;
    }
    return 0;
}

// False, after saying why, for arguments it cannot take.
bool parse(int argc, char** argv, Options& options)
{
    // Words without a leading -- are gathered wherever they stand and judged after the loop, so
    // options may come before or after them.
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0)
        {
            positional.push_back(arg);
            continue;
        }
        // Text options are tried first; -1 has already been reported, and 1 means the next
        // argument is used up and must be skipped.
        if (const int taken = parse_text(argc, argv, i, options))
        {
            if (taken < 0)
                return false;
            ++i;
            continue;
        }
        const NumberOption* found = nullptr;
        for (const NumberOption& o : kNumberOptions)
            if (arg == o.name)
                found = &o;
        // Empty for an unknown name, for an option at the end of the line and for a bad number;
        // found then tells which message fits.
        const std::optional<long long> n = found && i + 1 < argc ? number(argv[i + 1]) : std::nullopt;
        if (!n)
        {
            std::fprintf(stderr, found ? "%s takes a number of 0 or more\n" : "unknown option %s\n", arg.c_str());
            return false;
        }
        found->apply(options, *n);
        ++i;
    }
    // The kind has to come before a port: "5000" alone is refused, while "kiv2 5000" passes.
    if (positional.size() > 2 || (!positional.empty() && positional[0] != "kiv2" && positional[0] != "oskaru3"))
    {
        std::fprintf(stderr, "expected [kiv2|oskaru3] [tcp port]\n");
        return false;
    }
    if (!positional.empty())
        options.kind = positional[0];
    if (positional.size() == 2)
    {
        const std::optional<long long> port = number(positional[1].c_str());
        // 65535 is the highest TCP port; the later cast to uint16_t would wrap a larger one, 65536
        // to 0.
        if (!port || *port > 65535)
        {
            std::fprintf(stderr, "bad port %s\n", positional[1].c_str());
            return false;
        }
        options.port = int(*port);
    }
    return true;
}

// Once the printer has answered `count` status polls, it answers none of them any more.
void silencePollsAfter(comsim::Printer& printer, int count, const std::atomic<bool>& stop)
{
    // Counts afresh through all lines received; just the exact status request counts, not M105 or
    // M27.
    const auto polls = [&printer] {
        int n = 0;
        for (const std::string& line : printer.received())
            n += line == "~M119\r\n";
        return n;
    };
    // Looks every 100 ms, so a few polls beyond the count may still be answered; stop lets main
    // join the thread when the count is never reached.
    while (!stop && polls() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // All three poll commands fall silent together, though M119 alone was counted.
    for (const char* code : {"M119", "M105", "M27"})
        printer.arm({comsim::FaultKind::Silence, code, -1, 1 << 30});
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Searched before parsing, so --help works beside arguments that parse would refuse.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help")
        {
            usage(stdout);
            return 0;
        }
    if (!parse(argc, argv, options))
    {
        usage(stderr);
        return 2;
    }
    // Declared before the fronts that work on it, so it is destroyed after them.
    comsim::Printer printer(options.kind == "oskaru3" ? comsim::Model::OskaruIII : comsim::Model::KivII);
    // Set up before any front exists, so the first connection already meets the faults and answers
    // chosen.
    for (const comsim::Fault& f : options.faults)
        printer.arm(f);
    printer.set_selection_answer(options.selectionAnswer);
    printer.set_new_link_greeting(options.greeting, options.greetingMs);
    printer.set_new_link_control_ms(options.controlMs);
    printer.print_at_opens(options.panelPrintAtOpens);
    printer.set_tells_file(options.tellsFile);
    printer.set_timed_moves(true);
    printer.set_note_sink([](const std::string& note) { std::fprintf(stderr, "%s\n", note.c_str()); });
    // Its port is known once the constructor returns, also when 0 was asked for, and the discovery
    // answers need it.
    comsim::TcpFront tcp(printer, static_cast<uint16_t>(options.port));
    tcp.set_cut(options.cut);
    // Answering from the address the printer listens on, so that the program connects to
    // the address its scan found.
    comsim::DiscoveryFront discovery(printer, tcp.port(), 19000, "127.0.0.1");
    comsim::PtyFront pty(printer);
    std::atomic<bool> stop{false};
    std::thread silencer;
    if (options.silentPollsAfter >= 0)
        silencer = std::thread(silencePollsAfter, std::ref(printer), options.silentPollsAfter, std::cref(stop));
    std::printf("%s \"%s\"\ntcp 127.0.0.1:%u\ndiscovery 225.0.0.9:%u (answers from %s)\n"
                "serial %s\nclose stdin to stop\n",
                printer.type_name().c_str(), printer.name().c_str(), tcp.port(),
                discovery.port(), discovery.address().c_str(), pty.slave_path().c_str());
    // Into a pipe stdout is buffered in full; without the flush a program that started this one
    // would wait for the ports.
    std::fflush(stdout);
    std::string line;
    // Keeps the process alive until stdin ends; a line matching no word is ignored.
    while (std::getline(std::cin, line))
    {
        for (const StdinWord& w : kStdinWords)
            if (line == w.word)
                w.apply(printer);
    }
    // Set before the join, or the silencer could wait for polls that never come; a thread still
    // joinable at its destruction would end the program with std::terminate.
    stop = true;
    if (silencer.joinable())
        silencer.join();
    return 0;
}
