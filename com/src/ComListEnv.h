#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace com
{
// One IPv4 interface as network discovery sees it, in dotted decimal.
struct net_iface
{
    std::string name;
    std::string address;
    std::string netmask;
};

// Where network discovery asks. The defaults are what the printers listen for; tests put
// the query on loopback, where it cannot leave the host.
struct discovery_env
{
    // Set: these interfaces are used as given, in place of the system's filtered list.
    std::optional<std::vector<net_iface>> interfaces;
    std::string group = "225.0.0.9";
    uint16_t group_port = 19000;
    uint16_t base_port = 18000;  // interface i sends from base_port + i; 0: any free port
    int ttl = 1;                 // printers sit on the local link only
};

// Reads "<address>:<port>" (STRATIVO_DISCOVERY, for trying the program by hand against a
// simulated printer on this host): the query then goes out on that address alone, to the
// group at that port, from any free port, and never leaves the host. False, and `env`
// untouched, for text of another form.
bool parse_discovery_override(const char* text, discovery_env& env);

// The defaults, or what STRATIVO_DISCOVERY sets.
discovery_env discovery_from_environment();

// Where serial ports are looked for: entries of `folder` whose names begin with a prefix.
// A printer board attached as a USB modem is "ttyACM<n>" on Linux.
struct serial_scan_env
{
    std::string folder = "/dev";
    std::vector<std::string> prefixes = {"tty.usbmodem", "ttyACM"};
};

} // namespace com
