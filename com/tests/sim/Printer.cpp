/*
 * Simulates a printer in memory: command lines and upload blocks go in, and descriptions of the
 * reply come out. handle_line and upload_block are the two main entries; both record what arrived,
 * consult the test's hook, take a matching armed fault and change the state, while delays, resets
 * and holds are only described for the caller to carry out. Heating, motion and printing have no
 * thread here: advance() catches the state up with the clock whenever a method needs it current.
 * One mutex guards everything, and the private helpers expect it to be held already.
 */
#include "Printer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace comsim
{
namespace
{
// A block is a 16-byte header followed by 4096 payload bytes, 4112 in all.
constexpr std::size_t block_size = 4112;
constexpr std::size_t block_payload = 4096;
constexpr int64_t max_line = 127;

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Cuts the text to 127 characters before adding the line end, so a line made here takes at most
// 129 bytes.
std::string crlf(const std::string& line)
{
    return line.substr(0, max_line) + "\r\n";
}

// Relies on the order of FaultKind: the kinds from AckDrop to the end are the block faults. A new
// command fault placed after AckDrop would be matched against blocks instead of commands.
bool is_block_fault(FaultKind k)
{
    return k >= FaultKind::AckDrop;
}

// Also depends on the order of FaultKind. EndlessData and StatusFlood are declared among the kinds
// that alter the reply's text, so they have to be named separately.
bool is_transport_fault(FaultKind k)
{
    return k <= FaultKind::AnswerInDrain || k == FaultKind::EndlessData || k == FaultKind::StatusFlood;
}

// Value of an argument such as "S210" in "S210 T0"; nullopt when absent.
std::optional<double> arg(const std::string& args, char letter)
{
    std::istringstream in(args);
    std::string word;
    while (in >> word)
        if (word.size() > 1 && word[0] == letter)
            return std::strtod(word.c_str() + 1, nullptr);
    return std::nullopt;
}

// Compares whole words, so "T1" is not found in "T10".
bool has_word(const std::string& args, const char* word)
{
    std::istringstream in(args);
    std::string w;
    while (in >> w)
        if (w == word)
            return true;
    return false;
}

std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0)
{
    char text[128];
    snprintf(text, sizeof text, f, a, b, c, d);
    return text;
}
} // namespace

// Table-driven CRC-32 in its reflected form, as zlib computes it: "123456789" gives 0xCBF43926,
// and no bytes at all give 0. The table is built on the first call, and the language makes that
// initialisation happen once even when threads race for it.
uint32_t crc32(const unsigned char* p, std::size_t n)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

Printer::Printer(Model model) : m_model(model), m_last(Clock::now())
{
    m_name = model == Model::KivII ? "My KIV II" : "My Oskaru";
    m_firmware = "v2.3.1";
    m_serial = model == Model::KivII ? "KV2-000123" : "OSK-000456";
    m_mac = "88:A9:A7:00:12:34";
}

int Printer::machine_id() const { return m_model == Model::KivII ? 6 : 9; }
uint16_t Printer::product_id() const { return m_model == Model::KivII ? 0x7F06 : 0x7F09; }

std::string Printer::type_name() const
{
    if (!m_type.empty())
        return m_type;
    return m_model == Model::KivII ? "Hallwin KIV II" : "Calderwynd Oskaru III";
}

// Declares a local lock that lasts to the end of the enclosing scope. The mutex is not recursive,
// so a method using this must not call another that does: the thread would block on itself.
#define LOCKED std::lock_guard<std::mutex> lock(m_mutex)

void Printer::set_name(const std::string& name) { LOCKED; m_name = name; }
std::string Printer::name() const { LOCKED; return m_name; }
void Printer::set_firmware(const std::string& v) { LOCKED; m_firmware = v; }
void Printer::set_serial(const std::string& v) { LOCKED; m_serial = v; }
std::string Printer::serial() const { LOCKED; return m_serial; }
void Printer::set_mac(const std::string& v) { LOCKED; m_mac = v; }
void Printer::set_tools(int count) { LOCKED; m_tools = count == 2 ? 2 : 1; }
void Printer::set_occupied(bool occupied) { LOCKED; m_occupied = occupied; }
void Printer::set_filament(bool loaded) { LOCKED; m_filament = loaded; }
void Printer::set_selection_answer(const std::string& shape) { LOCKED; m_selectionAnswer = shape; }

void Printer::set_new_link_greeting(Greeting greeting, int ms)
{
    LOCKED;
    m_greeting = greeting;
    m_greetingMs = ms;
}

void Printer::set_new_link_control_ms(int ms) { LOCKED; m_controlMs = ms; }

// Returns the number before the increment, so the first link of each kind is 0. Sockets and serial
// links count separately, and new_link_greeting() treats link 0 of either as the first.
int Printer::open_link(bool socket)
{
    LOCKED;
    return socket ? m_links++ : m_serialLinks++;
}

