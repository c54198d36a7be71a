#pragma once

#include "Printer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace comsim
{
// What a printer board does wrong with configuration-memory frames.
struct BoardFault
{
    enum Kind
    {
        Noise,         // bytes before the response frame
        BadCrc,        // the response's CRC is wrong
        ZeroLength,    // a response without payload
        FailStatus,    // the response carries `status` (a failure)
        EndlessNoise,  // bytes without end, from the moment it is armed, for `ms`
    };
    Kind kind;
    int count = 1;
    uint8_t status = 0x02;
    int ms = 5000;
};

// The printer behind a pseudo-terminal: the line protocol, or (in board mode) the
// configuration-memory frames, on the master side; the slave's path is what a serial
// transport opens. The slave is left as a fresh terminal is: cooked.
class PtyFront
{
public:
    explicit PtyFront(Printer& printer);
    ~PtyFront();
    PtyFront(const PtyFront&) = delete;
    PtyFront& operator=(const PtyFront&) = delete;

    const std::string& slave_path() const { return m_path; }
    // Closes the master side: the serial line is gone.
    void hang_up();

    // Returns once the front speaks the chosen protocol.
    void set_board_mode(bool on);
    void arm_board(const BoardFault& fault);
    // True once endless noise is on the line.
    bool noise_started() const { return m_noiseStarted; }
    std::vector<uint8_t> board_memory() const;
    // Every request frame received in board mode, byte for byte.
    std::vector<std::vector<uint8_t>> board_requests() const;

private:
    void run();
    void serve_board();
    void answer(const std::vector<uint8_t>& request);
    void write_bytes(const std::vector<uint8_t>& bytes);

    Printer& m_printer;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_boardMode{false};
    std::atomic<bool> m_inBoard{false};
    std::atomic<bool> m_noiseStarted{false};
    mutable std::mutex m_mutex;
    std::vector<BoardFault> m_faults;
    std::vector<uint8_t> m_memory = std::vector<uint8_t>(512, 0x00);
    std::vector<std::vector<uint8_t>> m_requests;
    std::vector<uint8_t> m_in;
    std::thread m_thread;
};

} // namespace comsim
