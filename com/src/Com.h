#pragma once

#include "ComErrno.h"
#include "FileHandle.h"
#include "OwedAnswers.h"
#include "PrinterState.h"
#include "UploadCheck.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace com
{
// Monotonic milliseconds: elapsed times must not jump when the wall clock is set.
int64_t get_time();
// The clock of the record of this program's own motion (ComEnv::motion_clock, else get_time).
int64_t motion_time();

typedef void (*progress_fn)(int percent, float speed, void* user);
// Asked on the link's thread once a print file is on the printer, right before the print is
// selected: false, and the print is not started. It may wait (for the user's answer); who
// makes it wait ends the wait when the print start is aborted.
typedef bool (*start_gate_fn)(void* user);

// One open printer connection. The base holds what every transport shares (the line
// buffer, the upload abort flag, the log, the CRC table) and speaks the printers' line
// protocol over the eight transport operations. Used by one thread at a time; only the
// abort flag is written from another thread.
class Com
{
public:
    Com(std::string logFolder, bool logOn);
    virtual ~Com();
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;

    virtual int connect(int timeout, bool control, bool identityCheck) = 0;
    virtual int disconnect() = 0;
    virtual int get_com_stat() = 0;
    virtual int com_write(const char* data, int length, int& written, int timeout) = 0;
    virtual int com_readline(char* dst, int capacity, int& length, int timeout) = 0;
    virtual int com_send_file(const std::string& localPath, const std::string& printerName,
                              progress_fn progress, void* user, int topPercent,
                              const std::string& checksum, int timeout) = 0;
    virtual int com_read(char* buffer, int size, int& received, int timeout) = 0;
    virtual int com_clear_buffer(int timeout) = 0;

    static int clear_log(const std::string& folder, int maxAgeSeconds);
    // Logs one line. A log that cannot be opened or written is given up, never the
    // connection: the printer is served on without it.
    int com_log(const char* text);
    static const char* error_str(int code);
    uint32_t crc32(const void* data, int length) const;
    bool check_crc32(const std::string& path, uint32_t& crc) const;
    // Ends the running upload, or the next one to start, with COM_CANCELED; safe from any
    // thread. `declined`: the user turned the print down: its file is emptied and a print it
    // started is stopped, whatever ends the program meanwhile; a wait for the printer's answer
    // to the selection ends at once. Not declined (the program's end cuts the print short):
    // the file stays whole, and a print the printer has answered as started runs on.
    int abort_start_print(bool declined = true);
    // Forgets an abort that arrived after the operation it was meant for had ended; the
    // caller knows, the transport cannot.
    void clear_abort()
    {
        m_abort = false;
        m_declined = false;
    }
    // The program ends: from now on no link selects a print, and one selected as this came is
    // stopped at once, on the link's own thread, whatever the program's other threads do.
    // Safe in a signal handler. `ending` false only for tests that go on in the same process.
    static void set_program_ending(bool ending);
    static bool program_ending();
    // Empty when there is no log.
    const std::string& log_path() const { return m_logPath; }
    // What the printer holds under the name of the last upload, as far as its result code does
    // not tell it already.
    enum class UploadLeft
    {
        Untouched,  // nothing went out that opens the printer's file
        AsTold,     // the result code tells it all
        Emptied,    // the printer answered that it emptied what it took
        Open,       // the printer answered the open, and what it took is left open, no close
                    // sent
        OpenUntilBack,  // ... until the next connection to the printer closes and empties it
        InDoubt,    // the open went out unanswered: the printer may have emptied what it held
                    // under that name, or kept it whole
        Whole,      // all of it went, but the close was not answered as it should be, or never
                    // went out: it may hold the file open still, or closed whole, not selected
        WholeUntilBack,  // ... until the next connection to the printer closes it
    };
    UploadLeft upload_left() const { return m_uploadLeft; }
    // What the last gate read of the printer (Unread where it read nothing): why an act it kept
    // back was not sent, in the printer's own terms.
    const PrinterState& gate_state() const { return m_gateState; }
    // The user turned the last print start down (see abort_start_print), as it ended.
    bool start_declined() const { return m_endedDeclined; }
    // Bounds every wait of the link from outside, so that it can be ended whatever the
    // printer does; safe from any thread. The waits under way and those to come end within
    // `ms` from now, with COM_CANCELED once that has passed; a later call sets a new bound
    // (negative: none), for an exchange that still deserves its short chance.
    void bound_waits(int ms);

    // Commands without data.
    int set_machine_name(const std::string& name, int timeout);
    int set_machine_extrcnt(unsigned count, int timeout);
    int set_machine_extrdist(bool hasX, bool hasY, float x, float y, int timeout);
    int homing(bool x, bool y, bool z, int timeout);
    int jog(bool hasX, bool hasY, bool hasZ, bool hasE, bool hasF, float x, float y, float z,
            float e, float f, int timeout);
    int jog_to(bool hasX, bool hasY, bool hasZ, bool hasE, bool hasF, float x, float y, float z,
               float e, float f, int timeout);
    int set_coordinate_mode(bool absolute, int timeout);
    int stop_jog(int timeout);
    int set_current_extruder(bool first, int timeout);
    int start_fan(int timeout);
    int stop_fan(int timeout);
    int set_led_color(unsigned char r, unsigned char g, unsigned char b, unsigned f, int timeout);
    int set_coordinate(bool hasX, bool hasY, bool hasZ, bool hasE, float x, float y, float z,
                       float e, int timeout);
    int enable_stepper_motor(int timeout);
    int disable_stepper_motor(int timeout);
    int set_extruder_temp(bool first, int temp, int timeout);
    int set_platform_temp(int temp, int timeout);
    int pause_print(int timeout);
    int continue_print(int timeout);
    int abort_print(int timeout);
    // The stop ("~M26") of the print of the printer's file `printerPath` only: sent where a fresh
    // reading right before it shows that very file printing, heating or paused, as the printer
    // names it; else nothing is sent, COM_NOT_THAT_PRINT (COM_PRINTER_STATE_UNREAD where the
    // state went untold), and gate_state() tells what the printer was doing.
    int stop_named_print(const std::string& printerPath, int timeout);
    int open_servo(int timeout);
    int close_servo(int timeout);
    int open_projector(int timeout);
    int close_projector(int timeout);
    int show_gray_picture(unsigned char level, int timeout);
    int show_picture(unsigned char number, int timeout);
    int check_size(int x, int y, int z, int tool, int timeout);

    // Queries.
    int get_machine_info(std::string& type, std::string& name, std::string& firmware,
                         std::string& serial, float& x, float& y, float& z, int& toolCount,
                         std::string& mac, int timeout);
    int get_current_position(float& x1, float& x2, float& y, float& z, float& a, float& b,
                             int timeout);
    int get_machine_status(int& endX, int& endY, int& endZ, std::string& status,
                           std::string& moveMode, int& s, int& l, int& j, int& f, int timeout);
    int get_temp(int& t0, int& t0Target, int& t1, int& t1Target, int& bed, int& bedTarget,
                 int timeout);
    int get_print_progress(int& done, int& total, int timeout);
    int get_machine_extrdist(float& x, float& y, int timeout);
    int get_projector_status(int& status, int timeout);
    // What the printer is doing, read fresh ("~M119", then "~M27") right before a decision
    // that acts on it; Unread, with the failure, when either read fails.
    int read_state(PrinterState& state, int timeout);
    // The same reading, with the print progress it read (0 of 0 where it failed).
    int read_state(PrinterState& state, int timeout, int& done, int& total);
    // The print file the last status reply named (get_machine_status); empty where it named none.
    const std::string& status_file() const { return m_statusFile; }
    // The acts that change what the printer holds or starts; each goes out only through pass_gate().
    enum class Act
    {
        Open,       // the open of a print's upload ("~M28 <size> <name>")
        PlainOpen,  // the open of an upload that is neither a print's nor the firmware's (sent
                    // by the transports' own callers: tests, benchmarks)
        FirmwareOpen,  // the open of a firmware image's upload
        Install,    // "~M600", the firmware image taken to be installed
        Continue,   // "~M24", only to a printer that shows its print paused
        Selection,  // "~M23"
        Emptying,   // "~M28 0 <name>" and its "~M29"
        CloseLeft,  // "~M29" of a file an upload left open
        Control,    // a command of the control panel or the on-board preferences: a move, heat,
                    // a fan, a setting; only to a printer idle or moving at this program's bidding
        StopNamed,  // "~M26", only to a printer that shows the print of the file named
    };
    // Right before a command of the panel or of the on-board preferences goes out: COM_SUCCESS
    // where a fresh reading shows the printer idle, or homing or moving as this program asked
    // it (own_motion); else nothing is to be sent: COM_PRINTER_BUSY, or COM_PRINTER_STATE_UNREAD
    // where its state was not told, and gate_state() tells what it was doing.
    int pass_control_gate(int timeout) { return pass_gate(Act::Control, timeout); }
    // Whether the last status reading showed the printer homing or moving as this program asked
    // it on this connection (homing, jog, jog_to), and not at its own panel's bidding: a
    // reading that shows anything else ends the record of what was asked, and so does the time
    // the motion asked needs (its length at its feed, homing's own bound): the same homing or
    // moving read after it is the printer's own, however it followed.
    bool own_motion() const { return m_ownMotion; }
    // The motion this program asked on this connection that may still be running, and the latest
    // it can end (on motion_time()); `kinds` 0 where none may run: none asked, its time over, a
    // reading that showed it ended, or a stop the printer answered.
    enum MotionKind
    {
        kAskedHoming = 1,
        kAskedMoving = 2,
    };
    struct AskedMotion
    {
        int kinds = 0;
        int64_t until = 0;
    };
    AskedMotion asked_motion() const;
    // A new link to a printer that an earlier, lost one left with `left` asked of it: where that
    // motion can still run and a fresh reading shows the printer homing or moving as it was
    // asked, the stop ("~M112") goes at once; `stopped` tells whether it went. COM_SUCCESS, or
    // the failure of the reading or of the stop.
    int stop_left_motion(const AskedMotion& left, bool& stopped, int timeout);

    // Composite operations. A print start that is aborted, or that `gate` refuses, once the
    // file is whole on the printer leaves the printer idle and its file empty; the program's
    // end leaves the file whole. With a `check`, only the bytes it holds go: a file that is no
    // longer them fails with COM_FILE_CHANGED_UNSENT before "~M28" where its size tells, else
    // with COM_FILE_CHANGED, its last piece unsent and the printer's file emptied, and is never
    // selected.
    // A selection answered with a file of another size than the one sent started a file that is
    // not this one: its print is stopped at once, nothing else is sent, and the start ends with
    // COM_OTHER_FILE (COM_PRINT_UNCHECKED when the stop was not answered).
    // A selection the printer does not answer may have started the print: it is stopped, and
    // the start ends with COM_PRINT_STOPPED when the printer answered the stop,
    // COM_PRINT_UNCHECKED when it did not (COM_CANCELED after a stopped abort). A file to be
    // emptied whose emptying the printer did not answer ends the start with COM_FILE_LEFT; one
    // the gate kept from going out (the printer not idle right before it) with COM_FILE_KEPT,
    // the file left as it is.
    // The printer's state is read fresh (read_state) right before each open of the upload and
    // right before the selection, and only an idle printer is acted on: its replies never name
    // the file it prints or holds selected, which an open could rewrite and a selection would
    // replace. Not idle before an open: COM_PRINTER_BUSY (COM_PRINTER_STATE_UNREAD when its state
    // was not told), nothing of this try sent. Not idle before the selection: the same codes,
    // the file whole on the printer, unselected.
    // upload_left() tells what the printer holds after all the upload's tries: a try that ends
    // before its open (a busy printer, a changed file, an abort, another printer at the
    // address: COM_PRINTER_CHANGED) leaves what an earlier try left, a file left open
    // included (OpenUntilBack).
    int start_print(const std::string& localPath, const std::string& printerFolder,
                    progress_fn progress, void* user, const std::string& checksum, int timeout,
                    start_gate_fn gate = nullptr, UploadCheck* check = nullptr);
    // Leaves the printer's file of that name empty, so that its panel offers nothing of it to
    // print: COM_SUCCESS once the printer has answered so; COM_FILE_KEPT, nothing sent, where
    // the printer was not idle right before (it may print or hold that very file).
    int empty_printer_file(const std::string& printerName, int timeout);
    // Closes and empties the file an upload given up left open on this printer, only where a
    // fresh reading of its state (read_state) shows it idle: not printing, busy or in error, no
    // print file selected. COM_SUCCESS once it answered the emptying; COM_FILE_IN_USE, nothing
    // of the file touched, where it showed otherwise; else the failure of the reads or of the
    // close.
    // `empty` false: the file was sent whole and the user did not turn it down; it is closed
    // only, and COM_SUCCESS once the printer answered the close.
    int settle_left_upload(const std::string& printerName, int timeout, bool empty = true);
    int update_firmware(const std::string& imagePath, const std::string& targetPath,
                        progress_fn progress, void* user, const std::string& checksum,
                        int timeout);

    // What the size in a selection's answer ("File opened: <name> Size: <bytes>") says.
    enum class OpenedSize
    {
        Read,        // `size` holds it
        Untold,      // the answer names no size
        Unreadable,  // a size this program cannot read for certain (another unit, say)
    };
    static OpenedSize opened_size(const char* reply, int64_t& size);

    // Configuration-memory frames of a printer board: 0xD5, length, payload, CRC-8.
    static uint8_t crc8(const uint8_t* data, int length);
    int send_command(uint8_t command, int address, const uint8_t* data, int length);
    int parse_response();
    int send_init();
    int read_eeprom(int address, uint8_t* buffer, int length);
    int write_eeprom(int address, const uint8_t* data, int length);
    int clear_firmware_parameters();
    static constexpr int max_frame_data = 250;

    // Longest texts a command line carries; longer ones, or ones holding control bytes,
    // are refused unsent: a line break would start a second command.
    static constexpr std::size_t max_name_len = 119;
    static constexpr std::size_t max_file_len = 120;

    // What a printer can make the log hold: each line is cut to max_log_line bytes, and a
    // log that reaches max_log_file ends with one line saying that logging stopped.
    static constexpr std::size_t max_log_line = 1024;
    static constexpr int64_t max_log_file = int64_t(4) << 20;
    // Most lines one reply may have; a printer that sends more fails the command with
    // COM_OVERFLOW. Each line is bounded by the reader's capacity, so is the reply.
    static constexpr int max_reply_lines = 64;

protected:
    static constexpr uint32_t line_capacity = 4096;
    static constexpr int reply_capacity = 128;

    // Fills buffer space with whatever arrives within waitMs (negative: no limit);
    // got 0 means the other end closed.
    struct Refill
    {
        virtual ~Refill() = default;
        virtual int operator()(char* at, int room, int& got, int waitMs) = 0;
    };
    // Line extraction shared by the transports: a line split over several reads is
    // completed within the one time-out.
    int read_line(char* dst, int capacity, int& length, int timeout, Refill& refill);
    bool line_buffer_empty() const { return m_fill == 0; }
    void reset_line_buffer() { m_pos = m_fill = 0; }

    // Upload text exchange around a transport's data phase. The beginning also opens and
    // sizes the local file.
    struct UploadProgress;
    int upload_begin(FileHandle& file, const std::string& printerName,
                     const std::string& checksum, int64_t& size, int timeout);
    // "~M29" after the data phase; after an upload that did not end whole, the printer's
    // file of that name is emptied too, once the close is answered and the gate lets it:
    // COM_FILE_LEFT tells that the printer did not answer so, COM_FILE_KEPT that it was not
    // idle (nothing emptied).
    int upload_end(int dataResult, const UploadProgress& progress, const std::string& printerName,
                   const std::string& checksum, int timeout, int firstTimeout);
    // Opens the close of an upload cut while a block was on its way, once "~M29" went out
    // with the result `sent`: its first answer, read past the acknowledgements still due, until
    // `deadline`; a printer that no longer reads loses the link.
    int close_after_cut(int sent, int64_t deadline);
    // The first line of the close's answer, past the `due` block answers that may come before it.
    int close_answer(int64_t due, int timeout);
    // Closes the file an upload given up left open on the printer, and empties it.
    int close_left_upload(const std::string& printerName, int timeout, bool empty);
    // A new link: nothing sent before is answered on it.
    void forget_late_answers();
    // When the printer must have answered the close of a cut that began at `start`.
    static int64_t cut_deadline(const UploadProgress& progress, int64_t start);
    void set_upload_left(UploadLeft left) { m_uploadLeft = left; }
    static UploadLeft after_open(UploadLeft earlier, UploadLeft now);
    // Ends a link that can no longer carry an exchange; transports with nothing to end keep it.
    virtual void drop_link() {}

    // Progress of one upload, counted in bytes the printer has taken, and reported only to a
    // caller that gave both a callback and a user pointer: at each new percent, so that a
    // printer that stops answering leaves the bar at what it took, and else about twice a
    // second, with the speed measured over such half seconds. A stretch in which nothing
    // was taken has no speed.
    struct UploadProgress
    {
        progress_fn callback;
        void* user;
        int top;
        int64_t size;
        int64_t done = 0;
        int64_t lastTime = get_time();
        int64_t lastDone = 0;
        int64_t lastTaken = get_time();
        int lastPercent = 0;
        float speed = 0;
        // Time the printer took for the last block it took, from the one before.
        int64_t pace = 0;
        // The cancel came while a block was on its way, before the printer took it.
        bool cutInFlight = false;
        // Some of the file may have reached the printer.
        bool sentAny = false;
        // Answers still owed to blocks sent more than once; they come before the close's own.
        int64_t acksDue = 0;
        void advance(int64_t bytes);
        // Called while the upload waits on the printer.
        void idle();
        int percent() const;
    };
    // The unframed data phase: the file in pieces of up to 4096 bytes through `send`
    // (0, or a code that ends the upload at once) until the size announced, a cancel
    // (dataResult 15), a read failure (dataResult 14) or a file that is not what was announced
    // (dataResult 18): one that ends before the size, goes on past it, or differs from the
    // upload's check. Never a byte more or fewer than announced goes.
    using SendFn = std::function<int(const char*, int)>;
    int stream_file(FileHandle& file, UploadProgress& progress, int& dataResult,
                    const SendFn& send);
    // The next piece of an upload that has `left` bytes to go: COM_SUCCESS, COM_FILE_FAILURE
    // or COM_FILE_CHANGED.
    int next_piece(FileHandle& file, char* piece, int room, int64_t left, int& got);

    // One try of an upload: "~M28", the transport's data phase, "~M29". What the upload left
    // is set back by the caller once per upload (set_upload_left), never per try: a try that
    // ends before its open leaves what an earlier one left. The phase returns 0 (its
    // outcome in dataResult) or a code that fails the upload; after such a failure the
    // printer's file is closed only when the transport does so. The first "~M29" reply is
    // awaited firstWaitExtraMs longer, always or only after a cancel.
    struct UploadRules
    {
        int firstWaitExtraMs;
        bool extraOnlyOnCancel;
        bool closeAfterFailure;
    };
    using DataPhase = std::function<int(FileHandle&, UploadProgress&, int& dataResult)>;
    int run_upload(const std::string& localPath, const std::string& printerName,
                   progress_fn progress, void* user, int topPercent, const std::string& checksum,
                   int timeout, const UploadRules& rules, const DataPhase& phase);

    void log_fmt(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void log_data(const char* prefix, const char* data, int length);

    bool aborted() const { return m_abort.load(); }

    // Waits for `events` on `fd` up to `timeout` ms (negative: no limit), within the bound
    // bound_waits set: COM_SUCCESS ready, COM_TIMEOUT, COM_CANCELED once the bound has passed
    // (or at an abort while AbortCutsWaits lives),
    // COM_UNKNOWN_ERROR for a failed wait. poll, not select: a large program has descriptors
    // beyond select's fixed set.
    int wait_fd(int fd, short events, int timeout) const;
    // One of the fixed waits of the protocol, cut short by the bound.
    void pause(int ms) const;
    // What is left of the bound bound_waits set, in ms: 0 once it has passed, -1 with none.
    // For waits that cannot be woken, taken in short slices with this checked between them.
    int64_t bound_left() const;

    // An abort belongs to the operation that is running or the next one to start: it is
    // kept until such an operation ends, whichever way, and only then dropped, so that
    // one asked before the upload begins is not lost and one that came too late does
    // not stop a later upload. An upload inside a print is no operation of its own: an
    // abort asked as it ends still belongs to the print that goes on with it.
    struct AbortConsumer
    {
        Com& com;
        explicit AbortConsumer(Com& c) : com(c) { ++com.m_abortOwners; }
        ~AbortConsumer()
        {
            if (--com.m_abortOwners != 0)
                return;
            com.m_endedDeclined = com.m_declined.load();
            com.clear_abort();
        }
        AbortConsumer(const AbortConsumer&) = delete;
        AbortConsumer& operator=(const AbortConsumer&) = delete;
    };

    // While one lives, the user's abort cuts the link's waits as a bound that has passed does:
    // the pauses and reconnections of an upload's data phase, which would hold a Yes for a
    // minute on a lost link. The close that follows the cut has its own short bound.
    class AbortCutsWaits
    {
    public:
        explicit AbortCutsWaits(Com& c) : m_com(c) { m_com.m_abortCutsWaits = true; }
        ~AbortCutsWaits() { m_com.m_abortCutsWaits = false; }
        AbortCutsWaits(const AbortCutsWaits&) = delete;
        AbortCutsWaits& operator=(const AbortCutsWaits&) = delete;

    private:
        Com& m_com;
    };

    std::string m_mac;

private:
    bool take_line(char* dst, int capacity, int& length, int& rc);
    void open_log();
    void write_log(const char* a, std::size_t na, const char* b, std::size_t nb);
    bool put_log(const char* text, std::size_t length);
    // A log line: time stamp, text and the note of what was cut.
    static constexpr std::size_t log_line_room = max_log_line + 128;

    int send_line(const char* line, int timeout);
    // Notes the commands in `text`, about to go out, as owed an answer.
    void note_sent(const std::string& text);
    // The first line of the answer to command `code`, past the answers the printer still owed
    // earlier commands and the `acksDue` answers still owed to upload blocks.
    // An answer that `tellsState` is never an earlier command's of the same code.
    int answer_start(const std::string& code, int timeout, int64_t acksDue = 0, bool tellsState = false);
    int read_reply(char* dst, int capacity, int timeout);
    // Before a query that tells a state: where an answer given up to a command of its code may
    // still come, or never, the query's own answer could not be told from it. One exchange of a
    // code nothing owes settles it: the printer answers in order, so whatever it still sends of
    // the answers given up comes before that exchange's answer, or never.
    int settle_owed(const std::string& code, int timeout);
    int expect(const char* want, int timeout, int capacity = reply_capacity);
    int expect_cmd(const char* line, int timeout, bool tellsState = false);
    int exchange(const char* line, int timeout);
    int exchange_data(const char* line, char* data, int timeout);
    int fail_clear();
    void discard_input();
    // `refused`: the printer answered that it opened no such file, so nothing started.
    // COM_OTHER_FILE: the file the printer opened is not of the size sent.
    int select_file(const std::string& printerName, int timeout, bool& refused);
    bool same_size_opened(const char* reply);
    int stop_other_file(int timeout);
    // Whether the print under way must not start: its abort was asked or the program ends.
    bool start_stopped() const { return aborted() || program_ending(); }
    bool declined() const { return m_declined.load(); }
    // Right before an act goes out, in this order: the printer is the one the act was decided
    // for (printer_check); a fresh reading shows it idle; the user's stop, read last, does not
    // hold back what the stop itself needs (an emptying, a close). COM_SUCCESS, and the caller
    // sends; else nothing is sent: COM_PRINTER_BUSY or COM_PRINTER_STATE_UNREAD before an open or
    // a selection, COM_FILE_KEPT before an emptying, COM_FILE_IN_USE before a close of a file
    // left open, COM_CANCELED after the stop, or printer_check's code.
    // `file`: for StopNamed, the printer's file whose print it must show.
    int pass_gate(Act act, int timeout, const std::string& file = std::string());
    // Whether the link still reaches the printer this connection was made to; COM_SUCCESS, or
    // why not.
    virtual int printer_check() const { return COM_SUCCESS; }
    // The size of the last upload opened: what the selection's answer must name.
    int64_t m_uploadSize = -1;
    // Sends the emptying of the printer's file of that name once the gate lets it.
    int send_gated_emptying(const std::string& printerName, int timeout);
    int select_print(const std::string& printerName, int timeout);
    int withdraw_print(const std::string& printerName, int timeout);
    int stop_selection(const std::string& printerName, int timeout);
    int stop_after_selection(int timeout);
    void send_emptying(const std::string& printerName);
    // Gives the stop of a selection, or what follows it, a time of its own within the bounds
    // that cut the waits before: `timeout` after the user's abort, selection_stop_ms at the
    // program's end.
    void give_stop_time(int timeout);
    // Bounds the waits of the selection under way, `ms` from now (negative: none).
    void bound_selection(int ms);
    // From the moment the selection may go out until its stop is over, the user's abort cuts
    // the link's waits; closed, it cuts nothing and leaves no bound behind.
    class SelectionWindow
    {
    public:
        explicit SelectionWindow(Com& c);
        ~SelectionWindow() { close(); }
        void close();
        SelectionWindow(const SelectionWindow&) = delete;
        SelectionWindow& operator=(const SelectionWindow&) = delete;

    private:
        Com& m_com;
    };
    int open_printer_file(const std::string& printerName, int64_t size, int timeout);
    // `refused`: the printer answered that it opened nothing.
    int open_answer(int timeout, bool* refused = nullptr);
    int close_rest(int timeout);
    void note_left(int dataResult, int closed, bool leftOver, bool closeSent);
    static std::string emptying_lines(const std::string& printerName);
    int emptying_answer(int timeout);
    using KeyValueFn = std::function<int(const std::string&, const char*, const char*)>;
    int key_value_query(const char* line, int capacity, int timeout, const KeyValueFn& onLine);

    // The motion this program asked of the printer and has not yet seen end, and the latest it
    // can end on motion_time().
    int m_askedMotion = 0;
    int64_t m_motionUntil = 0;
    bool m_ownMotion = false;
    // The machine's reach as its identity told it (mm; 0 untold): the bound of a homing or of a
    // move to a coordinate.
    float m_reach[3] = {0, 0, 0};
    // Notes a motion of `kind` asked now that needs `ms`: it runs after what was asked before.
    void note_asked(int kind, int64_t ms);
    int64_t homing_ms() const;
    static int64_t move_ms(float length, float feed);
    int64_t reach_ms(float feed) const;
    // The kind of motion a status reading shows (0: none).
    static int motion_shown(const std::string& status, const std::string& moveMode);
    void note_motion(const std::string& status, const std::string& moveMode);
    UploadLeft m_uploadLeft = UploadLeft::Untouched;
    PrinterState m_gateState = PrinterState::unread();
    // The print file the last status reply named, where it named one.
    std::string m_statusFile;
    OwedAnswers m_owed;
    std::unique_ptr<char[]> m_line;
    uint32_t m_lineCap = line_capacity;
    uint32_t m_pos = 0;
    uint32_t m_fill = 0;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_abortCutsWaits{false};
    // The check of the print file being uploaded; none outside start_print.
    UploadCheck* m_uploadCheck = nullptr;
    // How the upload's opens pass the gate: a print's and a firmware image's each wait for a
    // fresh reading of an idle printer.
    Act m_openAct = Act::PlainOpen;
    std::atomic<bool> m_declined{false};
    // Whether the operation that ended last had been turned down; used by the connection's
    // thread only.
    bool m_endedDeclined = false;
    // A selection's answer may be awaited; the bound an abort the user asked meanwhile set.
    // Both change under the lock, so that no abort cuts a selection window already closed.
    std::mutex m_selectionMutex;
    bool m_selecting = false;
    std::atomic<int64_t> m_selectionBound{-1};
    // The bound of the waits in monotonic ms, -1 none; the wake-up descriptor tells a wait
    // under way that it changed.
    std::atomic<int64_t> m_bound{-1};
    int m_wake = -1;
    // Operations under way that own the abort; used by the connection's thread only.
    int m_abortOwners = 0;
    std::string m_logFolder;
    bool m_logOn;
    std::string m_logPath;
    std::unique_ptr<FileHandle> m_log;
    int64_t m_logSize = 0;
    std::unique_ptr<char[]> m_logLine;
    uint32_t m_crcTable[256];
};

} // namespace com