// The greeting's shape as the fault that makes it; none on the first link, or for a plain one.
std::optional<Fault> Printer::new_link_greeting(const std::string& code, int link) const
{
    // This delay has its own setting and applies whatever m_greeting says; the greeting shapes
    // below concern only "M115".
    if (code == "M601" && link != 0 && m_controlMs > 0)
    {
        Fault late{FaultKind::Delay, code};
        late.ms = m_controlMs;
        return late;
    }
    if (code != "M115" || link == 0)
        return std::nullopt;
    switch (m_greeting)
    {
    case Greeting::Late:
    {
        Fault late{FaultKind::Delay, code};
        late.ms = m_greetingMs;
        return late;
    }
    case Greeting::Garbled:
        return Fault{FaultKind::CorruptOk, code};
    case Greeting::WithoutOk:
        return Fault{FaultKind::MissingOk, code};
    case Greeting::Plain:
        break;
    }
    return std::nullopt;
}

std::string Printer::selection_answer(const std::string& name, std::size_t size) const
{
    std::string line = m_selectionAnswer;
    // The search resumes behind the inserted value, so a value that contains its own key is not
    // expanded again without end.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{name}", name},
                                     {"{size}", std::to_string(size)}})
        for (std::size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + value.size()))
            line.replace(at, key.size(), value);
    return line;
}
void Printer::set_tells_file(bool tells) { LOCKED; m_tellsFile = tells; }
void Printer::print_at_opens(int count) { LOCKED; m_printAtOpens = count; }
bool Printer::occupied() const { LOCKED; return m_occupied; }
void Printer::set_heat_rate(double r) { LOCKED; m_heatRate = r; }
void Printer::set_homing_ms(int ms) { LOCKED; m_homingMs = ms; }
void Printer::set_timed_moves(bool on) { LOCKED; m_timedMoves = on; }
std::vector<std::string> Printer::notes() const { LOCKED; return m_notes; }
void Printer::set_note_sink(std::function<void(const std::string&)> sink) { LOCKED; m_noteSink = std::move(sink); }
void Printer::set_stop_busy_polls(int polls) { LOCKED; m_stopBusyPolls = std::max(0, polls); }
void Printer::set_preheat_ms(int ms) { LOCKED; m_preheatMs = ms; }
void Printer::set_print_rate(int64_t r) { LOCKED; m_printRate = r; }
void Printer::set_capacity(int64_t bytes) { LOCKED; m_capacity = bytes; }
bool Printer::relative() const { LOCKED; return m_relative; }
void Printer::set_record_blocks(bool on) { LOCKED; m_recordBlocks = on; }
std::vector<std::string> Printer::blocks() const { LOCKED; return m_blocks; }
int64_t Printer::blocks_stored() const { LOCKED; return m_blocksStored; }
std::vector<int64_t> Printer::storage_log() const { LOCKED; return m_storageLog; }
bool Printer::upload_open() const { LOCKED; return m_uploadOpen; }

std::pair<std::string, std::string> Printer::open_upload() const
{
    LOCKED;
    if (!m_uploadOpen)
        return {};
    return {m_uploadName, m_uploadData};
}
std::size_t Printer::file_count() const { LOCKED; return m_files.size(); }

std::pair<double, double> Printer::extruder_distance() const
{
    LOCKED;
    return {m_extrX, m_extrY};
}

void Printer::set_temperatures(double t0, double t1, double bed)
{
    LOCKED;
    // Brings the clock up to now before the new values go in. Otherwise the next advance() would
    // apply the time already gone by to them, and they would drift from what was set.
    advance();
    m_tool[0].temp = t0;
    m_tool[1].temp = t1;
    m_bed.temp = bed;
}

Printer::Temps Printer::temperatures()
{
    LOCKED;
    advance();
    return {m_tool[0].temp, m_tool[0].target, m_tool[1].temp, m_tool[1].target, m_bed.temp,
            m_bed.target};
}

// Replaces whatever was going on: a host's motion, the job and the selection are dropped, so the
// given status and mode are what the next reply reports.
void Printer::set_state(const std::string& status, const std::string& moveMode)
{
    LOCKED;
    m_status = status;
    m_moveMode = moveMode;
    m_hostMove = false;
    m_job.clear();
    m_selected.reset();
}

void Printer::set_progress(int64_t done, int64_t total)
{
    LOCKED;
    m_done = done;
    m_total = total;
}

void Printer::finish_print()
{
    LOCKED;
    advance();
    m_done = m_total;
    m_status = m_moveMode = "READY";
    m_job.clear();
}

bool Printer::start_selected()
{
    LOCKED;
    if (!m_selected)
        return false;
    start_job(*m_selected);
    return true;
}

std::string Printer::machine_status() { LOCKED; advance(); return m_status; }
std::string Printer::move_mode() { LOCKED; advance(); return shown_mode(); }
bool Printer::host_moving() { LOCKED; advance(); return m_hostMove; }

// A host's homing or move shows only where the printer does nothing of its own: its own state,
// once it turns to one, is what it reports, while the host's motion runs on apart.
std::string Printer::shown_mode() const
{
    return m_hostMove && m_status == "READY" && m_moveMode == "READY" ? m_hostMode : m_moveMode;
}

// A new motion replaces the running one; the two durations are not added.
void Printer::start_host_motion(const char* mode, int64_t ms)
{
    m_hostMove = true;
    m_hostMode = mode;
    m_hostEnd = Clock::now() + std::chrono::milliseconds(ms);
}
std::pair<int64_t, int64_t> Printer::progress() { LOCKED; advance(); return {m_done, m_total}; }

