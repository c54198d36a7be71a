#pragma once

#include <cstddef>
#include <cstdint>

namespace graph
{

// The x3g command set as far as this program knows it: how many bytes each command takes, the
// codes of those read for what they do, and the steps per millimetre of the machines that take
// x3g. The preview and the check of a file before it is sent read a stream by this one table.
class X3gCommands
{
public:
    static constexpr std::uint8_t unknownLength = 255;
    // What commandBytes answers for a tool action whose own length byte disagrees with the
    // length its sub-command has: the firmware skips by that byte, past commands of its own.
    static constexpr long lengthDisagrees = -2;
    // A display message's text ends at its NUL, or after this many bytes without one.
    static constexpr int maxTextLength = 64;
    static constexpr int messageOptionBytes = 4;

    static constexpr unsigned char queuePointAbsolute = 129;
    static constexpr unsigned char setPosition = 130;
    static constexpr unsigned char findMinimums = 131;
    static constexpr unsigned char findMaximums = 132;
    static constexpr unsigned char setExtruder = 134;
    static constexpr unsigned char toolAction = 136;
    static constexpr unsigned char queueExtendedPoint = 139;
    static constexpr unsigned char setExtendedPosition = 140;
    static constexpr unsigned char queueNewPoint = 142;
    static constexpr unsigned char recallHome = 144;
    static constexpr unsigned char setPotentiometer = 145;
    static constexpr unsigned char showMessage = 149;
    static constexpr unsigned char startNotification = 153;
    static constexpr unsigned char queuePoint = 155;
    static constexpr int queuePointBytes = 31;

    // Sub-commands of a tool action that set a heater's target, in whole degrees.
    static constexpr unsigned char setToolTemperature = 3;
    static constexpr unsigned char setPlatformTemperature = 31;

    static constexpr float stepsPerMmXY = 94.1397f;
    static constexpr float stepsPerMmZ = 400.0f;
    static constexpr float stepsPerMmExtruder = 96.2752f;

    // Payload bytes after the code of a command of fixed length; unknownLength for a code this
    // program does not know. A tool action and the two messages have payloads of their own make.
    static std::uint8_t payloadBytes(unsigned char code);
    // Bytes after the tool index and sub-command of a tool action; unknownLength for a
    // sub-command this program does not know.
    static std::uint8_t toolPayloadBytes(unsigned char subCommand);

    // The whole size, code included, of the command `bytes` begins with, of which `available`
    // are at hand (the size may be more): 0 when more bytes are needed to tell it, -1 for a
    // command this program does not know, lengthDisagrees for a tool action that gives another
    // length of itself.
    static long commandBytes(const unsigned char* bytes, std::size_t available);
};

} // namespace graph
