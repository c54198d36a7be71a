// Binary frames that read and write a printer board's configuration memory.
#include "Com.h"
#include "ComEnv.h"

#include <cstdio>
#include <cstring>

namespace com
{
namespace
{
// Builds checksummed request frames, sends them through the link's com_write and judges the one
// reply frame expected for each. Every operation pairs send_command with parse_response, and
// nothing in a frame says which request a reply belongs to: order alone matches them. Clearing the
// memory therefore drains stale bytes first, then repeats that pair block by block.
constexpr uint8_t frame_start = 0xD5;
constexpr uint8_t command_init = 1;
constexpr uint8_t command_read = 12;
constexpr uint8_t command_write = 13;
constexpr int byte_timeout_ms = 1000;
// A board that talks without ever starting a frame is not waited for longer than this.
constexpr int max_noise = 4096;
constexpr int memory_size = 512;
constexpr int clear_block = 16;
constexpr int block_attempts = 4;

bool success_status(uint8_t status)
{
    return status == 0x01 || status == 0x06 || status == 0x81 || status == 0x86;
}
} // namespace

// Works least significant bit first, with 0x8C as the bit-reversed polynomial and 0 as the start
// value. The single byte 0x01 gives 0x5E; no bytes at all give 0.
uint8_t Com::crc8(const uint8_t* data, int length)
{
    uint8_t crc = 0;
    for (int i = 0; i < length; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : crc >> 1;
    }
    return crc;
}

// A negative address leaves the address bytes out. Sixteen bytes written at 0x0130 make a length
// byte of 19 (command, two address bytes, data), address bytes 0x30 then 0x01, and 22 bytes in
// all; the checksum covers only those 19.
int Com::send_command(uint8_t command, int address, const uint8_t* data, int length)
{
    if (data && length > max_frame_data)
        return -1;
    uint8_t frame[256];
    int n = 2;
    frame[0] = frame_start;
    frame[n++] = command;
    if (address >= 0)
    {
        frame[n++] = static_cast<uint8_t>(address);
        frame[n++] = static_cast<uint8_t>(address >> 8);
    }
    if (data && length > 0)
    {
        memcpy(frame + n, data, length);
        n += length;
    }
    frame[1] = static_cast<uint8_t>(n - 2);
    frame[n] = crc8(frame + 2, n - 2);
    ++n;
    int written = 0;
    const int rc = com_write(reinterpret_cast<const char*>(frame), n, written, byte_timeout_ms);
    if (rc != COM_SUCCESS)
    {
        fprintf(stderr, "write com failed: %d\n", rc);
        return -1;
    }
    return 0;
}

int Com::parse_response()
{
    auto next = [this](uint8_t& byte) {
        int got = 0;
        return com_read(reinterpret_cast<char*>(&byte), 1, got, byte_timeout_ms) ==
                   COM_SUCCESS &&
               got == 1;
    };
    uint8_t byte = 0;
    int skipped = 0;
    // Each byte gets its own time-out, so silence ends the search after one second, while the
    // counter ends a stream of other bytes.
    do
    {
        if (!next(byte) || skipped++ > max_noise)
            return -1;
    } while (byte != frame_start);
    uint8_t length = 0;
    if (!next(length))
        return -1;
    // The length is one byte, so 255 holds the longest payload.
    uint8_t payload[255];
    for (int i = 0; i < length; ++i)
        if (!next(payload[i]))
            return -1;
    const uint8_t crc = crc8(payload, length);
    uint8_t received = 0;
    if (!next(received))
        return -1;
    if (crc != received)
    {
        fprintf(stderr, "response CRC error: %u != %u\n", crc, received);
        return -1;
    }
    if (length == 0)
    {
        fprintf(stderr, "payloadlength error: %u\n", length);
        return -1;
    }
    if (!success_status(payload[0]))
    {
        printf("return value: 0x%x", payload[0]);
        return -1;
    }
    return 0;
}

int Com::send_init()
{
    return send_command(command_init, -1, nullptr, 0) != 0 ? 1 : parse_response();
}

int Com::read_eeprom(int address, uint8_t*, int)
{
    return send_command(command_read, address, nullptr, 0) != 0 ? 1 : parse_response();
}

int Com::write_eeprom(int address, const uint8_t* data, int length)
{
    // Without this check an overlong write would come back as 1, the code of a failed send,
    // instead of -1.
    if (data && length > max_frame_data)
        return -1;
    return send_command(command_write, address, data, length) != 0 ? 1 : parse_response();
}

int Com::clear_firmware_parameters()
{
    com_clear_buffer(com_env().clear_ms);
    uint8_t erased[clear_block];
    memset(erased, 0xFF, sizeof erased);
    // Writes 32 blocks, the last at 0x1F0. The first block that fails all four attempts ends the
    // run, with the blocks before it already erased.
    for (int address = 0; address < memory_size; address += clear_block)
    {
        printf("clear from 0x%x to 0x%x\n", address, address + clear_block);
        bool cleared = false;
        for (int attempt = 0; attempt < block_attempts && !cleared; ++attempt)
            cleared = send_command(command_write, address, erased, clear_block) == 0 &&
                      parse_response() == 0;
        if (!cleared)
            return 1;
    }
    return 0;
}

} // namespace com