Printer::Position Printer::position()
{
    LOCKED;
    return {m_pos[0], m_pos[1], m_pos[2], m_pos[3]};
}

// Replaces any contents already held under the name.
void Printer::store_file(const std::string& name, const std::string& bytes)
{
    LOCKED;
    m_files[name] = bytes;
    // Stored at the printer's side (its panel, another host), the file ends an upload left open
    // under its name.
    if (m_uploadOpen && m_uploadName == name)
    {
        m_uploadOpen = false;
        m_uploadData.clear();
    }
}

std::optional<std::string> Printer::file(const std::string& name) const
{
    LOCKED;
    const auto it = m_files.find(name);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

// Heating, homing and printing follow the clock.
void Printer::advance()
{
    // Each call handles the time since the previous one, so the result depends little on how often
    // it is called. A first call after a long silence makes one large step.
    const Clock::time_point now = Clock::now();
    const double dt = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    for (Tool* t : {&m_tool[0], &m_tool[1], &m_bed})
    {
        // A target of 0 means the heater is off, and the temperature then falls towards 25. A step
        // that would pass the goal lands on it: at 10 degrees a second, half a second takes 198 to
        // 203 on the way to 210, but 207 straight to 210.
        const double goal = t->target > 0 ? t->target : 25.0;
        const double step = m_heatRate * dt;
        t->temp = std::fabs(goal - t->temp) <= step ? goal
                                                    : t->temp + (goal > t->temp ? step : -step);
    }
    // The homing after a stop lasts a number of state requests, not a time.
    if (m_moveMode == "HOMING" && now >= m_phaseEnd && m_busyPolls == 0)
        m_moveMode = "READY";
    if (m_hostMove && now >= m_hostEnd)
        m_hostMove = false;
    // Any other status, "ERROR" included, leaves the byte count where it stands. So does the mode
    // "PAUSED", which neither branch below matches.
    if (m_status != "BUILDING_FROM_SD")
        return;
    if (m_moveMode == "WAIT_ON_TOOL" && now >= m_phaseEnd)
    {
        // The call that ends the preheating counts no bytes; printing is measured from this
        // moment.
        m_moveMode = "MOVING";
        m_progressCarry = 0;
    }
    else if (m_moveMode == "MOVING")
    {
        // The fraction of a byte is kept for the next call. At 1000 bytes a second, 1.5 ms gives
        // 1.5 bytes: one is counted and 0.5 carried. Without the carry, frequent status requests
        // would round the progress away and the print would never end.
        m_progressCarry += m_printRate * dt;
        const int64_t step = static_cast<int64_t>(m_progressCarry);
        m_progressCarry -= step;
        m_done = std::min(m_total, m_done + step);
        if (m_done >= m_total)
        {
            m_status = m_moveMode = "READY";
            m_job.clear();
        }
    }
}

void Printer::arm(const Fault& fault) { LOCKED; m_faults.push_back(fault); }

// Blocks the calling thread until release_hold() or release_if_held() lets it go, the stop flag is
// set, or `giveUp` returns true. Setting m_held wakes a test sitting in wait_held().
void Printer::hold(const std::atomic<bool>& stop, const std::function<bool()>& giveUp)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held = true;
    m_changed.notify_all();
    // The stop flag has no signal of its own: it is looked at between waits.
    while (!m_released && !stop)
    {
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
        if (giveUp && !m_released)
        {
            // `giveUp` runs without the lock, so it may take its time or call the printer's
            // locking methods while other threads go on. The loop condition is checked again once
            // the lock is back.
            lock.unlock();
            const bool over = giveUp();
            lock.lock();
            if (over)
                break;
        }
    }
    // Both flags are cleared together, so one release ends one hold and the next hold starts
    // afresh.
    m_held = m_released = false;
}

// Leaves nothing behind when no reply is held, unlike release_hold(), whose flag would stay set.
bool Printer::release_if_held()
{
    LOCKED;
    if (!m_held)
        return false;
    m_released = true;
    m_changed.notify_all();
    return true;
}

bool Printer::wait_held(int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held; });
}

// A release given before the hold begins is kept: the next hold() finds m_released set and returns
// without waiting.
void Printer::release_hold()
{
    LOCKED;
    m_released = true;
    m_changed.notify_all();
}
void Printer::disarm_all() { LOCKED; m_faults.clear(); }

