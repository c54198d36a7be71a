/*
 * Turns an address and port from the environment into the settings network discovery runs with,
 * falling back to the defaults when the text is absent or malformed.
 */
#include "ComListEnv.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace com
{
bool parse_discovery_override(const char* text, discovery_env& env)
{
    if (!text)
        return false;
    const char* colon = std::strrchr(text, ':');
    if (!colon || colon == text)
        return false;
    const std::string address(text, colon);
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0' || port < 1 || port > 65535)
        return false;
    env.interfaces = std::vector<net_iface>{{"override", address, "255.0.0.0"}};
    env.group_port = static_cast<uint16_t>(port);
    env.base_port = 0;
    env.ttl = 0;
    return true;
}

discovery_env discovery_from_environment()
{
    discovery_env env;
    const char* text = std::getenv("STRATIVO_DISCOVERY");
    // An unset variable is no error and prints nothing.
    if (text && !parse_discovery_override(text, env))
        std::fprintf(stderr, "STRATIVO_DISCOVERY ignored: expected <address>:<port>, got %s\n",
                     text);
    return env;
}

} // namespace com
