// Finding printers on USB, the network and serial ports, and making their transports.
#include "ComTestSupport.h"
#include "DiscoveryFront.h"
#include "PtyFront.h"
#include "UsbFake.h"

#include "ComFact.h"
#include "ComSerial.h"
#include "ComUsb.h"
#include "ComWifi.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <map>
#include <netinet/in.h>
#include <sys/stat.h>

using namespace com;
using namespace comtest;
using comsim::UsbFake;

namespace
{
const uint16_t VID = printer_vendor_id;
const uint16_t PID = printer_product_id;

// Discovery on the loopback interface only, with a time to live of 0, at the group port
// of the test's own simulated printers.
struct LoopbackDiscovery : ScopedEnv
{
    // The default is a single loopback interface. Base port 0 lets the system pick a free sending
    // port, so tests running side by side do not collide.
    explicit LoopbackDiscovery(uint16_t groupPort,
                               std::vector<net_iface> ifaces = {{"lo", "127.0.0.1", "255.0.0.0"}})
    {
        com_env().discovery.interfaces = std::move(ifaces);
        com_env().discovery.group_port = groupPort;
        com_env().discovery.base_port = 0;
        com_env().discovery.ttl = 0;
    }
};

// Replies arrive in no fixed order, so the tests look devices up by address. Duplicates would
// merge here, which is why the size of the list is checked separately.
std::map<std::string, wifi_dev> by_ip(const std::vector<wifi_dev>& devs)
{
    std::map<std::string, wifi_dev> m;
    for (const wifi_dev& d : devs)
        m[d.ip] = d;
    return m;
}

// The count includes the two dot entries and the descriptor of the listing itself, so only the
// difference between two counts means anything.
int open_descriptors()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir))
        ++n;
    closedir(dir);
    return n;
}

// Reads a number in network order: bytes 0x1F 0x90 give 0x1F90, or 8080. The casts to unsigned
// char keep a byte such as 0x90 from being sign-extended where char is signed.
uint16_t bytes16(const std::string& s, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 |
                                 static_cast<unsigned char>(s[at + 1]));
}

// A UDP socket holding a port on an address, so that binding it again fails.
struct HeldPort
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    explicit HeldPort(const char* address)
    {
        // The port is left 0, so bind takes any free one and getsockname then tells which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~HeldPort() { close(fd); }
};
} // namespace

// The offsets follow from the field sizes: in usb_dev 2 + 132 = 134, 134 + 132 = 266 and 266 + 132
// = 398, which is even, so vid needs no padding. Reordering or resizing a field shifts those after
// it and fails here.
TEST(ComFact, DeviceRecordLayout)
{
    EXPECT_EQ(offsetof(usb_dev, bus_number), 0u);
    EXPECT_EQ(offsetof(usb_dev, device_address), 1u);
    EXPECT_EQ(offsetof(usb_dev, manufacturer), 2u);
    EXPECT_EQ(offsetof(usb_dev, product), 134u);
    EXPECT_EQ(offsetof(usb_dev, serial_number), 266u);
    EXPECT_EQ(offsetof(usb_dev, vid), 398u);
    EXPECT_EQ(offsetof(usb_dev, pid), 400u);
    EXPECT_EQ(offsetof(wifi_dev, ip), 128u);
    EXPECT_EQ(offsetof(wifi_dev, port), 144u);
    EXPECT_EQ(offsetof(wifi_dev, spare), 146u);
    EXPECT_EQ(offsetof(wifi_dev, pid), 148u);
    EXPECT_EQ(offsetof(wifi_dev, occupied), 150u);
    EXPECT_EQ(sizeof(serial_dev::path), 132u);
}

