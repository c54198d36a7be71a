#pragma once

#include "Com.h"

#include <csignal>
#include <cstdint>
#include <map>
#include <string>

namespace com
{
// The line protocol over one TCP connection, with the acknowledged block upload.
class ComWifi : public Com
{
public:
    ComWifi(const std::string& ip, uint16_t port, const std::string& logFolder, bool logOn);
    ~ComWifi() override;

    int connect(int timeout, bool control, bool identityCheck) override;
    int disconnect() override;
    int get_com_stat() override;
    int com_write(const char* data, int length, int& written, int timeout) override;
    int com_readline(char* dst, int capacity, int& length, int timeout) override;
    int com_send_file(const std::string& localPath, const std::string& printerName,
                      progress_fn progress, void* user, int topPercent,
                      const std::string& checksum, int timeout) override;
    int com_read(char* buffer, int size, int& received, int timeout) override;
    int com_clear_buffer(int timeout) override;

    int com_send_file_old(const std::string& localPath, const std::string& printerName,
                          progress_fn progress, void* user, int topPercent, int timeout);

protected:
    // The pause and reconnection inside an upload, which the user's abort cuts while
    // AbortCutsWaits lives: 0 once connected again to the same printer, COM_CANCELED after the
    // abort, COM_PRINTER_CHANGED when another printer answers, COM_PRINTER_UNKNOWN when the
    // printer tells no identity to know it by, else COM_UNKNOWN_ERROR.
    int reconnect_in_upload(bool pauseFirst, int timeout);

private:
    struct Block;
    int open_socket(int timeout, bool logFailures);
    void close_socket();
    int wait(short events, int timeout) const;
    int wait_for_block(short events, UploadProgress& progress) const;
    int expect_plain(const char* want, int timeout);
    // The control's exchanges wait `ms` for each line of the answer.
    int control_exchange(const char* line, const char* cmd, const char* answer, int ms);
    void block_sigpipe();
    void unblock_sigpipe(bool sendFailed);
    int send_blocks(FileHandle& file, UploadProgress& progress, int timeout, int& dataResult);
    int send_block(Block& block, UploadProgress& progress, int timeout);
    int write_block(Block& block);
    // How the wait for a block's own answer ended; with Ended, `rc` says why.
    enum class Answer
    {
        Accepted,
        Wrong,  // an error for this block, or an answer nothing was owed
        WaitTimedOut,
        WaitFailed,
        Ended,
    };
    Answer await_answer(const Block& block, UploadProgress& progress, int timeout, int& rc);
    void note_sent(const Block& block, UploadProgress& progress);
    // Counts off an answer owed to block `index`; false when none is owed to it.
    bool take_due(uint64_t index, UploadProgress& progress);
    void drop_link() override;
    int send_raw(const char* piece, int length, int64_t done);
    int retry_after_reconnect(int& reconnects, int failure, int timeout);
    // COM_SUCCESS once a new link to the same printer carries the upload's next try;
    // COM_PRINTER_CHANGED when another printer answers, COM_PRINTER_UNKNOWN when none can be
    // known for the first, else a failure: no new try.
    int restart_after_reset(int rc, int restarts, int timeout);
    // `timeout` for the new link to open, `answer_ms` for the printer's answers on it: the
    // upload's own time-out.
    int relink(int timeout, int answer_ms);
    // Control asked, where `control`, and the identity read, each answer waited `answer_ms`.
    int greet(bool control, std::string& serial, std::string& mac, int answer_ms);
    // How often an upload whose link was reset starts again on a new one.
    static constexpr int max_restarts = 3;
    void note_send_error(int error);
    int upload_result(int rc) const;
    void settle_left_file(int rc);

    std::string m_ip;
    uint16_t m_port;
    int m_sock = -1;
    // The printer's end has closed or reset the link, or it took no new connection; until
    // a connection opens again.
    bool m_linkGone = false;
    // The identity of the printer the first connection reached, and whether it asked control:
    // every new link inside an upload is checked against them.
    std::string m_serial;
    bool m_control = true;
    // Why the link no longer reaches the printer it was made to; COM_SUCCESS while it does.
    int m_stranger = 0;
    int printer_check() const override { return m_stranger; }
    // Answers the printer owes this connection, by block: one for each copy sent.
    std::map<uint32_t, int> m_due;
    sigset_t m_pipeSet;
    sigset_t m_savedMask;
};

} // namespace com
