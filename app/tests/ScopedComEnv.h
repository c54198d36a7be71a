#pragma once

#include "back/printer/ComCmd.h"

#include "ComEnv.h"
#include "ComListEnv.h"
#include "UsbFake.h"

// The printer layer's seams for one test, shortened waits, a simulated USB bus and network
// discovery on the loopback interface only; all restored afterwards.
struct ScopedComEnv
{
    com::ComEnv saved = com::com_env();
    int savedTimeout = ComCmd::defTimeout;
    comsim::UsbFake bus;
    explicit ScopedComEnv(int cmdTimeoutMs = 300)
    {
        com::com_env().usb = &bus;
        com::com_env().clear_ms = 100;
        com::com_env().m29_pause_ms = 0;
        com::com_env().upload_wait_ms = 300;
        com::com_env().resend_pause_ms = 20;
        // A printer that reads answers the close of a cut upload long before this.
        com::com_env().cut_close_ms = 5000;
        ComCmd::defTimeout = cmdTimeoutMs;
        discoverOnLoopback(kNoPrinters);
    }
    ~ScopedComEnv()
    {
        com::com_env() = saved;
        ComCmd::defTimeout = savedTimeout;
    }
    // A group port at which no simulated printer listens.
    static constexpr uint16_t kNoPrinters = 9;

    // Discovery asks on the loopback interface alone, at the group port of `port`, so a
    // query never reaches a real network.
    static void discoverOnLoopback(uint16_t port)
    {
        com::com_env().discovery.interfaces = std::vector<com::net_iface>{{"lo", "127.0.0.1", "255.0.0.0"}};
        com::com_env().discovery.group_port = port;
        com::com_env().discovery.base_port = 0;
        com::com_env().discovery.ttl = 0;
    }

    // A printer the device table knows on the bus.
    int plugKnown(comsim::Printer& printer, uint16_t vid, uint16_t pid, const std::string& serial)
    {
        if (!com::get_dev_info(vid, pid))
            com::com_env().devices.push_back({"Hallwin", "", "", vid, pid});
        return bus.plug(printer, vid, pid, serial);
    }
};