TEST(ComFactNetwork, TwoPrintersOneAnsweringTwice)
{
    comsim::Printer lab;
    lab.set_name("Lab printer");
    lab.set_occupied(true);
    comsim::DiscoveryFront first(lab, 8899);
    first.set_spare(0xABCD);
    first.set_answers(2);
    comsim::Printer small(comsim::Model::OskaruIII);
    small.set_name("Small one");
    // The second printer listens on the first one's group port, so a single query reaches both.
    // The two bytes of 0x1234 differ, so a swapped port would read 0x3412 and fail.
    comsim::DiscoveryFront second(small, 0x1234, first.port());
    LoopbackDiscovery env(first.port());

    std::vector<wifi_dev> devs(3);  // an earlier listing's devices go
    ASSERT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    // Three replies came in, two of them from the same printer; a repeated reply must not add a
    // second entry.
    ASSERT_EQ(devs.size(), 2u);
    auto found = by_ip(devs);
    ASSERT_EQ(found.count(first.address()), 1u);
    ASSERT_EQ(found.count(second.address()), 1u);
    const wifi_dev& a = found[first.address()];
    EXPECT_STREQ(a.name, "Lab printer");
    EXPECT_EQ(a.port, 8899);
    EXPECT_EQ(a.spare, 0xABCD);
    EXPECT_EQ(a.pid, 0x7F06);
    EXPECT_EQ(a.occupied, 1);
    const wifi_dev& b = found[second.address()];
    EXPECT_STREQ(b.name, "Small one");
    EXPECT_EQ(b.port, 0x1234);
    EXPECT_EQ(b.pid, 0x7F09);
    EXPECT_EQ(b.occupied, 0);

    // One query, heard by both: the sending address, its port, two zero bytes.
    const auto queries = first.query_bytes();
    ASSERT_EQ(queries.size(), 1u);
    ASSERT_EQ(queries[0].size(), 8u);
    // The length is given because the address holds zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(queries[0].substr(0, 4), std::string("\x7f\x00\x00\x01", 4));
    EXPECT_NE(bytes16(queries[0], 4), 0);
    EXPECT_EQ(queries[0].substr(6), std::string(2, '\0'));
    EXPECT_EQ(second.query_bytes(), queries);
}

// The size of the reply is varied against a record of fixed layout. The 131-character name is cut
// to 127 to leave room for the zero in name[128]. The 100-byte reply ends before the port and the
// model, and the 10-byte one is all name, so both numbers stay 0 there.
TEST(ComFactNetwork, ReplyShapes)
{
    struct Case
    {
        std::string name;
        std::size_t size;
        std::string kept;
        uint16_t port, pid;
    } cases[] = {
        {std::string(131, 'n'), 140, std::string(127, 'n'), 8899, 0x7F06},
        {"Short", 100, "Short", 0, 0},                  // missing bytes read as zero
        {"Long", 160, "Long", 8899, 0x7F06},            // bytes past 140 ignored
        {std::string(140, 'x'), 10, "xxxxxxxxxx", 0, 0},  // no terminating zero
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        comsim::Printer printer;
        printer.set_name(c.name);
        comsim::DiscoveryFront front(printer, 8899);
        front.set_reply_size(c.size);
        LoopbackDiscovery env(front.port());
        std::vector<wifi_dev> devs;
        ASSERT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
        ASSERT_EQ(devs.size(), 1u);
        EXPECT_EQ(std::string(devs[0].name), c.kept);
        EXPECT_EQ(devs[0].port, c.port);
        EXPECT_EQ(devs[0].pid, c.pid);
        // The last byte is zero whatever came in, so the name can be read as a string without
        // running into the address.
        EXPECT_EQ(devs[0].name[127], '\0');
    }
}