// Faults are tried in list order, so the one armed first wins. The count goes down in the list and
// the entry is erased when used up: a count of 2 strikes twice, while 1, 0 or a negative count
// strikes once. The copy is made first because erasing destroys the entry.
std::optional<Fault> Printer::take_first(const std::function<bool(const Fault&)>& matches)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it)
    {
        if (!matches(*it))
            continue;
        Fault f = *it;
        if (--it->count <= 0)
            m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Block faults and command faults share one list, and `blockFault` picks which group is searched.
// A block fault matches its index, or any block when its index is negative; a command fault
// matches its code, or any command when its code is empty.
std::optional<Fault> Printer::take_fault(const std::string& code, int block, bool blockFault)
{
    return take_first([&](const Fault& f) {
        if (is_block_fault(f.kind) != blockFault)
            return false;
        return blockFault ? (f.block < 0 || f.block == block) : (f.code.empty() || f.code == code);
    });
}

std::optional<Fault> Printer::take_late_start(const std::string& code)
{
    return take_first([&](const Fault& f) { return f.kind == FaultKind::LateStart && f.code == code; });
}

void Printer::record(const std::string& line)
{
    m_received.push_back(line);
    m_changed.notify_all();
}

std::vector<std::string> Printer::received() const { LOCKED; return m_received; }
std::vector<Arrival> Printer::arrivals() const { LOCKED; return m_arrivals; }
void Printer::set_hook(Hook hook) { LOCKED; m_hook = std::move(hook); }

// The swap hands the action over and leaves the member empty, so it runs at most once. The lock is
// gone when the caller gets it, so the action may call the printer's methods.
std::function<void()> Printer::take_before_reply()
{
    LOCKED;
    std::function<void()> f;
    f.swap(m_beforeReply);
    return f;
}

std::string Arrival::code() const
{
    if (line.size() < 2 || line[0] != '~')
        return {};
    // For "~M28 10 a.g" the space is at 4, so three characters from position 1 give "M28". A line
    // without a space is taken whole after the "~".
    return line.substr(1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
}

std::string Arrival::name() const
{
    const std::string c = code();
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return {};
    if (c == "M23")
        return line.substr(space + 1);
    if (c != "M28")
        return {};
    // The size stands between the code and the name, so the name begins after the second space and
    // keeps any further ones: "~M28 10 my part.g" gives "my part.g".
    const std::size_t second = line.find(' ', space + 1);
    return second == std::string::npos ? std::string() : line.substr(second + 1);
}

// A snapshot of the printer at this moment. Commands pass a block of -1 and upload blocks pass an
// empty line, which is how the two kinds of arrival are told apart.
Arrival Printer::arrival_now(const std::string& line, int64_t block) const
{
    Arrival a;
    a.line = line;
    while (!a.line.empty() && (a.line.back() == '\n' || a.line.back() == '\r'))
        a.line.pop_back();
    a.block = block;
    a.status = m_status;
    a.moveMode = shown_mode();
    a.job = m_job;
    a.selected = m_selected.value_or(std::string());
    a.serial = m_serial;
    a.mac = m_mac;
    a.openUpload = m_uploadOpen ? m_uploadName : std::string();
    const std::string named = a.name();
    if (!named.empty())
    {
        const auto it = m_files.find(named);
        if (it != m_files.end())
            a.nameHeld = it->second;
    }
    return a;
}

// Records the arrival as the printer finds it, lets the hook act, and gives the fault it
// asks for this arrival.
std::optional<Fault> Printer::consult_hook(const std::string& line, int64_t block)
{
    // A panel print at this very arrival is a change no reading before it could have seen.
    const bool panelPrint = m_printAtOpens > 0 && block < 0 && print_if_open(arrival_now(line, block));
    if (!m_hook)
    {
        m_arrivals.push_back(arrival_now(line, block));
        m_arrivals.back().changed = panelPrint;
        return std::nullopt;
    }
    // The hook runs while m_mutex is held, so it has to ask for changes through the Effect it
    // returns; calling a locking method of the printer from here would block for good.
    Effect e = m_hook(arrival_now(line, block));
    apply(e);
    // The snapshot is taken again, so the recorded arrival shows the state after the hook's
    // change, the one the command is then handled in.
    m_arrivals.push_back(arrival_now(line, block));
    m_arrivals.back().changed = panelPrint || e.change != Change::None;
    if (e.beforeReply)
        m_beforeReply = std::move(e.beforeReply);
    return e.fault;
}

// An open that announces bytes, not an emptying's. True where the print started.
bool Printer::print_if_open(const Arrival& a)
{
    if (a.code() != "M28" || a.line.rfind("~M28 0 ", 0) == 0 || a.name().empty())
        return false;
    // The count goes down only for an open that qualifies; other commands leave it for a later
    // one.
    --m_printAtOpens;
    Effect print;
    print.change = Change::PrintFromStorage;
    print.name = a.name();
    apply(print);
    return true;
}

// Makes from outside the same changes a hook can ask for at an arrival, but at a moment the test
// chooses.
void Printer::change(Change change, const std::string& name, const std::string& bytes)
{
    LOCKED;
    advance();
    Effect e;
    e.change = change;
    e.name = name;
    e.bytes = bytes;
    apply(e);
}

void Printer::apply(const Effect& in)
{
    // A file open for an upload is not printed or selected from the panel: another one is.
    Effect e = in;
    // While "a.g" is being uploaded, a panel print of "a.g" becomes one of "a.g.old". Storing the
    // file again keeps the name, since it is meant to end that upload.
    const bool taken = m_uploadOpen && m_uploadName == e.name;
    if (taken && e.change != Change::StoreAgain)
        e.name = e.name + ".old";
    switch (e.change)
    {
    case Change::None:
        return;
    case Change::PrintFromStorage:
    case Change::Pause:
        // A file not yet stored is created first, because start_job() takes the print's total from
        // the stored size.
        if (m_files.find(e.name) == m_files.end())
            m_files[e.name] = panel_file('p');
        start_job(e.name);
        if (e.change == Change::Pause)
            m_moveMode = "PAUSED";
        return;
    case Change::PrintOnboard:
        m_selected.reset();
        m_job.clear();
        m_status = "BUILDING_ONBOARD";
        m_moveMode = "MOVING";
        return;
    case Change::Error:
        // The job and the move mode stay as they are; only the status changes, and that is enough
        // to stop the progress in advance().
        m_status = "ERROR";
        return;
    case Change::Select:
        if (m_files.find(e.name) == m_files.end())
            m_files[e.name] = panel_file('s');
        // With 0 requests the file stays selected without starting by itself, however often the
        // status is asked.
        select_late(e.name, 0);
        return;
    case Change::PanelHoming:
    case Change::PanelMoving:
        m_selected.reset();
        m_job.clear();
        m_status = "READY";
        m_moveMode = e.change == Change::PanelHoming ? "HOMING" : "MOVING";
        // Its own motion lasts until the printer is set ready again.
        m_phaseEnd = Clock::time_point::max();
        return;
    case Change::StoreAgain:
        m_files[e.name] = e.bytes;
        if (m_uploadOpen && m_uploadName == e.name)
        {
            m_uploadOpen = false;
            m_uploadData.clear();
        }
        return;
    }
}
void Printer::clear_received() { LOCKED; m_received.clear(); }

// Lines received before the call count as well, so a test that wants only new ones calls
// clear_received() first. `match` runs under the lock and must not call the printer's locking
// methods.
bool Printer::wait_for(const std::function<bool(const std::string&)>& match, int ms) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return std::any_of(m_received.begin(), m_received.end(), match);
    });
}

