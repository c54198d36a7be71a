#pragma once

#include "G1Command.h"
#include "GcodeCommentValue.h"
#include "GraphTypes.h"
#include "LayerCommand.h"
#include "base/Vector3.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace graph
{

// Reads a finished print file, plain G-code or a .gx printer file (binary header, then
// G-code), into layers of move runs for the preview and the estimate. The dialect is the
// slicer engine's: absolute millimetres, one extruder at a time chosen by M108, layers
// announced by comments. Only G0/G1, arcs (G2/G3, as chords) and homing (G28) move the head;
// extrusion is absolute or relative as M82/M83 say. Lines it does not know are read past
// without complaint, so G-code of other slicers loads too (as one layer that the preview
// splits by height, its supports told by the ";TYPE:" comments that name them). What
// firmwares take is taken too: words in small letters, comments in brackets, a blank between
// a letter and its number, a byte-order mark before the first line, and moves before any feed
// rate is named (at `defaultFeedRate`). A file is a print only when at least one line is a command that moves
// the head, written as G-code is written: anything else (text, random bytes, comments alone)
// is refused, so that it never reaches a printer, whose firmware would act on whatever its
// parser makes of the bytes.
class GcodeParser
{
public:
    using ProgressFn = void (*)(int percent, void* user);

    // Bytes of the .gx header and the fields the reader takes from it.
    static constexpr int gxHeaderSize = 58;
    static constexpr int gxGcodeOffsetAt = 24;
    static constexpr int gxPrintTimeAt = 28;
    static constexpr int gxFilamentRightAt = 32;
    static constexpr int gxFilamentLeftAt = 36;
    // Longest line read; longer ones are skipped whole.
    static constexpr int maxLineLength = 1023;
    // Arcs are recorded as chords of at most this length (mm) and angle (radians), and at
    // most this many per arc.
    static constexpr double maxChordLength = 1.0;
    static constexpr double maxChordAngle = M_PI / 18.0;
    static constexpr int maxArcChords = 1000;
    // Feed rate (mm/min) of the moves before the file names one: the speed firmwares commonly
    // start at. It shows the moves and times them; it is no speed the file asked for.
    static constexpr float defaultFeedRate = 1500.0f;

    GcodeParser();

    // Result of a file that can be read but holds no command that moves the head: empty,
    // comments alone, text or random bytes.
    static constexpr int noMotion = -2;

    // 0 on success, -1 when the file cannot be opened, has a .gx header cut short or pointing
    // past the end, or fails to read, `noMotion` (and no layer) when it is no print. `layers`
    // is emptied first.
    int loadGcode(const std::string& path, std::vector<LayerCommand>& layers, ProgressFn progress,
                  void* user);
    // Whether `loadGcode` would take the file for a print, read only up to the first command
    // that moves the head: a print is judged at once, however large.
    static bool holdsMotion(const std::string& path);
    void reset();

    // Metres of filament of the right head (2) or the left head (anything else) from a .gx
    // header; 0 for plain G-code.
    double getExtrusionConsume(const ExtruderType& e) const;
    // Minutes, from a .gx header; 0 for plain G-code.
    float printTime() const { return m_printTime; }
    // False only when all three M118 values are within 0.001 of 0.
    bool hasPrintRange(cwmesh::Vector3& range) const;
    FrameMode frameMode() const { return static_cast<FrameMode>(m_frameMode); }
    std::uint32_t extruderSwitchCount() const { return m_extruderSwitchCount; }
    const GcodeCommentValue& gcomment() const { return m_comment; }

private:
    struct ReadState;
    struct OpenFile;

    // Where the number of each parameter letter of a command starts; null when absent.
    struct Words
    {
        enum Letter
        {
            X,
            Y,
            Z,
            F,
            E,
            I,
            J,
            R,
            COUNT
        };
        static constexpr const char* letters = "XYZFEIJR";
        const char* at[COUNT] = {};

        double number(Letter l) const;
    };
    struct ArcCentre
    {
        bool found = false;
        float x = 0.0f;
        float y = 0.0f;
    };

    int open(const std::string& path, OpenFile& in);
    bool parseHeader(const unsigned char* header, std::uint32_t& gcodeOffset);
    static bool isMotionLine(const char* line);
    static bool isPlain(const char* line);
    static char* spellPlainly(char* line);
    static bool skipByteOrderMark(std::FILE* file, std::uint64_t& start);
    void parseLine(char* line, std::vector<G1Command>& moves);
    void parseG(int code, const char* text, std::vector<G1Command>& moves);
    void parseM(int code, const char* text);
    void parseComment(const char* line);
    static Words findWords(const char* text);
    void takeAxes(const Words& w);
    bool canRecord() const;
    void parseG1(const char* text, std::vector<G1Command>& moves);
    void parseArc(const char* text, bool clockwise, std::vector<G1Command>& moves);
    static ArcCentre arcCentreFromRadius(float x0, float y0, float x1, float y1, float r, bool clockwise);
    void parseG28(const char* text, std::vector<G1Command>& moves);
    void parseG92(const char* text);
    void parseM108(const char* text);
    void parseM109(const char* text);
    void parseM118(const char* text);
    static const char* trimLineNumber(const char* line);
    static bool parseValue(const char* text, char letter, float& value);
    static bool parseValue(const char* text, char letter, double& value);
    static bool parseValue(const char* text, char letter, int& value);

    void handleLine(char* line, ReadState& state, std::vector<LayerCommand>& layers);
    G1Command currentMove() const;

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    float m_offsetZ = 0.0f;
    bool m_hasX = false;
    bool m_hasY = false;
    bool m_hasZ = false;
    bool m_isModel = true;
    double m_e[2] = {0.0, 0.0};
    double m_offsetE[2] = {0.0, 0.0};
    std::int32_t m_extruder = 0;
    bool m_relativeE = false;
    // G91: X, Y and Z words are steps from the current position (E follows M82/M83 alone).
    bool m_relativeXYZ = false;
    float m_f = defaultFeedRate;
    float m_printTime = 0.0f;
    double m_filamentRight = 0.0;
    double m_filamentLeft = 0.0;
    float m_rangeX = 0.0f;
    float m_rangeY = 0.0f;
    float m_rangeZ = 0.0f;
    std::int32_t m_frameMode = FM_SINGLE;
    std::uint32_t m_extruderSwitchCount = 0;
    GcodeCommentValue m_comment;
    bool m_motionSeen = false;
};

} // namespace graph
