/*
 * Builds the process-wide settings on first use and sends fixed waits to their hook, or to a real
 * sleep.
 */
#include "ComEnv.h"

#include "libusb_io.h"

#include <chrono>
#include <thread>

namespace com
{
ComEnv& com_env()
{
    static ComEnv env = [] {
        // Static because the record keeps its address.
        static libusb_io library;
        ComEnv e;
        e.usb = &library;
        return e;
    }();
    return env;
}

void com_pause(int ms)
{
    if (com_env().pause)
        com_env().pause(ms);
    else if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace com
