#pragma once

#include "LayerCommand.h"
#include "X3gCommands.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace graph
{

// Reads an x3g command stream into the same layers of move runs the G-code reader makes.
// Only tool changes, extended point moves and the display messages that carry the slicer's
// layer, extrusion-ratio and support markers are decoded; every other known command is
// skipped by its payload length (X3gCommands), and an unknown one ends the read. A file without layer
// messages is read as one run of moves, which the preview splits by height.
class X3gParser
{
public:
    using ProgressFn = void (*)(int percent, void* user);

    static constexpr std::uint8_t unknownLength = X3gCommands::unknownLength;
    static constexpr int maxTextLength = X3gCommands::maxTextLength;
    static constexpr float stepsPerMmXY = X3gCommands::stepsPerMmXY;
    static constexpr float stepsPerMmZ = X3gCommands::stepsPerMmZ;
    static constexpr float stepsPerMmExtruder = X3gCommands::stepsPerMmExtruder;
    static constexpr float feedScale = 0.9375f;

    // 0 at the end of the file, -1 when it cannot be opened (or is no regular file), cannot be
    // read or holds an unknown command (what was read stays in `layers`). A command cut short
    // by the end of the file ends the read.
    int loadX3g(const std::string& path, std::vector<LayerCommand>& layers, ProgressFn progress, void* user);

private:
    int readCommands(std::fstream& in, float size, ProgressFn progress, void* user);
    void mergeIntoOnePath();
    bool parseCmd(std::fstream& in, unsigned char code);
    bool parseQueuePoint(std::fstream& in);
    bool parseSetExtruder(std::fstream& in);
    bool parseShowMsg(std::fstream& in);
    bool parseStartNotification(std::fstream& in);
    bool parseToolCmd(std::fstream& in);
    static bool parseString(std::fstream& in, char* text, int maxLength);
    static bool skip(std::fstream& in, int count);
    void increaseLayerPath(bool newLayer);

    float m_positionA = 0.0f;
    float m_positionB = 0.0f;
    float m_layerHeight = 0.2f;
    float m_ratio = 1.0f;
    std::int32_t m_tool = 0;
    bool m_isModel = true;
    bool m_layerMessages = false;
    std::vector<LayerCommand>* m_layers = nullptr;
};

} // namespace graph
