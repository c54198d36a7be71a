#pragma once

#include "Fault.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace comsim
{
// CRC-32 as the printer checks upload blocks (reflected, polynomial 0xEDB88320).
uint32_t crc32(const unsigned char* data, std::size_t length);

enum class Model
{
    KivII,      // id 6, one or two tools, 280 x 250 x 300
    OskaruIII,  // id 9, 150 x 150 x 150
};

// A reply as the front end is to write it: the bytes, and how they travel.
struct Reply
{
    std::string bytes;
    // Silence, Delay, Split, CloseMidReply, Reset, EndlessData, StatusFlood
    std::optional<Fault> transport;
    std::string flood;  // the line a StatusFlood repeats after the CMD line
};

// What an upload block gets back.
struct BlockReply
{
    std::string ack;   // empty: nothing sent
    int delayMs = 0;   // the printer is busy this long before the acknowledgement
    bool held = false; // ... or until the test releases it
    bool reset = false; // the link is reset instead
    bool stopReading = false; // nothing sent, and nothing more read on this connection
    bool resetAfter = false;  // the acknowledgement, then the link reset
};

// What the printer was when a line or an upload block reached it: the facts a test checks
// against, whatever the program says of them.
struct Arrival
{
    std::string line;      // the command line without its line end; empty for a block
    int64_t block = -1;    // the block's index; -1 for a line
    std::string status, moveMode;
    std::string job;       // the file printing, or paused (empty: none, or an onboard print)
    std::string selected;  // the file selected and not started
    std::string serial, mac;
    std::string openUpload; // the name of the upload left open, if one is
    // For "~M28" and "~M23": what the printer held under the line's name (nullopt: nothing).
    std::optional<std::string> nameHeld;
    // The printer changed on its own as this arrived, before it took it: a window no reading
    // before the line could shut.
    bool changed = false;
    // Whether the printer was idle: ready, no print selected, nothing running or paused.
    bool idle() const
    {
        return status == "READY" && moveMode == "READY" && selected.empty() && job.empty();
    }
    std::string code() const;
    std::string name() const;  // the file a "~M28" or "~M23" names
};

// What the printer does on its own as a line or block arrives, before it takes it.
enum class Change
{
    None,
    PrintFromStorage,  // a print of `name` from its storage, started at its panel
    PrintOnboard,      // a print of its own (no file of ours)
    Error,             // it reports an error
    Pause,             // a print of `name` paused at its panel
    Select,            // `name` selected at its panel, not started
    StoreAgain,        // `name` stored again, with other bytes
    PanelHoming,       // homing at its panel (READY, HOMING) until set ready again
    PanelMoving,       // moving at its panel (READY, MOVING) until set ready again
};

// A schedule's word on one arrival: a fault for exactly this line or block, what the printer
// does meanwhile, and what runs (outside the printer's lock) before the reply goes out.
struct Effect
{
    std::optional<Fault> fault;
    Change change = Change::None;
    std::string name;
    std::string bytes;               // StoreAgain: what is stored
    std::function<void()> beforeReply;
};

// The model behind every front end: one printer with its identity, temperatures, motion,
// print job and file storage, answering the line protocol. Thread-safe; time-driven state
// (heating, homing, printing) advances whenever it is looked at.
class Printer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Printer(Model model = Model::KivII);

    Model model() const { return m_model; }
    int machine_id() const;
    uint16_t product_id() const;
    std::string type_name() const;
    // Another machine type in the identity reply; set before a front serves the printer.
    void set_type_name(const std::string& type) { m_type = type; }

    void set_name(const std::string& name);
    std::string name() const;
    void set_firmware(const std::string& v);
    void set_serial(const std::string& v);
    std::string serial() const;
    void set_mac(const std::string& v);
    void set_tools(int count);
    void set_occupied(bool occupied);
    // Whether the filament sensor reports filament (it does at the start).
    void set_filament(bool loaded);
    // The line a selection ("~M23") of a stored file is answered with, before "File selected":
    // "{name}" stands for the name selected, "{size}" for the bytes it holds. The default is
    // kSelectionAnswer; firmwares write the size in other shapes.
    static constexpr const char* kSelectionAnswer = "File opened: {name} Size: {size}";
    void set_selection_answer(const std::string& shape);
    // How the identity ("~M115") is answered on every link after the first the printer served:
    // a printer slow to greet a new connection, or that greets it garbled.
    enum class Greeting
    {
        Plain,
        Late,       // `ms` late
        Garbled,    // its "ok" garbled
        WithoutOk,  // no "ok" at its end
    };
    void set_new_link_greeting(Greeting greeting, int ms = 0);
    // The control request ("~M601") answered `ms` late on every link after the first the
    // printer served (0: at once).
    void set_new_link_control_ms(int ms);
    // Each front's connection counts itself here: 0 for the first one the printer serves, the
    // network's and the serial line's each counted apart (the serial front opens its session as
    // it starts, before anyone connects).
    int open_link(bool socket = true);
    // Whether the status reply names the print file printed, paused or selected
    // ("CurrentFile: <name>"); it does not at the start.
    void set_tells_file(bool tells);
    // As each of the next `count` upload opens arrives (one that announces bytes), the printer
    // starts printing the file of that name at its panel (the one it holds, or one of its own),
    // before it takes the open.
    void print_at_opens(int count);
    bool occupied() const;

    // Heating rate in degrees per second; targets approached linearly.
    void set_heat_rate(double degreesPerSecond);
    void set_temperatures(double t0, double t1, double bed);
    struct Temps
    {
        double t0, t0Target, t1, t1Target, bed, bedTarget;
    };
    Temps temperatures();

    void set_homing_ms(int ms);
    // Whether a host's move ("~G1") takes the time its distance and feed rate need, reading
    // MOVING meanwhile, until it ends or a stop ("~M112") ends it; off at the start: it moves
    // at once.
    void set_timed_moves(bool on);
    // What the printer did that no reply tells: a stop ("~M112") that found a job of its own
    // (a print, its panel's homing or moving, an on-board job, an error) and no homing or move
    // of the host's, which a stop ends.
    std::vector<std::string> notes() const;
    // Also called with each note as it is made, under the printer's lock.
    void set_note_sink(std::function<void(const std::string&)> sink);
    // A stop ("~M26") that ends a print leaves the printer homing (and cooling) for this many
    // state requests ("~M119") before it shows READY again; 0: at once.
    void set_stop_busy_polls(int polls);
    void set_preheat_ms(int ms);
    void set_print_rate(int64_t bytesPerSecond);
    // An empty `machineStatus` leaves the status reply without its MachineStatus line.
    void set_state(const std::string& machineStatus, const std::string& moveMode);
    void set_progress(int64_t done, int64_t total);
    std::string machine_status();
    std::string move_mode();
    // Whether a homing or move of the host's is under way, whatever the printer reports.
    bool host_moving();
    std::pair<int64_t, int64_t> progress();
    // The running print reaches its end now, as if its last byte had just been printed.
    void finish_print();
    // A print file selected under a LateStart fault begins printing now; false when none
    // waits (none was selected, or a stop dropped it).
    bool start_selected();
    struct Position
    {
        double x, y, z, e;
    };
    Position position();
    bool relative() const;
    std::pair<double, double> extruder_distance() const;

    // Storage.
    void set_capacity(int64_t bytes);
    std::optional<std::string> file(const std::string& name) const;
    std::size_t file_count() const;
    // A file the printer holds already, as one sent earlier, or stored at the printer's side
    // since: an upload left open under that name ends.
    void store_file(const std::string& name, const std::string& bytes);

    // Faults.
    void arm(const Fault& fault);
    void disarm_all();
    // A Hold fault: the session holding a reply waits in `hold` until the test, having seen
    // it held, releases it (or the front end stops).
    void hold(const std::atomic<bool>& stop, const std::function<bool()>& giveUp = {});
    bool wait_held(int ms) const;
    void release_hold();

    // Every received command line, byte for byte (line end included).
    std::vector<std::string> received() const;
    void clear_received();
    // Waits until a received line satisfies `match`, at most `ms`.
    bool wait_for(const std::function<bool(const std::string&)>& match, int ms) const;
    bool wait_for_line(const std::string& line, int ms) const;

    // The line protocol: one received line (with its line end) to the reply.
    // `link`: which connection it came on (see open_link).
    Reply handle_line(const std::string& line, int link = 0);

    // What a file the printer makes itself holds: one printed ('p') or selected ('s') at its panel.
    static std::string panel_file(char kind) { return std::string(4096, kind); }
    // Every line and block that arrived, with the state it found (see Arrival).
    std::vector<Arrival> arrivals() const;
    // Called under the printer's lock for each arrival, before it is taken.
    using Hook = std::function<Effect(const Arrival&)>;
    void set_hook(Hook hook);
    // The part of an effect that runs outside the lock, once per arrival that had one.
    std::function<void()> take_before_reply();
    // The printer changes on its own now, between two arrivals (as `Effect` describes).
    void change(Change change, const std::string& name, const std::string& bytes = {});
    // A held reply ends when this says so, also (a new connection waits, say).
    bool release_if_held();

    // Upload data phase, shared by every front end.
    bool upload_open() const;
    // The name of the upload left open, and what it has taken; an empty name when none is.
    std::pair<std::string, std::string> open_upload() const;
    int64_t upload_missing() const;            // raw bytes still expected
    void upload_raw(const char* data, std::size_t n);
    BlockReply upload_block(const unsigned char* block, std::size_t n);  // one 4112-byte block
    void set_record_blocks(bool on);
    std::vector<std::string> blocks() const;   // raw blocks of that upload, when recorded
    // Blocks taken by the last upload that announced any bytes; one of none (which empties
    // a file) leaves the count of the one before.
    int64_t blocks_stored() const;
    // Every upload that announced bytes and every block stored, in order: -1 for an open, the
    // block's index for a block.
    std::vector<int64_t> storage_log() const;

private:
    struct Tool
    {
        double temp = 25, target = 0;
    };
    void advance();
    // Takes one of the first armed fault that `matches`, dropping it once its count is spent.
    std::optional<Fault> take_first(const std::function<bool(const Fault&)>& matches);
    std::optional<Fault> take_fault(const std::string& code, int block, bool blockFault);
    std::optional<Fault> take_late_start(const std::string& code);
    std::optional<Fault> new_link_greeting(const std::string& code, int link) const;
    std::string selection_answer(const std::string& name, std::size_t size) const;
    std::string reply_for(const std::string& code, const std::string& args, const Fault* f);
    std::string data_lines(const std::string& code, const std::string& args, bool& handled);
    void move(const std::string& args, bool declare);
    void stop_move();
    std::string shown_mode() const;
    void start_host_motion(const char* mode, int64_t ms);
    void start_job(const std::string& name);
    void select_late(const std::string& name, int64_t statusRequests);
    void count_status_request();
    void stop_selection();
    void record(const std::string& line);
    Arrival arrival_now(const std::string& line, int64_t block) const;
    std::optional<Fault> consult_hook(const std::string& line, int64_t block);
    bool print_if_open(const Arrival& a);
    void apply(const Effect& e);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Model m_model;
    std::string m_name, m_firmware, m_serial, m_mac;
    std::string m_type;
    int m_tools = 1;
    bool m_occupied = false;
    bool m_filament = true;
    std::string m_selectionAnswer = kSelectionAnswer;
    Greeting m_greeting = Greeting::Plain;
    int m_greetingMs = 0;
    int m_links = 0;
    int m_serialLinks = 0;
    int m_controlMs = 0;
    bool m_tellsFile = false;
    int m_printAtOpens = 0;
    double m_heatRate = 50;
    Tool m_tool[2];
    Tool m_bed;
    Clock::time_point m_last;
    std::string m_status = "READY", m_moveMode = "READY";
    int m_homingMs = 200, m_preheatMs = 500;
    bool m_timedMoves = false;
    // A host's homing or move under way until m_hostEnd (m_hostMode while the printer does
    // nothing of its own).
    bool m_hostMove = false;
    std::string m_hostMode;
    Clock::time_point m_hostEnd;
    std::vector<std::string> m_notes;
    std::function<void(const std::string&)> m_noteSink;
    int m_stopBusyPolls = 0;
    int m_busyPolls = 0;  // state requests the stop's homing still lasts
    int64_t m_printRate = 100000;
    Clock::time_point m_phaseEnd;
    int64_t m_done = 0, m_total = 0;
    double m_progressCarry = 0;
    double m_pos[4] = {0, 0, 0, 0};
    bool m_relative = false;
    double m_extrX = 0, m_extrY = 0;
    std::string m_job;
    // A selected print that waits to begin (LateStart); -1 requests: until started by hand.
    std::optional<std::string> m_selected;
    int64_t m_selectedWaits = -1;
    std::map<std::string, std::string> m_files;
    int64_t m_capacity = int64_t(1) << 34;
    bool m_uploadOpen = false;
    std::string m_uploadName;
    int64_t m_uploadSize = 0;
    std::string m_uploadData;
    uint32_t m_nextBlock = 0;
    int64_t m_blocksStored = 0;
    bool m_recordBlocks = false;
    std::vector<std::string> m_blocks;
    std::vector<int64_t> m_storageLog;
    std::vector<Fault> m_faults;
    bool m_held = false;
    bool m_released = false;
    std::vector<std::string> m_received;
    std::vector<Arrival> m_arrivals;
    Hook m_hook;
    std::function<void()> m_beforeReply;
};

} // namespace comsim
