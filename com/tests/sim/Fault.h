#pragma once

#include <cstdint>
#include <string>

namespace comsim
{
// What the simulated printer does wrong, armed per command code, for every command, or
// per upload block.
enum class FaultKind
{
    // How the reply travels (command replies).
    Silence,        // no reply at all
    Delay,          // the reply after `ms`
    Split,          // the reply in three writes `ms` apart
    CloseMidReply,  // half the reply, then the connection closes
    Reset,          // the connection is reset (linger 0) instead of a reply
    Hold,           // the first `lines` lines of the reply, the rest once the test releases it
    AnswerOnNext,   // the first `lines` lines of the reply, the rest once the next command has
                    // arrived: a printer that answers just after the link gave up waiting
    Twice,          // the whole reply, then the whole reply again
    StopReading,    // no reply, and nothing more read on this connection: a printer whose
                    // link is stuck (it still notices the other end going away)
    AnswerInDrain,  // the reply once the other end, having given up waiting for it, drains
                    // its input for `ms` (see peer_draining); once it sends again, if it
                    // never does
    // What the reply says.
    WrongCmd,       // the CMD line names another command
    CorruptOk,      // "ok" comes out garbled
    MissingOk,      // no "ok" at the end
    LongLine,       // a 200-character data line
    EndlessData,    // data lines without "ok" for `ms` (or until the next command)
    StatusFlood,    // "MachineStatus: <status>" `lines` times as fast as the link takes
                    // them (0: until the link ends), then the usual reply
    BadData,        // the data line cannot be parsed (status, temperature, progress ...)
    ControlFailed,  // "~M601" is refused as if another host held the printer
    OutOfSpace,     // "~M28" is answered "out of space"
    // What the printer does.
    LateStart,      // "~M23" selects the file, but the print begins only after `lines`
                    // status requests (0: not before the test starts it), the printer
                    // reporting READY meanwhile; a stop drops the selection. Armed beside
                    // a Hold on the same command, both strike
    // Acknowledgements of upload blocks.
    AckDrop,        // block stored, acknowledgement never sent
    AckCorrupt,     // acknowledgement garbled
    AckMisnumber,   // acknowledgement names the previous block
    AckError,       // "N<i> error", block not stored
    AckDelay,       // block stored, acknowledgement after `ms`, nothing read meanwhile
    AckHold,        // block stored, acknowledgement held until the test releases it, nothing
                    // read meanwhile
    AckReset,       // block not stored, the link reset instead of the acknowledgement
    AckStopReading, // block stored, no acknowledgement, and nothing more read on this
                    // connection (see StopReading)
    AckThenReset,   // block stored and acknowledged, then the link reset: the route fails
                    // between the last block and the close
};

struct Fault
{
    FaultKind kind;
    std::string code;  // command code ("M115"); empty: every command
    int block = -1;    // block faults: that index; -1 any block
    int count = 1;     // how many times it strikes
    int ms = 0;        // pause for Delay, Split, EndlessData and AckDelay
    int64_t lines = 0; // StatusFlood: status lines sent; Hold, AnswerOnNext: reply lines
                       // written before the hold; LateStart: status requests before the
                       // print begins
};

} // namespace comsim
