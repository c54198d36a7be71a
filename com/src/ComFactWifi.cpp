// Network discovery: one multicast query per subnet, one shared wait, the replies.
#include "ComFact.h"

#include "ComEnv.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace com
{
namespace
{
constexpr int wait_ms = 500;
constexpr int reply_size = 140;
// A flood of datagrams must not keep the caller draining one socket for ever.
constexpr int max_replies_per_socket = 1024;

struct iface
{
    std::string name;
    in_addr address;
    in_addr netmask;
    std::string subnet() const;
};

std::string dotted(in_addr a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string iface::subnet() const
{
    return dotted(in_addr{address.s_addr & netmask.s_addr});
}

void print_iface(const iface& i)
{
    const in_addr broadcast{i.address.s_addr | ~i.netmask.s_addr};
    std::printf("name: %s\nip: %s\nbroadcast: %s\nsubnet: %s\nnetmask: %s\n\n", i.name.c_str(),
                dotted(i.address).c_str(), dotted(broadcast).c_str(), i.subnet().c_str(),
                dotted(i.netmask).c_str());
}

// The system's interfaces a printer can answer on: up, IPv4, neither loopback nor a
// point-to-point link.
std::vector<iface> system_interfaces()
{
    std::vector<iface> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::fprintf(stderr, "getifaddrs failed: %s\n", std::strerror(errno));
        return found;
    }
    for (const ifaddrs* a = list; a; a = a->ifa_next)
    {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask)
            continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & (IFF_LOOPBACK | IFF_POINTOPOINT)))
            continue;
        found.push_back({a->ifa_name,
                         reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr,
                         reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr});
    }
    freeifaddrs(list);
    return found;
}

std::vector<iface> given_interfaces(const std::vector<net_iface>& given)
{
    std::vector<iface> found;
    for (const net_iface& g : given)
    {
        iface i{g.name, {}, {}};
        if (inet_pton(AF_INET, g.address.c_str(), &i.address) == 1 &&
            inet_pton(AF_INET, g.netmask.c_str(), &i.netmask) == 1)
            found.push_back(i);
        else
            std::fprintf(stderr, "discovery interface %s ignored: bad address\n", g.name.c_str());
    }
    return found;
}

// One interface per subnet (the first found), in ascending order of the subnet texts.
std::vector<iface> one_per_subnet(const std::vector<iface>& all)
{
    std::vector<iface> chosen;
    std::set<std::string> subnets;
    for (const iface& i : all)
        if (subnets.insert(i.subnet()).second)
            chosen.push_back(i);
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const iface& a, const iface& b) { return a.subnet() < b.subnet(); });
    return chosen;
}

// The discovery sockets; every one is closed however the listing ends.
struct socket_set
{
    std::vector<int> fds;
    ~socket_set()
    {
        for (int fd : fds)
            close(fd);
    }
};

uint16_t get16(const unsigned char* at)
{
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Binds a socket to the interface and sends the query from it; false when the socket
// cannot be made, bound or set up.
bool send_query(const iface& i, uint16_t port, const discovery_env& env, socket_set& sockets)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockets.fds.push_back(fd);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr = i.address;
    own.sin_port = htons(port);
    socklen_t len = sizeof own;
    const unsigned char ttl = static_cast<unsigned char>(env.ttl);
    if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &len) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &i.address, sizeof i.address) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
    {
        std::fprintf(stderr, "discovery socket on %s:%u failed: %s\n",
                     dotted(i.address).c_str(), port, std::strerror(errno));
        return false;
    }
    unsigned char query[8] = {};
    std::memcpy(query, &i.address.s_addr, 4);
    std::memcpy(query + 4, &own.sin_port, 2);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(env.group_port);
    inet_pton(AF_INET, env.group.c_str(), &group.sin_addr);
    // An interface that cannot send simply finds nobody.
    if (sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&group), sizeof group) < 0)
        std::fprintf(stderr, "discovery query on %s failed: %s\n", dotted(i.address).c_str(),
                     std::strerror(errno));
    return true;
}

wifi_dev device_of(const unsigned char* reply, in_addr sender)
{
    wifi_dev dev{};
    const char* name = reinterpret_cast<const char*>(reply);
    std::memcpy(dev.name, name, strnlen(name, sizeof dev.name - 1));
    inet_ntop(AF_INET, &sender, dev.ip, sizeof dev.ip);
    dev.port = get16(reply + 132);
    dev.spare = get16(reply + 134);
    dev.pid = get16(reply + 136);
    dev.occupied = get16(reply + 138);
    return dev;
}

// Every pending reply of one socket; a sender already seen on any socket is skipped.
void drain(int fd, std::set<in_addr_t>& senders, std::vector<wifi_dev>& devs)
{
    for (int n = 0; n < max_replies_per_socket; ++n)
    {
        // Zeroed each time: a short reply reads its missing bytes as zero.
        unsigned char reply[reply_size] = {};
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0)
            return;
        if (senders.insert(from.sin_addr.s_addr).second)
            devs.push_back(device_of(reply, from.sin_addr));
    }
}

} // namespace

int ComFact::list_dev(std::vector<wifi_dev>& devs)
{
    devs.clear();
    const discovery_env env = com_env().discovery;
    const std::vector<iface> all =
        env.interfaces ? given_interfaces(*env.interfaces) : system_interfaces();
    for (const iface& i : all)
        print_iface(i);
    const std::vector<iface> chosen = one_per_subnet(all);
    socket_set sockets;
    for (std::size_t n = 0; n < chosen.size(); ++n)
    {
        print_iface(chosen[n]);
        const uint16_t port = env.base_port ? static_cast<uint16_t>(env.base_port + n) : 0;
        if (!send_query(chosen[n], port, env, sockets))
            return COM_UNKNOWN_ERROR;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    std::set<in_addr_t> senders;
    for (int fd : sockets.fds)
        drain(fd, senders, devs);
    return COM_SUCCESS;
}

} // namespace com
