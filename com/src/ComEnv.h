#pragma once

#include "ComDevices.h"
#include "ComListEnv.h"

#include <cstdint>
#include <vector>

namespace com
{
class usb_io;

// The printer layer's fixed waits in one process-wide record, so that tests can shorten
// them before a transport runs. The defaults are the waits the printers are built for.
struct ComEnv
{
    int m29_pause_ms = 500;          // between the last upload byte and "~M29"
    int clear_ms = 1000;             // how long a failed exchange drains late reply lines
    int upload_wait_ms = 5000;       // readiness wait for each upload block and its ack
    int reconnect_pause_ms = 30000;  // pause before reconnecting inside an upload, and
                                     // the reconnection's own time-out
    int resend_pause_ms = 1500;      // pause before a block is sent again
    int cut_close_ms = 1000;         // wait for the close of an upload cut mid-block
    int idle_speed_ms = 1000;        // nothing taken for this long: no speed to show
    int selection_stop_ms = 300;     // what the stop of a print selection gets of its own
                                     // once a bound or the program's end cut the wait for
                                     // the selection's answer (after the user's abort it is
                                     // awaited as any answer); the emptying of a declined
                                     // file as much again
    // Every fixed wait above goes through here; tests may watch them.
    void (*pause)(int ms) = nullptr;
    // The clock (monotonic ms) the record of this program's own motion is timed by; tests may
    // set one they advance themselves. None: get_time().
    int64_t (*motion_clock)() = nullptr;
    usb_io* usb = nullptr;                  // the USB library in use; libusb by default
    std::vector<cw_device> devices = default_device_table();  // USB printers accepted
    discovery_env discovery = discovery_from_environment();
    serial_scan_env serial;
};

ComEnv& com_env();

// Sleeps for one of the fixed waits (through the seam when one is set).
void com_pause(int ms);

} // namespace com
