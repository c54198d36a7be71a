#pragma once

#include "TestApp.h"
#include "../WaitUntil.h"

#include "back/printer/ComCmd.h"

#include "ComEnv.h"
#include "UsbFake.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>

// The printer layer's seams for one test, shortened waits and a simulated USB bus; all
// restored afterwards.
struct ScopedCom
{
    com::ComEnv saved = com::com_env();
    int savedTimeout = ComCmd::defTimeout;
    comsim::UsbFake bus;
    explicit ScopedCom(int cmdTimeoutMs = 300)
    {
        testApp();
        com::com_env().usb = &bus;
        com::com_env().clear_ms = 100;
        com::com_env().m29_pause_ms = 0;
        com::com_env().upload_wait_ms = 300;
        com::com_env().resend_pause_ms = 20;
        ComCmd::defTimeout = cmdTimeoutMs;
    }
    ~ScopedCom()
    {
        com::com_env() = saved;
        ComCmd::defTimeout = savedTimeout;
    }
    // A printer the device table knows on the bus.
    int plugKnown(comsim::Printer& printer, uint16_t vid, uint16_t pid, const std::string& serial)
    {
        if (!com::get_dev_info(vid, pid))
            com::com_env().devices.push_back({"Hallwin", "", "", vid, pid});
        return bus.plug(printer, vid, pid, serial);
    }
};
