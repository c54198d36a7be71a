// Scanning for printers on a thread of its own: the simulated USB bus and discovery
// answered by simulated printers on loopback addresses only.
#include "PrinterTestSupport.h"

#include "back/ComScanThd.h"

#include "DiscoveryFront.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Runs a ComScanThd to its end and checks the USB and network lists it leaves in its members. The
// lists are read only after the finished signal has arrived, when the thread no longer writes
// them. Network results are compared as a set of address and product id, so the order in which
// printers answer does not matter.
const uint16_t VID = com::printer_vendor_id;
const uint16_t KIV = 0x7F09;
const uint16_t KIV2 = 0x7F06;

// The watcher lives on the calling thread, so the signal is queued to it and the plain bool is set
// there. It also ends the connection on return, so a later scan cannot write to this call's flag.
void scan(ComScanThd& thread)
{
    bool finished = false;
    QObject watcher;
    QObject::connect(&thread, &QThread::finished, &watcher, [&] { finished = true; });
    thread.start(QThread::InheritPriority);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}

std::set<std::pair<std::string, int>> network(const ComScanThd& thread)
{
    std::set<std::pair<std::string, int>> found;
    for (const com::wifi_dev& d : thread.m_wifiDevs)
        found.insert({d.ip, d.pid});
    return found;
}

} // namespace

TEST(ComScanThd, ListsCatalogueMachinesAndReplacesEachScan)
{
    ScopedCom env;
    comsim::Printer kiv(comsim::Model::OskaruIII), kiv2, stranger, usb1, usb2;
    comsim::DiscoveryFront a(kiv, 8899);
    auto b = std::make_unique<comsim::DiscoveryFront>(kiv2, 8898, a.port());
    comsim::DiscoveryFront c(stranger, 8897, a.port());
    // An id outside the catalogue: this printer shares the discovery port with the others but must
    // not be listed.
    c.set_product_id(0x1234);
    env.discoverOnLoopback(a.port());
    const int plugged = env.plugKnown(usb1, VID, KIV2, "KV2-1");
    env.plugKnown(usb2, VID, 0x7F33, "NO-MACHINE");

    ComScanThd thread;
    EXPECT_TRUE(thread.m_usbDevs.empty());
    EXPECT_TRUE(thread.m_wifiDevs.empty());
    scan(thread);
    EXPECT_EQ(network(thread),
              (std::set<std::pair<std::string, int>>{{a.address(), KIV}, {b->address(), KIV2}}));
    ASSERT_EQ(thread.m_usbDevs.size(), 1u);
    EXPECT_STREQ(thread.m_usbDevs[0].serial_number, "KV2-1");

    // The same thread again, after a printer went away on each side.
    const std::string kivAddress = a.address();
    b.reset();
    env.bus.unplug(plugged);
    // Lists that were appended to rather than replaced would still hold the two printers that went
    // away.
    scan(thread);
    EXPECT_EQ(network(thread), (std::set<std::pair<std::string, int>>{{kivAddress, KIV}}));
    EXPECT_TRUE(thread.m_usbDevs.empty());
}

TEST(ComScanThd, NoPrinterLeavesBothListsEmpty)
{
    ScopedCom env;
    uint16_t silentPort = 0;
    {
        comsim::Printer gone;
        comsim::DiscoveryFront front(gone, 8899);
        // The front is destroyed at the end of this block, which leaves a port number where no
        // simulated printer answers.
        silentPort = front.port();
    }
    env.discoverOnLoopback(silentPort);
    ComScanThd thread;
    scan(thread);
    EXPECT_TRUE(thread.m_usbDevs.empty());
    EXPECT_TRUE(thread.m_wifiDevs.empty());
}