bool Printer::wait_for_line(const std::string& line, int ms) const
{
    return wait_for([&](const std::string& l) { return l == line; }, ms);
}

void Printer::move(const std::string& args, bool declare)
{
    static const char axes[] = {'X', 'Y', 'Z', 'E'};
    double distance = 0;
    for (int i = 0; i < 4; ++i)
        if (const auto v = arg(args, axes[i]))
        {
            // "G92" declares the position, so its values are absolute even in relative mode. For a
            // move from X 10, "X5" leads to 15 in relative mode and to 5 otherwise.
            const double to = declare || !m_relative ? *v : m_pos[i] + *v;
            distance = std::max(distance, std::fabs(to - m_pos[i]));
            m_pos[i] = to;
        }
    const double feed = arg(args, 'F').value_or(2000);
    if (declare || !m_timedMoves || distance <= 0 || feed <= 0 || m_status != "READY")
        return;
    // The position has already jumped to its end; only the reported mode lasts. The longest single
    // axis sets the time, with the feed taken per minute: 50 at F3000 gives 1000 ms.
    start_host_motion("MOVING", static_cast<int64_t>(distance / feed * 60000));
}

// A stop ends a host's homing or move; a job of the printer's own runs on, and a stop that
// finds one and no motion of the host's is noted: it reached the printer's own job.
void Printer::stop_move()
{
    if (m_hostMove)
    {
        m_hostMove = false;
        return;
    }
    if (m_status == "READY" && m_moveMode == "READY")
        return;
    m_notes.push_back("M112 during a job of its own (" + m_status + ", " + m_moveMode +
                      "): ignored, the job runs on");
    // Called with the lock held, so the sink must not call back into the printer's locking
    // methods.
    if (m_noteSink)
        m_noteSink(m_notes.back());
}

void Printer::start_job(const std::string& name)
{
    m_busyPolls = 0;
    m_selected.reset();
    m_job = name;
    m_status = "BUILDING_FROM_SD";
    m_moveMode = "WAIT_ON_TOOL";
    // The print begins by heating: advance() turns the mode to "MOVING" once this moment has
    // passed, and until then the progress reads 0.
    m_phaseEnd = Clock::now() + std::chrono::milliseconds(m_preheatMs);
    m_done = 0;
    // An empty file gets a total of 1, so a started job never reports a total of 0.
    m_total = static_cast<int64_t>(m_files[name].size());
    if (m_total == 0)
        m_total = 1;
}

// The file is opened and its size counted, so the progress reads 0 of it, but the printer
// stays READY until it begins.
void Printer::select_late(const std::string& name, int64_t statusRequests)
{
    m_selected = name;
    // -1 marks a selection that waits for start_selected(): count_status_request() counts down
    // positive values only.
    m_selectedWaits = statusRequests > 0 ? statusRequests : -1;
    m_done = 0;
    m_total = std::max<int64_t>(1, static_cast<int64_t>(m_files[name].size()));
}

void Printer::stop_selection()
{
    m_selected.reset();
    // Progress then reads 0/0, whether or not a file was selected.
    m_done = m_total = 0;
}

// Moves on two countdowns that follow status requests instead of time: the homing after a stopped
// print and the late start of a selected file. Tests therefore see the same number of busy replies
// at any speed.
void Printer::count_status_request()
{
    if (m_busyPolls > 0 && --m_busyPolls == 0 && m_moveMode == "HOMING")
        m_moveMode = "READY";
    if (m_selected && m_selectedWaits > 0 && --m_selectedWaits == 0)
        start_job(*m_selected);
}

