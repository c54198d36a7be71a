#include "X3gCommands.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace graph
{

namespace
{

struct Length
{
    std::uint8_t code;
    std::uint8_t bytes;
};

constexpr Length commandLengths[] = {
    {0, 2},   {1, 0},   {4, 0},   {7, 0},   {8, 0},    {11, 0},   {15, 0},  {17, 0},   {25, 0},
    {12, 3},  {18, 1},  {22, 1},  {20, 2},  {129, 16}, {130, 12}, {131, 7}, {132, 7},  {133, 4},
    {134, 1}, {135, 5}, {137, 1}, {139, 24}, {140, 20}, {141, 5}, {142, 25}, {143, 1},
    {144, 1}, {145, 2}, {150, 2}, {151, 1},  {154, 1}, {155, 31}, {156, 1},
};

// Bytes after the tool index and sub-command of a tool action (code 136): its length byte and
// the bytes that it counts.
constexpr Length toolCommandLengths[] = {
    {3, 3},  {31, 3}, {4, 2},  {5, 2},  {10, 2}, {11, 2}, {12, 2},
    {13, 2}, {14, 2}, {15, 2}, {27, 2}, {6, 5},  {7, 5},
};

using Table = std::array<std::uint8_t, 256>;

Table tableOf(const Length* lengths, std::size_t count)
{
    Table table;
    table.fill(X3gCommands::unknownLength);
    for (std::size_t i = 0; i < count; ++i)
        table[lengths[i].code] = lengths[i].bytes;
    return table;
}

const Table commands = tableOf(commandLengths, sizeof commandLengths / sizeof commandLengths[0]);
const Table toolCommands = tableOf(toolCommandLengths, sizeof toolCommandLengths / sizeof toolCommandLengths[0]);

// A message: its options, then its text to the NUL or to the longest a text may be.
long messageBytes(const unsigned char* bytes, std::size_t available)
{
    const std::size_t textAt = 1 + X3gCommands::messageOptionBytes;
    if (available <= textAt)
        return 0;
    const std::size_t room = std::min<std::size_t>(available - textAt, X3gCommands::maxTextLength);
    if (const void* nul = std::memchr(bytes + textAt, 0, room))
        return static_cast<long>(static_cast<const unsigned char*>(nul) - bytes) + 1;
    return room == static_cast<std::size_t>(X3gCommands::maxTextLength)
               ? static_cast<long>(textAt + X3gCommands::maxTextLength)
               : 0;
}

} // namespace

std::uint8_t X3gCommands::payloadBytes(unsigned char code)
{
    return commands[code];
}

std::uint8_t X3gCommands::toolPayloadBytes(unsigned char subCommand)
{
    return toolCommands[subCommand];
}

long X3gCommands::commandBytes(const unsigned char* bytes, std::size_t available)
{
    if (available == 0)
        return 0;
    const unsigned char code = bytes[0];
    if (code == showMessage || code == startNotification)
        return messageBytes(bytes, available);
    if (code == toolAction)
    {
        if (available < 3)
            return 0;
        const std::uint8_t tail = toolCommands[bytes[2]];
        if (tail == unknownLength)
            return -1;
        // The tail begins with the length byte, which counts the bytes after it.
        if (available < 4)
            return 0;
        return bytes[3] == tail - 1 ? 3 + tail : lengthDisagrees;
    }
    const std::uint8_t payload = commands[code];
    return payload == unknownLength ? -1 : 1 + payload;
}

} // namespace graph