TEST(ComFactNetwork, OneQueryPerSubnetInSubnetOrder)
{
    comsim::Printer printer;
    comsim::DiscoveryFront front(printer, 8899);
    {
        LoopbackDiscovery env(front.port(), {{"a", "127.0.0.1", "255.0.0.0"},
                                             {"b", "127.0.0.5", "255.0.0.0"}});
        std::vector<wifi_dev> devs;
        ASSERT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
        EXPECT_EQ(devs.size(), 1u);
        const auto queries = front.query_bytes();
        ASSERT_EQ(queries.size(), 1u);
        EXPECT_EQ(queries[0].substr(0, 4), std::string("\x7f\x00\x00\x01", 4));
    }

    // Two subnets, given in reverse order; a printer answering both is listed once.
    int rc = COM_UNKNOWN_ERROR;
    std::vector<wifi_dev> devs;
    uint16_t base = 0;
    // The listing needs both base and base + 1 free, which another process may upset at any
    // moment, so a failed round is tried again with a new port.
    for (int attempt = 0; attempt < 20 && rc != COM_SUCCESS; ++attempt)
    {
        // The temporary closes its socket at the end of this statement, which leaves the number
        // free for the listing.
        base = HeldPort("127.0.0.1").port;  // free a moment ago; the next one may be taken
        LoopbackDiscovery env(front.port(), {{"b", "127.0.1.1", "255.255.255.0"},
                                             {"a", "127.0.0.1", "255.255.255.0"}});
        com_env().discovery.base_port = base;
        rc = ComFact().list_dev(devs);
    }
    ASSERT_EQ(rc, COM_SUCCESS);
    EXPECT_EQ(devs.size(), 1u);
    const auto queries = front.query_bytes();
    // One query from the first part and two from this one. The count holds even after failed
    // rounds only if a listing that cannot bind its ports sends nothing.
    ASSERT_EQ(queries.size(), 3u);
    std::map<uint16_t, std::string> sender_of_port;
    // Entry 0 belongs to the first part. The other two are keyed by the port they carry, so the
    // order in which they arrived does not matter.
    for (std::size_t i = 1; i < 3; ++i)
        sender_of_port[bytes16(queries[i], 4)] = queries[i].substr(0, 4);
    EXPECT_EQ(sender_of_port[base], std::string("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(sender_of_port[static_cast<uint16_t>(base + 1)], std::string("\x7f\x00\x01\x01", 4));
}

TEST(ComFactNetwork, NoInterfaceStillWaits)
{
    // With no interface there is nothing to ask, yet the listing keeps its waiting time of at
    // least half a second and reports success with an empty list.
    LoopbackDiscovery env(19000, {});
    std::vector<wifi_dev> devs(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(devs.empty());
}

TEST(ComFactNetwork, PortInUseFailsWithEverySocketClosed)
{
    comsim::Printer printer;
    comsim::DiscoveryFront front(printer, 8899);
    HeldPort held("127.0.1.1");
    // Interface 0 gets a free port; interface 1 the held one.
    LoopbackDiscovery env(front.port(), {{"a", "127.0.0.1", "255.255.255.0"},
                                         {"b", "127.0.1.1", "255.255.255.0"}});
    // Interface n uses base + n. If the held port is 40001, base is 40000, so interface 1 asks for
    // 40001 on the address where it is taken.
    com_env().discovery.base_port = static_cast<uint16_t>(held.port - 1);
    // Counted after the simulated printer and the held port have opened their sockets, so any
    // surplus later would come from the listing.
    const int before = open_descriptors();
    std::vector<wifi_dev> devs(2);
    EXPECT_EQ(ComFact().list_dev(devs), COM_UNKNOWN_ERROR);
    // A failure also empties the list, so the two old entries cannot be taken for found printers.
    EXPECT_TRUE(devs.empty());
    EXPECT_EQ(open_descriptors(), before);
}

TEST(ComFactNetwork, EnvironmentOverride)
{
    // The override gives one interface and the group port. It also turns the base port from 18000
    // to 0 and the time to live from 1 to 0, and it keeps the multicast group.
    discovery_env env;
    ASSERT_TRUE(parse_discovery_override("127.0.0.1:19000", env));
    ASSERT_TRUE(env.interfaces.has_value());
    ASSERT_EQ(env.interfaces->size(), 1u);
    EXPECT_EQ((*env.interfaces)[0].address, "127.0.0.1");
    EXPECT_EQ(env.group, "225.0.0.9");
    EXPECT_EQ(env.group_port, 19000);
    EXPECT_EQ(env.base_port, 0);
    EXPECT_EQ(env.ttl, 0);
    // The address must be numeric and the port between 1 and 65535 with nothing after it; 65536 no
    // longer fits 16 bits.
    for (const char* bad : {"", "127.0.0.1", ":19000", "localhost:19000", "127.0.0.1:0",
                            "127.0.0.1:65536", "127.0.0.1:19000x", "127.0.0.1:"})
    {
        // A rejected text changes nothing, not even the part that parsed, so the caller can go on
        // with the defaults.
        discovery_env untouched;
        EXPECT_FALSE(parse_discovery_override(bad, untouched)) << bad;
        EXPECT_FALSE(untouched.interfaces.has_value()) << bad;
        EXPECT_EQ(untouched.group_port, 19000) << bad;
        EXPECT_EQ(untouched.ttl, 1) << bad;
    }
    const discovery_env defaults;
    EXPECT_EQ(defaults.base_port, 18000);
    EXPECT_FALSE(defaults.interfaces.has_value());
}

TEST(ComFactSerial, ListsModemPortsOnly)
{
    ScopedEnv env;
    TempDir dev;
    // With its 146 characters this name alone exceeds serial_dev::path. Such a port is left out,
    // since a shortened path would name another device.
    const std::string longName = "ttyACM" + std::string(140, '9');
    for (const std::string& name : {std::string("tty.usbmodem14101"), std::string("ttyACM0"),
                                    std::string("cu.usbmodem14101"), longName})
        ASSERT_EQ(symlink("/dev/null", (dev.path + "/" + name).c_str()), 0);
    dev.file("ttyACM1", "a regular file");
    ASSERT_EQ(mkdir((dev.path + "/ttyACM2").c_str(), 0755), 0);
    // A link to a regular file is refused while links to /dev/null pass, so it is the target of a
    // link that must be a character device.
    ASSERT_EQ(symlink((dev.path + "/ttyACM1").c_str(), (dev.path + "/ttyACM3").c_str()), 0);
    com_env().serial.folder = dev.path;

    std::vector<serial_dev> devs(1);
    ASSERT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    // A folder is read in no fixed order, so the paths are compared as a set.
    std::set<std::string> paths;
    for (const serial_dev& d : devs)
        paths.insert(d.path);
    EXPECT_EQ(paths, (std::set<std::string>{dev.path + "/tty.usbmodem14101", dev.path + "/ttyACM0"}));

    com_env().serial.folder = dev.path + "/missing";
    EXPECT_EQ(ComFact().list_dev(devs), COM_UNKNOWN_ERROR);
    EXPECT_TRUE(devs.empty());
}

TEST(ComFactUsb, ListsKnownPrinters)
{
    ScopedEnv env;
    UsbFake bus;
    com_env().usb = &bus;
    // Printers are recognised by the table in the environment, so adding a row is enough for the
    // listing to accept another product id.
    com_env().devices.push_back({"Hallwin", "Other", "", VID, 0x7F33});
    comsim::Printer a, b, c, d;
    bus.plug(a, VID, PID, "KV2-A");
    bus.plug(b, VID, 0x7F44, "FOREIGN");  // same maker, not in the table
    // plug returns a number for the device, which is used below to arm faults on this one alone.
    // It sits between two good printers, so the lists show whether the search went on past it.
    const int closed = bus.plug(c, VID, 0x7F33, "OTHER-C");
    bus.plug(d, VID, PID, "KV2-D");

    std::vector<usb_dev> devs(5);
    ASSERT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_STREQ(devs[0].serial_number, "KV2-A");
    EXPECT_STREQ(devs[0].manufacturer, "Hallwin");
    EXPECT_STREQ(devs[0].product, a.type_name().c_str());
    EXPECT_EQ(devs[0].vid, VID);
    EXPECT_EQ(devs[0].pid, PID);
    EXPECT_EQ(devs[0].bus_number, 1);
    EXPECT_STREQ(devs[1].serial_number, "OTHER-C");
    EXPECT_EQ(devs[1].pid, 0x7F33);
    EXPECT_STREQ(devs[2].serial_number, "KV2-D");
    EXPECT_NE(devs[0].device_address, devs[2].device_address);
    // Reading the strings means opening each device; no handle may stay open, or a later
    // connection could find the device busy.
    EXPECT_EQ(bus.open_handles(), 0);

    // A printer held elsewhere is missing, and the code says such a printer exists.
    bus.arm(closed, UsbFake::Fault::OpenFails);
    // An error code does not mean an empty list: the two printers that opened are still returned,
    // and the one after the failure was reached.
    EXPECT_EQ(ComFact().list_dev(devs), COM_CONNECT_FAILURE);
    ASSERT_EQ(devs.size(), 2u);
    EXPECT_STREQ(devs[1].serial_number, "KV2-D");

    // A failed string stays empty; the others are read.
    bus.arm(closed, UsbFake::Fault::StringFails);
    EXPECT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_STREQ(devs[1].manufacturer, "");
    EXPECT_STREQ(devs[1].serial_number, "OTHER-C");

    // No descriptor ends the listing.
    bus.arm(closed, UsbFake::Fault::DescriptorFails);
    // Unlike a failed open, this stops the search: only the printer before the faulty one is
    // listed, and KV2-D is not reached.
    EXPECT_EQ(ComFact().list_dev(devs), COM_ACCESS_FAILURE);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(bus.open_handles(), 0);

    bus.fail_init(true);
    EXPECT_EQ(ComFact().list_dev(devs), COM_INIT_LIB_FAILURE);
    EXPECT_TRUE(devs.empty());
}

// No fake bus is installed, so the search runs on the machine's own USB and expects that no known
// printer is attached to it.
TEST(ComFactUsb, RealLibraryFindsNoPrinter)
{
    ScopedEnv env;
    std::vector<usb_dev> devs(1);
    EXPECT_EQ(ComFact().list_dev(devs), COM_SUCCESS);
    EXPECT_TRUE(devs.empty());
}

TEST(ComFact, EachTransportComesUnconnected)
{
    ScopedEnv env;
    TempDir logs;
    UsbFake bus;
    com_env().usb = &bus;
    comsim::Printer printer;
    bus.plug(printer, VID, PID, "KV2-000123");
    comsim::TcpFront tcp(printer);
    comsim::PtyFront pty(printer);
    usb_dev usb{};
    // The transport finds its device by this serial number, so it has to equal the one plugged in
    // above.
    std::strcpy(usb.serial_number, "KV2-000123");
    usb.vid = VID;
    usb.pid = PID;
    serial_dev serial{};
    std::strcpy(serial.path, pty.slave_path().c_str());

    ComFact fact;
    // create_com hands over a raw pointer that the caller owns, so each is wrapped at once. The
    // kind is filled in afterwards because it is tested on the stored pointer.
    struct Made
    {
        std::unique_ptr<Com> com;
        bool rightKind;
    } made[] = {
        {std::unique_ptr<Com>(fact.create_com(usb, logs.path, false)), false},
        {std::unique_ptr<Com>(fact.create_com(VID, PID, logs.path, false)), false},
        {std::unique_ptr<Com>(fact.create_com("127.0.0.1", tcp.port(), logs.path, false)), false},
        {std::unique_ptr<Com>(fact.create_com(serial, logs.path, false)), false},
    };
    // dynamic_cast gives null for any other class, which becomes false here.
    made[0].rightKind = dynamic_cast<ComUsb*>(made[0].com.get());
    made[1].rightKind = dynamic_cast<ComUsb*>(made[1].com.get());
    made[2].rightKind = dynamic_cast<ComWifi*>(made[2].com.get());
    made[3].rightKind = dynamic_cast<ComSerial*>(made[3].com.get());
    for (Made& m : made)
    {
        EXPECT_TRUE(m.rightKind);
        // The status is 1 until connect succeeds and 0 after it; creating a transport opens no
        // link yet.
        EXPECT_EQ(m.com->get_com_stat(), 1);
        EXPECT_EQ(m.com->connect(3000, false, false), COM_SUCCESS);
        EXPECT_EQ(m.com->get_com_stat(), 0);
        // All four transports lead to the same simulated printer, and two of them to the same USB
        // device, so each lets go before the next connects.
        m.com->disconnect();
    }
    // A vendor id of 0 is refused when the transport is made, with an exception rather than a
    // later connection error.
    EXPECT_THROW(fact.create_com(0, PID, logs.path, false), std::runtime_error);
}