// Data lines of one command; sets `handled` false for a code the printer does not know
// of (it then just acknowledges).
std::string Printer::data_lines(const std::string& code, const std::string& args, bool& handled)
{
    handled = true;
    if (code == "M115")
    {
        const double size = m_model == Model::KivII ? 0 : 150;
        return crlf("Machine Type: " + type_name()) + "Machine Name: " + m_name + "\r\n" +
               crlf("Firmware: " + m_firmware) + crlf("SN: " + m_serial) +
               crlf(m_model == Model::KivII ? std::string("X: 280 Y: 250 Z: 300")
                                            : fmt("X: %g Y: %g Z: %g", size, size, size)) +
               crlf("Tool Count: " + std::to_string(m_tools)) + crlf("Mac Address: " + m_mac);
    }
    if (code == "M119")
    {
        const std::string reply =
            crlf("Endstop: X-max:" + std::to_string(m_pos[0] >= 280) + " Y-max:" +
                 std::to_string(m_pos[1] >= 250) + " Z-min:" + std::to_string(m_pos[2] <= 0)) +
            (m_status.empty() ? std::string() : crlf("MachineStatus: " + m_status)) + crlf("MoveMode: " + shown_mode()) +
            (m_tellsFile ? crlf("CurrentFile: " + (m_job.empty() ? m_selected.value_or(std::string()) : m_job))
                         : std::string()) +
            crlf("Status: S:" + std::to_string(int(m_filament)) + " L:0 J:0 F:0");
        // Counted after the reply is built, so the request that ends a countdown still shows the
        // old state. With a late start after 2 requests, both replies say READY and the third
        // reports the print.
        count_status_request();
        return reply;
    }
    if (code == "M105")
    {
        auto t = [](const Tool& tool) {
            return fmt("%.0f /%.0f", std::round(tool.temp), tool.target);
        };
        return crlf("T0:" + t(m_tool[0]) + (m_tools == 2 ? " T1:" + t(m_tool[1]) : "") +
                    " B:" + t(m_bed));
    }
    // With two tools, X2 is X1 plus the stored X offset: a position of 10 and an offset of 34 give
    // "X1:10.00 X2:44.00".
    if (code == "M114")
        return crlf((m_tools == 2 ? fmt("X1:%.2f X2:%.2f", m_pos[0], m_pos[0] + m_extrX)
                                  : fmt("X:%.2f", m_pos[0])) +
                    fmt(" Y:%.2f Z:%.2f A:%.2f B:0", m_pos[1], m_pos[2], m_pos[3]));
    if (code == "M27")
        return crlf("SD printing byte " + std::to_string(m_done) + "/" + std::to_string(m_total));
    if (code == "M650")
        return crlf(fmt("X:%.3f Y:%.3f", m_extrX, m_extrY));
    if (code == "M903")
        return crlf("Projector Status: 0");
    if (code == "M104" || code == "M140")
    {
        // A missing S counts as 0 and so turns the heater off. Without the word "T1", "M104" goes
        // to the first tool.
        const double target = arg(args, 'S').value_or(0);
        Tool& tool = code == "M140" ? m_bed : m_tool[has_word(args, "T1") ? 1 : 0];
        tool.target = target;
        return "";
    }
    if (code == "G28")
    {
        // The axes read 0 at once, while the mode shows "HOMING" for m_homingMs. No arguments home
        // all three axes; "X Y" leaves Z alone.
        start_host_motion("HOMING", m_homingMs);
        for (int i = 0; i < 3; ++i)
            if (args.empty() || args.find("XYZ"[i]) != std::string::npos)
                m_pos[i] = 0;
        return "";
    }
    if (code == "G90" || code == "G91")
    {
        m_relative = code == "G91";
        return "";
    }
    if (code == "G1" || code == "G92")
    {
        move(args, code == "G92");
        return "";
    }
    if (code == "M112")
    {
        stop_move();
        return "";
    }
    if (code == "M610")
    {
        // The whole rest of the line becomes the name, spaces included.
        m_name = args;
        return "";
    }
    if (code == "M612")
    {
        // An axis the command leaves out keeps its present distance.
        m_extrX = arg(args, 'X').value_or(m_extrX);
        m_extrY = arg(args, 'Y').value_or(m_extrY);
        return "";
    }
    if (code == "M24" || code == "M25" || code == "M26")
    {
        // A stop ends the print or drops its selection: no print file stays selected.
        if (code == "M26")
            stop_selection();
        // Without a running print, "M24" and "M25" change nothing; in particular, "M24" does not
        // start a file that is only selected. During one, "M24" sets "MOVING" even if the
        // preheating has not ended.
        if (m_status == "BUILDING_FROM_SD")
        {
            if (code == "M26")
            {
                m_status = m_moveMode = "READY";
                m_job.clear();
                // The head goes home and the nozzle cools before the printer is ready again.
                if (m_stopBusyPolls > 0)
                {
                    m_moveMode = "HOMING";
                    // While this count is above 0, advance() leaves the homing alone. The status
                    // already reads READY, so the mode alone tells a host that the printer is
                    // still busy.
                    m_busyPolls = m_stopBusyPolls;
                }
            }
            else
                m_moveMode = code == "M25" ? "PAUSED" : "MOVING";
        }
        return "";
    }
    handled = false;
    return "";
}

