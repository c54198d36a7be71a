// The printers' line protocol: command lines, reply checks and reply parsers.
#include "Com.h"
#include "ComEnv.h"
#include "ComText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>

namespace com
{
namespace
{
// Longest M115 line: "Machine Name: " plus a name of max_name_len bytes must read back.
constexpr int info_capacity = 256;

const char* find(const char* from, const char* marker)
{
    return from ? strstr(from, marker) : nullptr;
}

std::string trim_right(const char* begin, const char* end)
{
    while (end > begin && end[-1] == ' ')
        --end;
    return std::string(begin, end);
}

float float_between(const char* begin, const char* end)
{
    return parse_float(begin, end);
}

int int_between(const char* begin, const char* end)
{
    return parse_int(begin, end);
}

// "Key: value": the key exactly as received, the value after the colon and its spaces.
bool split_key_value(const char* line, std::string& key, const char*& value)
{
    const char* colon = strchr(line, ':');
    if (!colon)
        return false;
    key.assign(line, colon - line);
    value = colon + 1;
    while (*value == ' ')
        ++value;
    return true;
}

int ms_until(int64_t deadline)
{
    return static_cast<int>(std::max<int64_t>(deadline - get_time(), 0));
}

// "<code>" of the line "~<code> ...\r\n".
std::string code_of(const char* line)
{
    const char* code = line + 1;
    return std::string(code, strcspn(code, " \r\n"));
}

// An upload block's acknowledgement, "N<index> ok" or "N<index> error".
bool is_block_ack(const char* line)
{
    static const std::regex ack(R"(N\d+\s+(ok|error))");
    return std::regex_search(line, ack);
}
} // namespace

// The rest of a broken reply, buffered or still arriving, must not be read as the
// answer to the next command. An answer that begins in what is thrown away is no longer
// owed: the printer will not send it again, and the next answer of its code is the next
// command's own.
void Com::discard_input()
{
    char line[line_capacity];
    const int64_t end = get_time() + com_env().clear_ms;
    for (int lines = 0;; ++lines)
    {
        const int ms = ms_until(end);
        int length = 0;
        const int rc = ms > 0 ? com_readline(line, sizeof line, length, ms) : COM_TIMEOUT;
        if (rc == COM_SUCCESS && length == 0 && line[0] == '\0')
            break;
        if (rc == COM_SUCCESS)
            m_owed.drained(line);
        else if (rc != COM_OVERFLOW)
            break;
        // A printer that floods the link is drained as the transport drains it, unread.
        if (lines >= 2 * max_reply_lines)
        {
            reset_line_buffer();
            com_clear_buffer(std::max(ms_until(end), 1));
            break;
        }
    }
    reset_line_buffer();
}

// What was thrown away is no answer to look out for any more.
int Com::fail_clear()
{
    discard_input();
    m_owed.cleared();
    return COM_EXECUTE_FAILURE;
}

// A line of which nothing went out is owed nothing.
int Com::send_line(const char* line, int timeout)
{
    int written = 0;
    const int rc = com_write(line, static_cast<int>(strlen(line)), written, timeout);
    if (written > 0)
        note_sent(line);
    return rc;
}

void Com::note_sent(const std::string& text)
{
    m_owed.sent(text);
}

void Com::forget_late_answers()
{
    m_owed.forget();
}

// The answers still owed earlier commands are read past, and so are the `acksDue` answers
// still owed to upload blocks; anything else is a wrong answer.
int Com::answer_start(const std::string& code, int timeout, int64_t acksDue, bool tellsState)
{
    char reply[reply_capacity];
    m_owed.seek(code, tellsState);
    for (int lines = 0;; ++lines)
    {
        const int rc = read_reply(reply, sizeof reply, timeout);
        if (rc != COM_SUCCESS)
            return rc;
        const bool ack = !m_owed.skipping() && acksDue > 0 && is_block_ack(reply);
        const OwedAnswers::Verdict verdict = ack ? OwedAnswers::Verdict::Skip : m_owed.take(reply);
        if (verdict == OwedAnswers::Verdict::Own)
            return COM_SUCCESS;
        if (verdict == OwedAnswers::Verdict::Wrong || lines >= 2 * max_reply_lines)
            return fail_clear();
        if (ack)
        {
            log_fmt("%s: late block answer before the %s answer skipped", "com_readline", code.c_str());
            --acksDue;
            continue;
        }
        log_fmt("%s: late answer before the %s answer skipped", "com_readline", code.c_str());
    }
}

// One reply line. An over-long line is read out whole and dropped, and a reply that
// came too late is drained, so the failure does not carry over to the next exchange.
int Com::read_reply(char* dst, int capacity, int timeout)
{
    int length = 0;
    const int rc = com_readline(dst, capacity, length, timeout);
    if (rc == COM_OVERFLOW)
    {
        char drop[line_capacity];
        com_readline(drop, sizeof drop, length, timeout);
        discard_input();
    }
    else if (rc == COM_TIMEOUT)
    {
        discard_input();
    }
    else if (rc == COM_SUCCESS && strcmp(dst, "ok") == 0)
    {
        m_owed.ok_read();
    }
    return rc;
}

int Com::settle_owed(const std::string& code, int timeout)
{
    if (!m_owed.owes(code))
        return COM_SUCCESS;
    // Queries that change nothing at the printer.
    static const char* const settlers[] = {"~M115\r\n", "~M114\r\n", "~M105\r\n"};
    for (const char* line : settlers)
    {
        if (m_owed.owes(code_of(line)))
            continue;
        log_fmt("%s: an answer given up may still come before the %s answer: settled first", "com_readline",
                code.c_str());
        return key_value_query(line, info_capacity, timeout,
                               [](const std::string&, const char*, const char*) { return int(COM_SUCCESS); });
    }
    return COM_SUCCESS;
}

int Com::expect(const char* want, int timeout, int capacity)
{
    char line[info_capacity];
    const int rc = read_reply(line, capacity, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    return strcmp(line, want) == 0 ? COM_SUCCESS : fail_clear();
}

int Com::expect_cmd(const char* line, int timeout, bool tellsState)
{
    return answer_start(code_of(line), timeout, 0, tellsState);
}

int Com::exchange(const char* line, int timeout)
{
    int rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect("ok", timeout);
    return rc;
}

// Sends the line, checks the CMD line and reads the one data line; "ok" is left for the
// caller to expect after parsing.
int Com::exchange_data(const char* line, char* data, int timeout)
{
    int rc = settle_owed(code_of(line), timeout);
    if (rc == COM_SUCCESS)
        rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout, true);
    if (rc == COM_SUCCESS)
        rc = read_reply(data, reply_capacity, timeout);
    return rc;
}

int Com::set_machine_name(const std::string& name, int timeout)
{
    if (!is_line_safe(name, max_name_len))
        return COM_INVALID_ARGS;
    LineText text("M610 ");
    const char* line = text.text(name).end_line();
    const int rc = send_line(line, timeout);
    if (rc != COM_SUCCESS)
    {
        discard_input();
        return rc;
    }
    const int cmd = expect_cmd(line, timeout);
    return cmd != COM_SUCCESS ? cmd : expect("ok", timeout);
}

int Com::set_machine_extrcnt(unsigned count, int timeout)
{
    LineText text("M611 S");
    const char* line = text.unum(count).end_line();
    int rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    char reply[reply_capacity];
    rc = read_reply(reply, sizeof reply, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    return strcmp(reply, "ok") == 0 ? COM_SUCCESS : COM_EXECUTE_FAILURE;
}

int Com::set_machine_extrdist(bool hasX, bool hasY, float x, float y, int timeout)
{
    LineText line("M612");
    if (hasX)
        line.text(" X").fixed3(x);
    if (hasY)
        line.text(" Y").fixed3(y);
    return exchange(line.end_line(), timeout);
}

int Com::homing(bool x, bool y, bool z, int timeout)
{
    LineText line("G28");
    if (x)
        line.text(" X");
    if (y)
        line.text(" Y");
    if (z)
        line.text(" Z");
    note_asked(kAskedHoming, homing_ms());
    return exchange(line.end_line(), timeout);
}

namespace
{
void add_axes(LineText& line, const bool* has, const float* v, const char* const* names, int n)
{
    for (int i = 0; i < n; ++i)
        if (has[i])
            line.text(names[i]).fixed3(v[i]);
}

const char* move_line(LineText& line, bool hasX, bool hasY, bool hasZ, bool hasE, bool hasF,
                      float x, float y, float z, float e, float f)
{
    static const char* const names[] = {" X", " Y", " Z", " E", " F"};
    const bool has[] = {hasX, hasY, hasZ, hasE, hasF};
    const float v[] = {x, y, z, e, f};
    add_axes(line, has, v, names, 5);
    return line.end_line();
}
} // namespace

int Com::jog(bool hasX, bool hasY, bool hasZ, bool hasE, bool hasF, float x, float y, float z,
             float e, float f, int timeout)
{
    LineText line("G1");
    const float length = std::sqrt((hasX ? x * x : 0) + (hasY ? y * y : 0) + (hasZ ? z * z : 0) + (hasE ? e * e : 0));
    note_asked(kAskedMoving, move_ms(length, hasF ? f : 0));
    return exchange(move_line(line, hasX, hasY, hasZ, hasE, hasF, x, y, z, e, f), timeout);
}

int Com::jog_to(bool hasX, bool hasY, bool hasZ, bool hasE, bool hasF, float x, float y,
                float z, float e, float f, int timeout)
{
    int rc = set_coordinate_mode(true, timeout);
    LineText text("G1");
    // The distance to a coordinate is not known here: as far as the machine reaches.
    note_asked(kAskedMoving, reach_ms(hasF ? f : 0));
    if (rc == COM_SUCCESS)
        rc = exchange(move_line(text, hasX, hasY, hasZ, hasE, hasF, x, y, z, e, f), timeout);
    // Whatever became of the G90 (a garbled reply may follow a switch that happened) or of
    // the move, the printer must not stay absolute: every later jog is a relative distance,
    // and 1000 mm as a coordinate runs the head into its end.
    const int back = set_coordinate_mode(false, timeout);
    return rc != COM_SUCCESS ? rc : back;
}

int Com::set_coordinate_mode(bool absolute, int timeout)
{
    return exchange(absolute ? "~G90\r\n" : "~G91\r\n", timeout);
}

// Answered, the stop has ended every motion asked before it.
int Com::stop_jog(int timeout)
{
    const int rc = exchange("~M112\r\n", timeout);
    if (rc == COM_SUCCESS)
        m_askedMotion = 0;
    return rc;
}

int Com::set_current_extruder(bool first, int timeout)
{
    return exchange(first ? "~M108 T0\r\n" : "~M108 T1\r\n", timeout);
}

int Com::start_fan(int timeout) { return exchange("~M106\r\n", timeout); }
int Com::stop_fan(int timeout) { return exchange("~M107\r\n", timeout); }

int Com::set_led_color(unsigned char r, unsigned char g, unsigned char b, unsigned f,
                       int timeout)
{
    LineText line("M146 r");
    line.num(r).text(" g").num(g).text(" b").num(b).text(" F").num(static_cast<int>(f));
    return exchange(line.end_line(), timeout);
}

int Com::set_coordinate(bool hasX, bool hasY, bool hasZ, bool hasE, float x, float y, float z,
                        float e, int timeout)
{
    static const char* const names[] = {" X", " Y", " Z", " E"};
    const bool has[] = {hasX, hasY, hasZ, hasE};
    const float v[] = {x, y, z, e};
    LineText line("G92");
    add_axes(line, has, v, names, 4);
    return exchange(line.end_line(), timeout);
}

int Com::enable_stepper_motor(int timeout) { return exchange("~M17\r\n", timeout); }
int Com::disable_stepper_motor(int timeout) { return exchange("~M18\r\n", timeout); }

int Com::set_extruder_temp(bool first, int temp, int timeout)
{
    LineText line("M104 S");
    line.num(temp).text(first ? " T0" : " T1");
    return exchange(line.end_line(), timeout);
}

int Com::set_platform_temp(int temp, int timeout)
{
    return exchange(LineText("M140 S").num(temp).end_line(), timeout);
}

int Com::pause_print(int timeout) { return exchange("~M25\r\n", timeout); }
// Decided on a card's last reading, a continue could reach a print that went on or ended
// meanwhile: only a printer that shows it paused right before gets it.
int Com::continue_print(int timeout)
{
    const int gated = pass_gate(Act::Continue, timeout);
    return gated != COM_SUCCESS ? gated : exchange("~M24\r\n", timeout);
}
int Com::abort_print(int timeout) { return exchange("~M26\r\n", timeout); }
// Asked of a print the user was shown by name: whatever the printer runs or holds by the time
// the stop would go, only that print gets it.
int Com::stop_named_print(const std::string& printerPath, int timeout)
{
    const int gated = pass_gate(Act::StopNamed, timeout, printerPath);
    return gated != COM_SUCCESS ? gated : abort_print(timeout);
}
int Com::open_servo(int timeout) { return exchange("~M116\r\n", timeout); }
int Com::close_servo(int timeout) { return exchange("~M117\r\n", timeout); }
int Com::open_projector(int timeout) { return exchange("~M901\r\n", timeout); }
int Com::close_projector(int timeout) { return exchange("~M902\r\n", timeout); }

int Com::show_gray_picture(unsigned char level, int timeout)
{
    return exchange(LineText("M904 ").unum(level).end_line(), timeout);
}

int Com::show_picture(unsigned char number, int timeout)
{
    return exchange(LineText("M905 ").unum(number).end_line(), timeout);
}

int Com::check_size(int x, int y, int z, int tool, int timeout)
{
    if (tool < 0)
        return COM_INVALID_ARGS;
    LineText line("M118 X");
    line.num(x).text(" Y").num(y).text(" Z").num(z).text(" T").num(tool);
    const int rc = send_line(line.end_line(), timeout);
    return rc != COM_SUCCESS ? rc : expect("ok", timeout);
}

// A query answered by "Key: value" lines up to "ok". Each line goes to `onLine` (key,
// value, whole line), which returns 0 to read on or a code that ends the query; the time
// since the query began is bounded by the time-out, and the reply's length by
// max_reply_lines, however fast a printer sends.
int Com::key_value_query(const char* line, int capacity, int timeout, const KeyValueFn& onLine)
{
    const int64_t start = get_time();
    int rc = settle_owed(code_of(line), timeout);
    if (rc == COM_SUCCESS)
        rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout, true);
    char data[info_capacity];
    int lines = 0;
    while (rc == COM_SUCCESS)
    {
        rc = read_reply(data, capacity, timeout);
        if (rc != COM_SUCCESS || strcmp(data, "ok") == 0)
            return rc;
        std::string key;
        const char* value = nullptr;
        if (++lines > max_reply_lines)
        {
            log_fmt("%s: reply longer than %d lines", "com_readline", max_reply_lines);
            rc = COM_OVERFLOW;
        }
        else if (split_key_value(data, key, value))
            rc = onLine(key, value, data);
        if (rc == COM_SUCCESS && get_time() - start > timeout)
            rc = COM_TIMEOUT;
        if (rc != COM_SUCCESS)
            discard_input();
    }
    return rc;
}

int Com::get_machine_info(std::string& type, std::string& name, std::string& firmware,
                          std::string& serial, float& x, float& y, float& z, int& toolCount,
                          std::string& mac, int timeout)
{
    type.clear();
    name.clear();
    firmware.clear();
    serial.clear();
    mac.clear();
    x = y = z = 0;
    toolCount = 0;
    struct TextKey
    {
        const char* key;
        std::string* value;
    };
    const TextKey texts[] = {{"Machine Type", &type}, {"Machine Name", &name},
                             {"Firmware", &firmware}, {"SN", &serial}};
    const int rc = key_value_query("~M115\r\n", info_capacity, timeout,
                           [&](const std::string& key, const char* value, const char*) {
        const char* end = value + strlen(value);
        for (const TextKey& t : texts)
            if (key == t.key)
                *t.value = trim_right(value, end);
        if (key == "Tool Count")
            toolCount = int_between(value, end);
        else if (key == "Mac Address")
            mac = value;
        else if (key == "X")
        {
            const char* ym = strstr(value, "Y:");
            const char* zm = find(ym ? ym + 2 : nullptr, "Z:");
            if (!ym)
                x = float_between(value, end);
            else if (ym > value)
            {
                x = float_between(value, ym);
                if (zm && zm > ym + 2)
                {
                    y = float_between(ym + 2, zm);
                    z = float_between(zm + 2, end);
                }
            }
        }
        return int(COM_SUCCESS);
    });
    const float told[] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        m_reach[i] = rc == COM_SUCCESS && told[i] > 0 ? told[i] : 0;
    return rc;
}

int Com::get_machine_status(int& endX, int& endY, int& endZ, std::string& status,
                            std::string& moveMode, int& s, int& l, int& j, int& f, int timeout)
{
    static const std::regex endstops[] = {std::regex(R"(X-(max|min):\s*(\d+))"),
                                          std::regex(R"(Y-(max|min):\s*(\d+))"),
                                          std::regex(R"(Z-(max|min):\s*(\d+))")};
    static const std::regex statusLine(R"(S:(\d+)\s*L:(\d+)\s*J:(\d+)\s*F:(\d+))");
    int* ends[] = {&endX, &endY, &endZ};
    endX = endY = endZ = s = l = j = f = -1;
    status.clear();
    moveMode.clear();
    m_statusFile.clear();
    m_ownMotion = false;
    const int rc = key_value_query("~M119\r\n", reply_capacity, timeout,
                           [&](const std::string& key, const char* value, const char* data) {
        std::cmatch m;
        if (key == "Endstop")
        {
            for (int i = 0; i < 3; ++i)
                if (std::regex_search(data, m, endstops[i]))
                    *ends[i] = parse_int(m[2].first, m[2].second);
        }
        else if (key == "MachineStatus")
            status = trim_right(value, value + strlen(value));
        else if (key == "MoveMode")
            moveMode = trim_right(value, value + strlen(value));
        else if (key == "CurrentFile")
            m_statusFile = trim_right(value, value + strlen(value));
        else if (key == "Status")
        {
            // Unparsable: the rest of this reply is dropped so it is not read as the answer
            // to the next command.
            if (!std::regex_search(data, m, statusLine))
                return int(COM_UNKNOWN_ERROR);
            int* out[] = {&s, &l, &j, &f};
            for (int i = 0; i < 4; ++i)
                *out[i] = parse_int(m[i + 1].first, m[i + 1].second);
        }
        return int(COM_SUCCESS);
    });
    if (rc == COM_SUCCESS)
        note_motion(status, moveMode);
    return rc;
}

int Com::get_current_position(float& x1, float& x2, float& y, float& z, float& a, float& b,
                              int timeout)
{
    x1 = x2 = y = z = a = b = 0;
    char data[reply_capacity];
    int rc = exchange_data("~M114\r\n", data, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const char* end = data + strlen(data);
    const char* ym = nullptr;
    const char* x1m = strstr(data, "X1:");
    const char* x2m = find(x1m ? x1m + 3 : nullptr, "X2:");
    const char* xm = x1m ? nullptr : strstr(data, "X:");
    if (x1m)
    {
        ym = find(x2m ? x2m + 3 : nullptr, "Y:");
        if (!x2m || x2m == x1m + 3 || !ym || ym == x2m + 3)
            return fail_clear();
    }
    else
    {
        ym = find(xm ? xm + 2 : nullptr, "Y:");
        if (!xm || !ym || ym == xm + 2)
            return fail_clear();
    }
    const char* zm = strstr(ym + 2, "Z:");
    const char* am = find(zm ? zm + 2 : nullptr, "A:");
    if (!zm || zm == ym + 2 || !am || am == zm + 2 || am + 2 >= end)
        return fail_clear();
    x1 = x1m ? float_between(x1m + 3, x2m) : float_between(xm + 2, ym);
    if (x1m)
        x2 = float_between(x2m + 3, ym);
    y = float_between(ym + 2, zm);
    z = float_between(zm + 2, am);
    if (const char* bm = strstr(am + 2, "B:"))
    {
        a = float_between(am + 2, bm);
        if (bm + 2 < end)
            b = float_between(bm + 2, end);
    }
    else
        a = float_between(am + 2, end);
    return expect("ok", timeout);
}

int Com::get_temp(int& t0, int& t0Target, int& t1, int& t1Target, int& bed, int& bedTarget,
                  int timeout)
{
    t0 = t0Target = t1 = t1Target = bed = bedTarget = 0;
    char data[reply_capacity];
    int rc = exchange_data("~M105\r\n", data, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const char* end = data + strlen(data);
    const char* m0 = strstr(data, "T0:");
    const char* slash0 = find(m0, "/");
    const char* mb = find(m0, "B:");
    const char* m1 = find(m0, "T1:");
    const char* slash1 = find(m1, "/");
    const char* slashB = find(mb, "/");
    if (!m0 || !slash0 || !mb || !slashB || (m1 && !slash1))
        return fail_clear();
    t0 = int_between(m0 + 3, slash0);
    if (m1)
    {
        t0Target = int_between(slash0 + 1, m1);
        t1 = int_between(m1 + 3, slash1);
        t1Target = int_between(slash1 + 1, mb);
    }
    else
        t0Target = int_between(slash0 + 1, mb);
    bed = int_between(mb + 2, slashB);
    bedTarget = int_between(slashB + 1, end);
    return expect("ok", timeout);
}

int Com::get_print_progress(int& done, int& total, int timeout)
{
    static const char phrase[] = "SD printing byte";
    char data[reply_capacity];
    int rc = exchange_data("~M27\r\n", data, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const char* at = strlen(data) >= 16 ? strstr(data, phrase) : nullptr;
    const char* slash = strchr(data, '/');
    if (!at || !slash)
        return fail_clear();
    done = int_between(at + sizeof phrase - 1, slash);
    total = int_between(slash + 1, data + strlen(data));
    return expect("ok", timeout);
}

int Com::get_machine_extrdist(float& x, float& y, int timeout)
{
    x = y = 0;
    char data[reply_capacity];
    int rc = exchange_data("~M650\r\n", data, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const char* end = data + strlen(data);
    const char* mx = strstr(data, "X:");
    const char* my = find(mx, "Y:");
    if (!mx || !my || my + 2 >= end)
        return fail_clear();
    x = float_between(mx + 2, my);
    y = float_between(my + 2, end);
    return expect("ok", timeout);
}

int Com::get_projector_status(int& status, int timeout)
{
    static const std::regex pattern(R"(Projector Status:\s*(\d+))");
    status = -1;
    char data[reply_capacity];
    int rc = exchange_data("~M903\r\n", data, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    std::cmatch m;
    if (!std::regex_search(data, m, pattern))
        return fail_clear();
    status = parse_int(m[1].first, m[1].second);
    return expect("ok", timeout);
}

int Com::upload_begin(FileHandle& file, const std::string& printerName,
                      const std::string& checksum, int64_t& size, int timeout)
{
    if (!is_line_safe(printerName, max_file_len) || !is_line_safe(checksum, max_file_len))
        return COM_INVALID_ARGS;
    if (!file.open())
    {
        log_fmt("%s: open file failed", "com_send_file");
        return COM_FILE_FAILURE;
    }
    size = file.get_file_size();
    if (size < 0)
    {
        log_fmt("%s: get file size failed", "com_send_file");
        return COM_FILE_FAILURE;
    }
    // Told by its size alone, a file that changed since its check costs the printer nothing:
    // whatever it holds under the print's name stays as it was.
    if (m_uploadCheck && size != m_uploadCheck->size())
    {
        log_fmt("%s: the file is not the one checked", "com_send_file");
        return COM_FILE_CHANGED_UNSENT;
    }
    if (m_uploadCheck)
        m_uploadCheck->restart();
    // The printer's replies never name the file it prints or holds selected: an open while it
    // does could rewrite that very file.
    const int gated = pass_gate(m_openAct, timeout);
    if (gated != COM_SUCCESS)
        return gated;
    m_uploadSize = size;
    return open_printer_file(printerName, size, timeout);
}

int Com::open_printer_file(const std::string& printerName, int64_t size, int timeout)
{
    LineText text("M28 ");
    const int rc = send_line(text.num(size).text(" ").text(printerName).end_line(), timeout);
    if (rc != COM_SUCCESS)
    {
        log_fmt("%s: send M28 failed", "com_send_file");
        return rc;
    }
    // A printer that refused the open kept what it held; one whose answer did not come, or
    // came wrong, may have opened the file, and so emptied what it held under that name.
    bool refused = false;
    const int answer = open_answer(timeout, &refused);
    m_uploadLeft = after_open(m_uploadLeft, answer == COM_SUCCESS ? UploadLeft::Open
                                            : refused             ? UploadLeft::Untouched
                                                                  : UploadLeft::InDoubt);
    return answer;
}

// What an upload left is one value across its tries. A file an earlier try left open is open
// still, whether this open was refused or went unanswered: the printer either kept it or
// opened it again; a refused open leaves whatever an earlier try left.
Com::UploadLeft Com::after_open(UploadLeft earlier, UploadLeft now)
{
    // The whole file of an earlier try, its close unanswered, opened again: what it holds is open.
    if (earlier == UploadLeft::Whole && now != UploadLeft::Untouched)
        return UploadLeft::Open;
    if (now == UploadLeft::Open || earlier == UploadLeft::Open || earlier == UploadLeft::OpenUntilBack)
        return earlier == UploadLeft::OpenUntilBack ? earlier : UploadLeft::Open;
    return now == UploadLeft::Untouched ? earlier : now;
}

int Com::open_answer(int timeout, bool* refused)
{
    char reply[reply_capacity];
    int rc = answer_start("M28", timeout);
    if (rc != COM_SUCCESS)
    {
        log_fmt(rc == COM_EXECUTE_FAILURE ? "%s: recv invalid M28 response" : "%s: recv M28 failed",
                "com_send_file");
        return rc;
    }
    rc = read_reply(reply, sizeof reply, timeout);
    if (rc != COM_SUCCESS)
    {
        log_fmt("%s: recv 'Writing to file' or 'open failed' failed", "com_send_file");
        return rc;
    }
    if (strncmp(reply, "Writing to file:", 16) == 0)
        return expect("ok", timeout);
    if (refused)
        *refused = true;
    if (strcmp(reply, "out of space") == 0)
    {
        log_fmt("%s: out of space", "com_send_file");
        if (read_reply(reply, sizeof reply, timeout) == COM_SUCCESS && strcmp(reply, "ok") != 0)
            discard_input();
        return COM_OUT_OF_SPACE;
    }
    log_fmt("%s: cmd failure", "com_send_file");
    return fail_clear();
}

int Com::UploadProgress::percent() const
{
    return static_cast<int>(done * top / size);
}

void Com::UploadProgress::advance(int64_t bytes)
{
    done += bytes;
    const int64_t now = get_time();
    pace = now - lastTaken;
    lastTaken = now;
    const int percent = this->percent();
    const bool intervalOver = now - lastTime >= 501;
    // Until the first half second is over, the speed so far.
    if (intervalOver || speed == 0)
    {
        const double seconds = std::max<int64_t>(now - lastTime, 1) / 1000.0;
        speed = static_cast<float>((done - lastDone) / 1024.0 / seconds);
    }
    if (!intervalOver && percent == lastPercent)
        return;
    if (callback && user)
        callback(percent, speed, user);
    // The report point moves on even when nobody listens.
    lastPercent = percent;
    if (intervalOver)
    {
        lastTime = now;
        lastDone = done;
    }
}

// The last speed would otherwise stand for a printer that has stopped taking anything.
void Com::UploadProgress::idle()
{
    if (speed == 0 || get_time() - lastTaken < com_env().idle_speed_ms)
        return;
    speed = 0;
    if (callback && user)
        callback(percent(), speed, user);
}

int Com::next_piece(FileHandle& file, char* piece, int room, int64_t left, int& got)
{
    const int want = static_cast<int>(std::min<int64_t>(room, left));
    if (!file.read_data(piece, want, got))
        return COM_FILE_FAILURE;
    if (got < want)
        return COM_FILE_CHANGED;
    // The printer would print bytes past the announced size as part of the file; a file
    // that goes on has changed since it was sized, and its last piece stays here.
    const bool last = got == left;
    char beyond = 0;
    int more = 0;
    if (last && (!file.read_data(&beyond, 1, more) || more > 0))
        return more > 0 ? COM_FILE_CHANGED : COM_FILE_FAILURE;
    if (!m_uploadCheck)
        return COM_SUCCESS;
    m_uploadCheck->add(piece, got);
    return last && !m_uploadCheck->same() ? COM_FILE_CHANGED : COM_SUCCESS;
}

int Com::stream_file(FileHandle& file, UploadProgress& progress, int& dataResult,
                     const SendFn& send)
{
    char piece[4096];
    for (int64_t left = progress.size;;)
    {
        if (aborted())
        {
            log_fmt("%s: be canceled", "com_send_file");
            dataResult = COM_CANCELED;
            return COM_SUCCESS;
        }
        int got = 0;
        const int read = next_piece(file, piece, sizeof piece, left, got);
        if (read != COM_SUCCESS)
        {
            log_fmt(read == COM_FILE_CHANGED ? "%s: the file is not the one announced"
                                             : "%s: read file failed",
                    "com_send_file");
            dataResult = read;
            return COM_SUCCESS;
        }
        if (got == 0)
            return COM_SUCCESS;
        progress.sentAny = true;
        const int rc = send(piece, got);
        if (rc == COM_CANCELED)
        {
            // Seen while the block waited on the link: ends the upload as one seen here does.
            log_fmt("%s: be canceled", "com_send_file");
            dataResult = COM_CANCELED;
            progress.cutInFlight = true;
            return COM_SUCCESS;
        }
        if (rc != COM_SUCCESS)
            return rc;
        progress.advance(got);
        left -= got;
        if (left == 0)
            return COM_SUCCESS;
    }
}

int Com::run_upload(const std::string& localPath, const std::string& printerName,
                    progress_fn progress, void* user, int topPercent, const std::string& checksum,
                    int timeout, const UploadRules& rules, const DataPhase& phase)
{
    const AbortConsumer consumer(*this);
    // An abort asked while the upload waited its turn is the user's answer to this upload.
    // Nothing goes out then: "~M28" alone would already empty a printer file of that name.
    if (aborted())
    {
        log_fmt("%s: be canceled", "com_send_file");
        return COM_CANCELED;
    }
    FileHandle file(localPath, true, false);
    int64_t size = 0;
    int rc = upload_begin(file, printerName, checksum, size, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    UploadProgress report{progress, user, topPercent, size};
    int data = COM_SUCCESS;
    rc = phase(file, report, data);
    if (rc != COM_SUCCESS)
    {
        if (!rules.closeAfterFailure)
            return rc;
        data = rc;
    }
    const bool longer = !rules.extraOnlyOnCancel || data == COM_CANCELED;
    return upload_end(data, report, printerName, checksum, timeout,
                      longer ? timeout + rules.firstWaitExtraMs : timeout);
}

int Com::upload_end(int dataResult, const UploadProgress& progress,
                    const std::string& printerName, const std::string& checksum, int timeout,
                    int firstTimeout)
{
    const int64_t start = get_time();
    pause(com_env().m29_pause_ms);
    LineText text("M29");
    if (!checksum.empty())
        text.text(" ").text(checksum);
    std::string lines = text.end_line();
    // What the printer took of an upload that did not end whole is closed under the print's
    // own name, where the printer's panel offers it as a job like any other. It is emptied once
    // the close is answered, and only where a reading after the close shows the printer idle:
    // one that started a print at its panel meanwhile may print that very name.
    const bool leftOver = dataResult != COM_SUCCESS && progress.sentAny;
    const int64_t deadline = progress.cutInFlight ? cut_deadline(progress, start) : 0;
    note_sent(lines);
    int written = 0;
    int rc = com_write(lines.data(), static_cast<int>(lines.size()), written,
                       progress.cutInFlight ? std::max(ms_until(deadline), 1) : timeout);
    if (progress.cutInFlight)
        rc = close_after_cut(rc, deadline);
    else if (rc == COM_SUCCESS)
        rc = close_answer(progress.acksDue, firstTimeout);
    if (rc == COM_SUCCESS)
        rc = close_rest(timeout);
    if (leftOver && rc == COM_SUCCESS)
    {
        rc = send_gated_emptying(printerName, timeout);
        if (rc == COM_FILE_KEPT)
        {
            m_uploadLeft = UploadLeft::AsTold;
            return rc;
        }
    }
    // Only the printer's answer tells that nothing of it is left. A close that never went out
    // left the printer's file open, as a failed upload does, not closed under the print's name.
    if (leftOver && rc != COM_SUCCESS && written > 0)
    {
        log_fmt("%s: the file left by the upload was not emptied", "com_send_file");
        m_uploadLeft = UploadLeft::AsTold;
        return COM_FILE_LEFT;
    }
    note_left(dataResult, rc, leftOver, written > 0);
    // A printer that no longer answers the close is lost, whether or not the upload was
    // canceled: the connection has to hear of it.
    const bool linkLost = rc == COM_TIMEOUT || rc == COM_DISCONNECTED || rc == COM_UNKNOWN_ERROR;
    if (dataResult == COM_CANCELED && linkLost)
        return rc;
    return dataResult != COM_SUCCESS ? dataResult : rc;
}

// What the printer holds after the close: an answered emptying left nothing; a close that never
// went out left the file open; one unanswered or unsent after the whole file may have left it
// open, or closed whole.
void Com::note_left(int dataResult, int closed, bool leftOver, bool closeSent)
{
    // All of it went: whether or not the close went out, the printer may hold the file open.
    if (dataResult == COM_SUCCESS && closed != COM_SUCCESS)
        m_uploadLeft = UploadLeft::Whole;
    else if (!closeSent)
        m_uploadLeft = UploadLeft::Open;
    else if (leftOver && closed == COM_SUCCESS)
        m_uploadLeft = UploadLeft::Emptied;
    else
        m_uploadLeft = UploadLeft::AsTold;
}

// The answer to "~M29" after its first line.
int Com::close_rest(int timeout)
{
    const int rc = expect("Done saving file.", timeout);
    return rc != COM_SUCCESS ? rc : expect("ok", timeout);
}

// The printers have no command that removes a file; opening it again for no bytes and
// closing it leaves it empty, and an empty file starts no print. Both lines go out at once,
// so that a printer that reads the open reads the close.
std::string Com::emptying_lines(const std::string& printerName)
{
    LineText open("M28 ");
    return std::string(open.num(0).text(" ").text(printerName).end_line()) + "~M29\r\n";
}

int Com::emptying_answer(int timeout)
{
    int rc = open_answer(timeout);
    if (rc == COM_SUCCESS)
        rc = answer_start("M29", timeout);
    return rc != COM_SUCCESS ? rc : close_rest(timeout);
}

// The close and the emptying each pass the gate: the printer may start a print at its panel
// between them.
int Com::close_left_upload(const std::string& printerName, int timeout, bool empty)
{
    int rc = pass_gate(Act::CloseLeft, timeout);
    if (rc != COM_SUCCESS)
    {
        log_fmt("%s: the file an upload left open was not touched", "com_send_file");
        return rc;
    }
    rc = send_line("~M29\r\n", timeout);
    if (rc == COM_SUCCESS)
        rc = answer_start("M29", timeout);
    if (rc == COM_SUCCESS)
        rc = close_rest(timeout);
    if (rc == COM_SUCCESS && !empty)
    {
        log_fmt("%s: the file an upload sent whole was closed", "com_send_file");
        return rc;
    }
    if (rc == COM_SUCCESS)
        rc = send_gated_emptying(printerName, timeout);
    log_fmt(rc == COM_SUCCESS ? "%s: the file an upload left open was closed and emptied"
                              : "%s: the file an upload left open was not emptied",
            "com_send_file");
    return rc;
}

int Com::settle_left_upload(const std::string& printerName, int timeout, bool empty)
{
    return close_left_upload(printerName, timeout, empty);
}

int Com::read_state(PrinterState& state, int timeout)
{
    int done = 0, total = 0;
    return read_state(state, timeout, done, total);
}

int Com::read_state(PrinterState& state, int timeout, int& done, int& total)
{
    state = PrinterState::unread();
    int endX = 0, endY = 0, endZ = 0, s = 0, l = 0, j = 0, f = 0;
    std::string status, moveMode;
    int rc = get_machine_status(endX, endY, endZ, status, moveMode, s, l, j, f, timeout);
    done = total = 0;
    if (rc == COM_SUCCESS)
        rc = get_print_progress(done, total, timeout);
    if (rc == COM_SUCCESS)
        state = PrinterState::classify(status, moveMode, done, total, m_statusFile);
    else
        m_ownMotion = false;  // half a reading excuses no motion
    log_fmt("%s: the printer is %s (%s, %s, %d of %d, file '%s')", "com_state", state.name(), status.c_str(),
            moveMode.c_str(), done, total, state.file().c_str());
    return rc;
}

int Com::send_gated_emptying(const std::string& printerName, int timeout)
{
    int rc = pass_gate(Act::Emptying, timeout);
    if (rc == COM_SUCCESS)
        rc = send_line(emptying_lines(printerName).c_str(), timeout);
    if (rc == COM_SUCCESS)
        rc = emptying_answer(timeout);
    if (rc != COM_SUCCESS)
        log_fmt("%s: the file was not emptied", "com_send_file");
    return rc;
}

int Com::empty_printer_file(const std::string& printerName, int timeout)
{
    if (!is_line_safe(printerName, max_file_len))
        return COM_INVALID_ARGS;
    return send_gated_emptying(printerName, timeout);
}

// A printer that still reads answers the close as soon as it is through the block on its way,
// whose acknowledgement comes first; one that stopped reading in the middle of the block would
// hold the user, who asked for the cut, for the whole of the printer's waits. A quick printer
// is given the cut's own bound; one that has taken its blocks slowly, twice the time its last
// block took, within the upload's own wait for a block. Before the first block is taken the
// printer's pace is not known: a slow printer is then told from a lost one only by the
// upload's own wait for that block.
int64_t Com::cut_deadline(const UploadProgress& progress, int64_t start)
{
    const ComEnv& env = com_env();
    const int64_t blockWait =
        progress.done == 0 ? env.upload_wait_ms : std::min<int64_t>(2 * progress.pace, env.upload_wait_ms);
    const int64_t due = progress.lastTaken + blockWait;
    return std::max<int64_t>(start + env.m29_pause_ms + env.cut_close_ms, due);
}

// Each line the printer sends shows it reads, and gives it the cut's bound again. A link that
// carried part of a block to a printer that no longer reads can carry no exchange any more.
int Com::close_after_cut(int sent, int64_t deadline)
{
    int rc = sent;
    char reply[reply_capacity];
    for (int lines = 0; rc == COM_SUCCESS; ++lines)
    {
        const int ms = ms_until(deadline);
        int length = 0;
        rc = ms > 0 ? com_readline(reply, sizeof reply, length, ms) : COM_TIMEOUT;
        if (rc != COM_SUCCESS)
            break;
        if (strcmp(reply, "CMD M29 Received.") == 0)
            return COM_SUCCESS;
        if (!is_block_ack(reply) || lines >= max_reply_lines)
            return fail_clear();
        deadline = std::max<int64_t>(deadline, get_time() + com_env().cut_close_ms);
    }
    log_fmt("%s: no answer to the close after the cut, link dropped", "com_send_file");
    drop_link();
    return rc;
}

// The first line of the close's answer, read past the `due` answers still owed to blocks sent
// more than once: they come before it, however late.
int Com::close_answer(int64_t due, int timeout)
{
    return answer_start("M29", timeout, due);
}

int Com::start_print(const std::string& localPath, const std::string& printerFolder,
                     progress_fn progress, void* user, const std::string& checksum, int timeout,
                     start_gate_fn gate, UploadCheck* check)
{
    // An abort asked before the print starts prevents it, one asked as it starts stops it;
    // either way it is spent with this print and must not stop the next one.
    const AbortConsumer consumer(*this);
    m_uploadLeft = UploadLeft::Untouched;
    std::string name;
    FileHandle::get_filename(localPath, name);
    const std::string printerName = printerFolder + name;
    if (!is_line_safe(printerName, max_file_len))
        return COM_INVALID_ARGS;
    if (program_ending())
        return COM_CANCELED;
    m_uploadCheck = check;
    m_openAct = Act::Open;
    int rc = com_send_file(localPath, printerName, progress, user, 99, checksum, timeout);
    m_uploadCheck = nullptr;
    m_openAct = Act::PlainOpen;
    if (rc != COM_SUCCESS)
        return rc;
    if (progress)
        progress(100, 0, user);
    // The printer's save may take a while, the user may still be asked whether to abort, the
    // program may be ending: each is an answer to this print, which then never starts. The
    // gate may have waited long: the last look is right before the selection. A refusal of
    // the gate is the caller's answer, unless the program ends.
    const bool refused = start_stopped() || (gate && !gate(user));
    if (refused && !aborted() && !program_ending())
        m_declined = true;
    if (!refused)
    {
        // A selection replaces whatever print the printer runs or holds, one started at its
        // own panel too: it is read right before the selection, the last moment the protocol
        // leaves. A stop that came meanwhile is the user's answer, told by the emptying.
        const int gated = start_stopped() ? COM_CANCELED : pass_gate(Act::Selection, timeout);
        if (gated != COM_SUCCESS && !start_stopped())
            return gated;
        SelectionWindow window(*this);
        if (!start_stopped())
            return select_print(printerName, timeout);
        // Nothing was selected: the emptying is not hurried by an abort that came as the
        // selection was about to go out.
        window.close();
    }
    return withdraw_print(printerName, timeout);
}

// The printer's answer tells whether the print started. In hand before an abort or the
// program's end came, it is a print started as the user asked. Without it the print may have
// started, whatever ended the wait (the link's own time-out, a cut, a garbled or lost answer):
// it is stopped. Only a printer that said it opened no such file has surely started nothing.
int Com::select_print(const std::string& printerName, int timeout)
{
    bool refused = false;
    const int rc = select_file(printerName, timeout, refused);
    if (rc == COM_OTHER_FILE)
        return stop_other_file(timeout);
    if (refused || (rc == COM_SUCCESS && !start_stopped()))
        return rc;
    return stop_selection(printerName, timeout);
}

// A file the user turned down would be offered on the printer's panel as a print to start:
// it is emptied, as after a cut upload. The program's end turns nothing down: the file the
// user sent stays whole, unselected, to be started from the printer.
int Com::withdraw_print(const std::string& printerName, int timeout)
{
    log_fmt("%s: be canceled", "com_start_print");
    if (!declined())
        return COM_CANCELED;
    const int rc = empty_printer_file(printerName, timeout);
    if (rc == COM_FILE_KEPT)
        return rc;
    return rc == COM_SUCCESS ? COM_CANCELED : COM_FILE_LEFT;
}

// The stop goes out before the printer is released, so that a printer that reads in order
// takes it after the selection, however late it answers that. A printer that does not answer
// the stop either is told nothing more but, for a file the user turned down, its emptying.
int Com::stop_selection(const std::string& printerName, int timeout)
{
    log_fmt("%s: the selection was cut or not answered, stopping the print", "com_start_print");
    give_stop_time(timeout);
    const int stop = stop_after_selection(timeout);
    if (stop != COM_SUCCESS)
    {
        log_fmt("%s: the stop was not answered either: the printer may print", "com_start_print");
        if (declined())
            send_emptying(printerName);
        return COM_PRINT_UNCHECKED;
    }
    if (declined())
    {
        give_stop_time(timeout);
        return withdraw_print(printerName, timeout);
    }
    return start_stopped() ? COM_CANCELED : COM_PRINT_STOPPED;
}

// Between the stop and its answer the printer may still send what it owes the selection.
int Com::stop_after_selection(int timeout)
{
    const char* line = "~M26\r\n";
    int rc = send_line(line, timeout);
    char reply[reply_capacity];
    for (int lines = 0; rc == COM_SUCCESS; ++lines)
    {
        if (lines >= max_reply_lines)
            return fail_clear();
        rc = read_reply(reply, sizeof reply, timeout);
        if (rc == COM_SUCCESS && strcmp(reply, "CMD M26 Received.") == 0)
            return expect("ok", timeout);
    }
    return rc;
}

// The emptying of a declined file after the unanswered stop: only a printer that shows itself
// idle gets it, for one that did not answer the stop may still print that very file.
void Com::send_emptying(const std::string& printerName)
{
    give_stop_time(com_env().selection_stop_ms);
    if (send_gated_emptying(printerName, com_env().selection_stop_ms) != COM_SUCCESS)
        log_fmt("%s: the emptying of the declined file did not go out", "com_start_print");
}

void Com::give_stop_time(int timeout)
{
    const int ms = com_env().selection_stop_ms;
    if (m_bound.load() >= 0)
        bound_waits(ms);
    // A stop the printer answers late is still a stop: told in doubt only once the link has
    // waited for it as for any answer. The program's end is not held that long.
    if (m_selectionBound.load() >= 0)
        bound_selection(program_ending() ? ms : timeout);
}

// The print a selection of another file started is none of this program's: it is stopped at
// once, and its file, not this program's, is left as the printer holds it.
int Com::stop_other_file(int timeout)
{
    log_fmt("%s: the printer opened another file of that name, stopping its print", "com_start_print");
    give_stop_time(timeout);
    return stop_after_selection(timeout) == COM_SUCCESS ? COM_OTHER_FILE : COM_PRINT_UNCHECKED;
}

namespace
{
bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// The words a firmware may write after the number that still mean bytes; another (a "KB",
// say) leaves the number unread rather than misread.
bool byte_unit(const char* word, std::size_t length)
{
    static const char* const units[] = {"bytes", "byte", "B"};
    for (const char* unit : units)
        if (strlen(unit) == length && strncmp(word, unit, length) == 0)
            return true;
    return false;
}
} // namespace

// "File opened: <name> Size: <bytes>", as firmwares write it: blanks around the number, none
// after the colon, a byte unit after it. The last "Size:" counts, the name coming first.
Com::OpenedSize Com::opened_size(const char* reply, int64_t& size)
{
    static const char marker[] = "Size:";
    const char* at = nullptr;
    for (const char* p = strstr(reply, marker); p; p = strstr(p + 1, marker))
        at = p;
    if (!at)
        return OpenedSize::Untold;
    const char* digits = skip_blanks(at + sizeof marker - 1);
    const char* p = digits;
    int64_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p)
    {
        if (value > (INT64_MAX - 9) / 10)
            return OpenedSize::Unreadable;
        value = value * 10 + (*p - '0');
    }
    if (p == digits)
        return OpenedSize::Unreadable;
    const char* unit = skip_blanks(p);
    const char* unitEnd = unit;
    while (*unitEnd && !is_blank(*unitEnd))
        ++unitEnd;
    if (unitEnd != unit && !byte_unit(unit, static_cast<std::size_t>(unitEnd - unit)))
        return OpenedSize::Unreadable;
    if (*skip_blanks(unitEnd))
        return OpenedSize::Unreadable;
    size = value;
    return OpenedSize::Read;
}

// Only a size read for certain and other than the one sent is another file stored under the
// name. A line that tells no size, or none this program can read, is taken as the printer's
// word that it opened the file: the print starts as it always did.
bool Com::same_size_opened(const char* reply)
{
    if (m_uploadSize < 0)
        return true;
    int64_t size = -1;
    const OpenedSize read = opened_size(reply, size);
    if (read == OpenedSize::Read)
        return size == m_uploadSize;
    log_fmt(read == OpenedSize::Untold ? "%s: the printer told no size of the file it opened, not compared"
                                       : "%s: the size of the file the printer opened could not be read, not compared",
            "com_start_print");
    return true;
}

int Com::select_file(const std::string& printerName, int timeout, bool& refused)
{
    refused = false;
    LineText select("M23 ");
    const char* line = select.text(printerName).end_line();
    int rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout);
    char reply[reply_capacity];
    bool same = true;
    static const char* const prefixes[] = {"File opened:", "File selected"};
    for (const char* prefix : prefixes)
    {
        if (rc != COM_SUCCESS)
            return rc;
        rc = read_reply(reply, sizeof reply, timeout);
        if (rc == COM_SUCCESS && strncmp(reply, prefix, strlen(prefix)) != 0)
        {
            refused = strncmp(reply, "open failed", 11) == 0;
            rc = fail_clear();
        }
        else if (rc == COM_SUCCESS && prefix == prefixes[0])
            same = same_size_opened(reply);
    }
    if (rc == COM_SUCCESS)
        rc = expect("ok", timeout);
    return same ? rc : COM_OTHER_FILE;
}

int Com::update_firmware(const std::string& imagePath, const std::string& targetPath,
                         progress_fn progress, void* user, const std::string& checksum,
                         int timeout)
{
    const AbortConsumer consumer(*this);
    m_openAct = Act::FirmwareOpen;
    int rc = com_send_file(imagePath, targetPath, progress, user, 99, checksum, timeout);
    m_openAct = Act::PlainOpen;
    if (rc != COM_SUCCESS)
        return rc;
    // What the printer takes to install goes only to one that shows itself idle now, whatever
    // it showed before the image went.
    rc = pass_gate(Act::Install, timeout);
    if (rc != COM_SUCCESS)
        return rc;
    const char* line = "~M600\r\n";
    rc = send_line(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect_cmd(line, timeout);
    if (rc == COM_SUCCESS)
        rc = expect("succeed", timeout);
    if (rc == COM_SUCCESS)
        rc = expect("ok", timeout);
    if (rc == COM_SUCCESS && progress)
        progress(100, 0, user);
    return rc;
}

} // namespace com
