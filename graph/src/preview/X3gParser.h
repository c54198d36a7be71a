#pragma once

#include "LayerCommand.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace graph
{

// Reads an x3g command stream into the same layers of move runs the G-code reader makes.
// Only tool changes, extended point moves and the display messages that carry the slicer's
// layer, extrusion-ratio and support markers are decoded; every other known command is
// skipped by its payload length, and an unknown one ends the read. A file without layer
// messages is read as one run of moves, which the preview splits by height.
class X3gParser
{
public:
    using ProgressFn = void (*)(int percent, void* user);

    static constexpr std::uint8_t unknownLength = 255;
    static constexpr int maxTextLength = 64;
    static constexpr float stepsPerMmXY = 94.1397f;
    static constexpr float stepsPerMmZ = 400.0f;
    static constexpr float stepsPerMmExtruder = 96.2752f;
    static constexpr float feedScale = 0.9375f;

    X3gParser();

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
    std::uint8_t m_cmdLength[256];
    std::uint8_t m_toolCmdLength[256];
};

} // namespace graph