// Fixed extra lines of the control, upload, selection and firmware commands.
std::string Printer::reply_for(const std::string& code, const std::string& args, const Fault* f)
{
    auto is = [f](FaultKind k) { return f && f->kind == k; };
    if (code == "M601")
        return crlf(m_occupied || is(FaultKind::ControlFailed) ? "Control failed."
                                                               : "Control Success.");
    if (code == "M602")
        return crlf("Control Release.");
    if (code == "M28")
    {
        std::istringstream in(args);
        int64_t size = -1;
        std::string name;
        in >> size;
        std::getline(in >> std::ws, name);
        int64_t used = 0;
        // The file being replaced does not count as used. With a capacity of 100, another file of
        // 30 and an old version of 60, a new version of 70 still fits.
        for (const auto& kv : m_files)
            used += kv.first == name ? 0 : kv.second.size();
        if (is(FaultKind::OutOfSpace) || size < 0 || used + size > m_capacity)
            return crlf("out of space");
        m_uploadOpen = true;
        m_uploadName = name;
        m_uploadSize = size;
        // Opening a file for writing truncates it; its storage is reused.
        const auto old = m_files.find(name);
        if (old != m_files.end())
        {
            // The old contents leave the storage at the open, so until "~M29" stores the new ones,
            // "~M23" on this name answers "open failed".
            m_uploadData.swap(old->second);
            m_files.erase(old);
        }
        m_uploadData.clear();
        // The announced size is only a hint for memory: at most 256 MiB is set aside in advance,
        // and a larger upload grows as its data comes.
        m_uploadData.reserve(static_cast<std::size_t>(std::min<int64_t>(size, 256 << 20)));
        m_nextBlock = 0;
        if (size > 0)
        {
            m_blocksStored = 0;
            m_blocks.clear();
            // -1 marks the start of an upload among the block indices. An open of size 0 leaves
            // the log, the block count and the recorded blocks untouched.
            m_storageLog.push_back(-1);
        }
        return crlf("Writing to file: " + name);
    }
    if (code == "M29")
    {
        // Stores the bytes that arrived, without comparing them with the announced size. With no
        // upload open, nothing is stored but the answer is the same.
        if (m_uploadOpen)
            m_files[m_uploadName] = std::move(m_uploadData);
        m_uploadOpen = false;
        m_uploadData.clear();
        return crlf("Done saving file.");
    }
    if (code == "M23")
    {
        const auto it = m_files.find(args);
        if (it == m_files.end())
            return crlf("open failed, File: " + args);
        // An empty file holds no job: it opens, and the printer stays as it was.
        if (it->second.empty())
            ;
        else if (is(FaultKind::LateStart))
            select_late(args, f->lines);
        else
            start_job(args);
        return crlf(selection_answer(args, it->second.size())) + crlf("File selected");
    }
    if (code == "M600")
        return crlf("succeed");
    bool handled = false;
    std::string data = data_lines(code, args, handled);
    // The command has already been carried out, so only its answer is spoiled; a garbled "M119"
    // still counts as a status request. Codes missing from the table keep their usual data.
    if (is(FaultKind::BadData))
    {
        static const std::map<std::string, std::string> broken = {
            {"M119", "Status: busy"}, {"M105", "T0:25 /0"}, {"M27", "SD printing"},
            {"M114", "Y:20 Z:5 A:0"}, {"M650", "X:1"},      {"M115", "X: abc Y: def Z: ghi"},
            {"M903", "Projector"}};
        const auto it = broken.find(code);
        if (it != broken.end())
            data = crlf(it->second);
    }
    return data;
}

// `link` is the number open_link() gave the connection; it decides whether the faults of later
// links apply.
Reply Printer::handle_line(const std::string& line, int link)
{
    LOCKED;
    record(line);
    advance();
    // Put in front of the list so that it wins over faults armed earlier. If it names another
    // command, it stays armed until that one comes.
    if (const std::optional<Fault> scheduled = consult_hook(line, -1))
        m_faults.insert(m_faults.begin(), *scheduled);
    std::string body = line;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    // Such a line has been recorded and shown to the hook, but gets no reply and uses up no fault.
    if (body.empty() || body[0] != '~')
        return {};
    body.erase(0, 1);
    const std::size_t space = body.find(' ');
    const std::string code = body.substr(0, space);
    const std::string args = space == std::string::npos ? "" : body.substr(space + 1);
    // An armed fault takes precedence; the new-link greeting is asked for only when none matches.
    std::optional<Fault> fault = take_fault(code, -1, false);
    if (!fault)
        fault = new_link_greeting(code, link);
    // A late start armed beside a held reply strikes with it: the file is selected late and
    // the reply held.
    const std::optional<Fault> late =
        fault && fault->kind == FaultKind::Hold ? take_late_start(code) : std::nullopt;
    const Fault* f = fault ? &*fault : nullptr;
    auto is = [f](FaultKind k) { return f && f->kind == k; };

    Reply reply;
    // WrongCmd serves here as a kind that does not concern transport, so without a fault
    // reply.transport stays unset.
    if (is_transport_fault(fault ? fault->kind : FaultKind::WrongCmd))
        reply.transport = fault;
    // Returns before reply_for(), so the command is not carried out: a "~M26" met with silence
    // leaves the print running.
    if (is(FaultKind::Silence) || is(FaultKind::Reset) || is(FaultKind::StopReading))
        return reply;
    if (code != "M118")
        reply.bytes = crlf("CMD " + (is(FaultKind::WrongCmd) ? std::string("M999") : code) +
                           " Received.");
    if (is(FaultKind::EndlessData))
        return reply;
    // Built before the command takes effect, so the flood repeats the status found on arrival.
    if (is(FaultKind::StatusFlood))
        reply.flood = crlf("MachineStatus: " + m_status);
    reply.bytes += reply_for(code, args, late ? &*late : f);
    if (is(FaultKind::LongLine))
        reply.bytes += std::string(200, 'x') + "\r\n";
    if (is(FaultKind::CorruptOk))
        reply.bytes += "0k\r\n";
    else if (!is(FaultKind::MissingOk))
        reply.bytes += "ok\r\n";
    return reply;
}

