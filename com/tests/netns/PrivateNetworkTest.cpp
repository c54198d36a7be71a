// Discovery on the system's own interfaces, inside the private network that
// in_private_network.sh makes: the interface filter, the printers' ports and the query.
#include "DiscoveryFront.h"

#include "ComFact.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace com;

namespace
{
// Rebuilds one interface's entry as the search prints it. The closing blank line is part of it, so
// a match covers the entire entry.
std::string block(const char* name, const char* ip, const char* broadcast, const char* subnet,
                  const char* mask)
{
    return std::string("name: ") + name + "\nip: " + ip + "\nbroadcast: " + broadcast +
           "\nsubnet: " + subnet + "\nnetmask: " + mask + "\n\n";
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A second member of the group on v1 that reads each query's time to live.
struct TtlListener
{
    // The socket is opened by this initialiser, before the constructor's body sets its options.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    TtlListener()
    {
        const int on = 1;
        // Both reuse options have to be set before bind, since the simulated printer's front
        // already listens on port 19000.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        // Asks the kernel to attach each datagram's time to live as a control message; ttls()
        // finds it there.
        setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(19000);
        inet_pton(AF_INET, "225.0.0.9", &a.sin_addr);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ip_mreq join{};
        join.imr_multiaddr = a.sin_addr;
        // Joins the group on the interface that owns this address, which is v1.
        inet_pton(AF_INET, "192.0.2.129", &join.imr_interface);
        EXPECT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
    }
    ~TtlListener() { close(fd); }
    // Empties the queue without waiting, as the poll time-out is 0, so it has to be called after
    // the search has sent its queries. Every datagram gets a fresh msghdr because recvmsg
    // overwrites the control length.
    std::vector<int> ttls()
    {
        std::vector<int> seen;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1)
        {
            char data[64];
            char control[64];
            iovec io{data, sizeof data};
            msghdr m{};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            if (recvmsg(fd, &m, 0) < 0)
                break;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                    seen.push_back(*reinterpret_cast<int*>(CMSG_DATA(c)));
        }
        return seen;
    }
};
} // namespace

TEST(PrivateNetwork, DiscoveryOnSystemInterfaces)
{
    // The addresses and interface names below exist only in the prepared network, so the test
    // stops here when started directly.
    ASSERT_NE(std::getenv("STRATIVO_PRIVATE_NETWORK"), nullptr)
        << "start this program through in_private_network.sh";
    comsim::Printer printer;
    printer.set_name("Namespace printer");
    comsim::DiscoveryFront front(printer, 8899, 19000, "192.0.2.129");
    TtlListener listener;

    // The search prints the interfaces it looks at, and that text is checked at the end.
    testing::internal::CaptureStdout();
    std::vector<wifi_dev> devs;
    const int rc = ComFact().list_dev(devs);
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_EQ(rc, COM_SUCCESS);
    // Asked on both subnets, listed once.
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_STREQ(devs[0].ip, "192.0.2.129");
    EXPECT_STREQ(devs[0].name, "Namespace printer");
    EXPECT_EQ(devs[0].port, 8899);
    EXPECT_EQ(devs[0].pid, printer.product_id());

    std::map<std::string, std::string> portOfSender;
    for (const std::string& q : front.query_bytes())
    {
        // A query is 8 bytes: the sender's IPv4 address in the first four, its port in the rest.
        // The size is asserted before the address is read from the raw bytes.
        ASSERT_EQ(q.size(), 8u);
        char ip[16];
        inet_ntop(AF_INET, q.data(), ip, sizeof ip);
        portOfSender[ip] = q.substr(4);
    }
    // The port is in network byte order followed by two zero bytes: 0x4650 is 18000 and 0x4651 is
    // 18001, one per chosen interface. The explicit length 4 keeps the zeros, which would
    // otherwise end the string.
    EXPECT_EQ(portOfSender, (std::map<std::string, std::string>{
                                {"192.0.2.1", std::string("\x46\x50\0\0", 4)},     // 18000
                                {"192.0.2.129", std::string("\x46\x51\0\0", 4)}}));  // 18001
    const std::vector<int> ttls = listener.ttls();
    EXPECT_FALSE(ttls.empty());
    // A time to live of 1 means that no router passes the query on.
    for (int ttl : ttls)
        EXPECT_EQ(ttl, 1);

    // Every usable interface printed, the chosen ones once more; no loopback, no tunnel,
    // nothing that is down.
    const std::string v0 = block("v0", "192.0.2.1", "192.0.2.127", "192.0.2.0", "255.255.255.128");
    const std::string v1 =
        block("v1", "192.0.2.129", "192.0.2.255", "192.0.2.128", "255.255.255.128");
    const std::string v2 = block("v2", "192.0.2.2", "192.0.2.127", "192.0.2.0", "255.255.255.128");
    EXPECT_EQ(count(out, v0), 2) << out;
    EXPECT_EQ(count(out, v1), 2) << out;
    EXPECT_EQ(count(out, v2), 1) << out;
    for (const char* absent : {"name: lo\n", "name: t0\n", "name: v3\n"})
        EXPECT_EQ(count(out, absent), 0) << absent;
}