// Bytes still to come of the announced size, or 0 when no upload is open. The result is negative
// if more arrived than was announced.
int64_t Printer::upload_missing() const
{
    LOCKED;
    return m_uploadOpen ? m_uploadSize - static_cast<int64_t>(m_uploadData.size()) : 0;
}

void Printer::upload_raw(const char* data, std::size_t n)
{
    LOCKED;
    // Bytes that come while no upload is open are dropped.
    if (m_uploadOpen)
        m_uploadData.append(data, n);
}

BlockReply Printer::upload_block(const unsigned char* block, std::size_t n)
{
    LOCKED;
    // Recorded before any check, so malformed and refused blocks are kept too.
    if (m_recordBlocks)
        m_blocks.emplace_back(reinterpret_cast<const char*>(block), n);
    // A block too short for its header is treated as index 0 and ends in "N0 error".
    const uint32_t index = n >= 16 ? be32(block + 4) : 0;
    const uint32_t length = n >= 16 ? be32(block + 8) : 0;
    if (const std::optional<Fault> scheduled = consult_hook(std::string(), index))
    {
        Fault f = *scheduled;
        // Bound to the present index, so that take_fault() below picks it for this block.
        f.block = static_cast<int>(index);
        m_faults.insert(m_faults.begin(), f);
    }
    // Stored again at the printer's side meanwhile: the upload is over, its data refused.
    if (!m_uploadOpen)
        return {"N" + std::to_string(index) + " error\r\n"};
    const std::string err = "N" + std::to_string(index) + " error\r\n";
    // The checksum covers only the `length` payload bytes, so a last block with 100 bytes of data
    // still has to be 4112 long, but its padding is not checked. The length is tested first, which
    // keeps crc32() from reading past the block.
    const bool valid = n == block_size && be32(block) == 0x5A5AA5A5u && length >= 1 &&
                       length <= block_payload && be32(block + 12) == crc32(block + 16, length);
    if (!valid)
        return {err};
    // Taken only once the block is valid, so a damaged one does not use up a fault meant for its
    // index.
    const std::optional<Fault> fault = take_fault("", static_cast<int>(index), true);
    const FaultKind kind = fault ? fault->kind : FaultKind::Silence;
    if (fault && kind == FaultKind::AckError)
        return {err};
    if (fault && kind == FaultKind::AckReset)
    {
        BlockReply reset;
        reset.reset = true;
        return reset;
    }
    // AckError and AckReset have returned by now without storing, so the same index is still
    // expected and a repeat is accepted. With 3 expected, block 3 is stored, 4 is refused and 2 is
    // only acknowledged.
    if (index == m_nextBlock)
    {
        m_uploadData.append(reinterpret_cast<const char*>(block + 16), length);
        ++m_nextBlock;
        ++m_blocksStored;
        m_storageLog.push_back(index);
    }
    else if (index > m_nextBlock)
        return {err};
    // An index already taken is acknowledged again and not stored twice.
    if (fault && kind == FaultKind::AckDrop)
        return {};
    if (fault && kind == FaultKind::AckCorrupt)
        return {"N" + std::to_string(index) + " 0k\r\n"};
    // Block 5 is acknowledged as 4. Block 0 has no predecessor, so it is acknowledged as 1.
    if (fault && kind == FaultKind::AckMisnumber)
        return {"N" + std::to_string(index == 0 ? 1 : index - 1) + " ok\r\n"};
    BlockReply ok{"N" + std::to_string(index) + " ok\r\n"};
    if (fault && kind == FaultKind::AckDelay)
        ok.delayMs = fault->ms;
    ok.held = fault && kind == FaultKind::AckHold;
    ok.resetAfter = fault && kind == FaultKind::AckThenReset;
    if (fault && kind == FaultKind::AckStopReading)
    {
        BlockReply stuck;
        stuck.stopReading = true;
        return stuck;
    }
    return ok;
}

} // namespace comsim
