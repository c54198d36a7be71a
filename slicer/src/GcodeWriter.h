#pragma once

#include "FailureReason.h"
#include "SliceRequest.h"
#include "StartEndCode.h"
#include "config/slicer_config_t.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cwslicer
{

class GcodeOutput;
class MappedFile;

// Turns the backend's G-code into the printer's dialect: absolute millimetres and absolute E
// per head, ";layer:<height>" at every layer, ";support-start:"/";support-end:" around
// support paths, "M108 T<head>" at head changes, the slicing values as header comments, the
// "M118" print range, the fan on ("M126") from the layer of its rule, the progress as "M73 P<percent>" at every
// layer, this program's start and end code, pauses and temperature changes at their heights,
// a prime pad at the start of every print sequence, a safe lift between sequences, and the
// prime tower's rings where the tower is shown and the backend built none. Lines stay far
// below 1024 characters. Nothing goes beyond the plate: a backend file that would is refused
// before anything is written.
class GcodeWriter
{
public:
    GcodeWriter(const slicer_config_t& config, const SliceRequest& request, std::map<int, float> primeLengths);

    // Throws SliceError when a file cannot be read or written. progress gets 0..1.
    void translate(const std::string& backendPath, const std::string& outputPath,
                   const std::function<void(double)>& progress);

    struct Box
    {
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f, maxZ = 0.0f;
        bool empty() const { return minX > maxX; }
        void add(float x, float y, float z);
    };
    // A pad of rows at the first layer, primed before a sequence's first path: rows along X,
    // each rowStep in Y from the last, or along Y, each rowStep in X from the last.
    struct PrimePad
    {
        float x0 = 0.0f, y0 = 0.0f, rowLength = 0.0f, rowStep = 0.0f;
        int rows = 0;
        float length = 0.0f; // total path length
        bool alongY = false;
    };
    // The pad's bead and its rows' spacing at the height it is laid at: side by side as the
    // backend lays its perimeters, neither overlapping more nor leaving gaps.
    static float padRowStep(float beadWidth, float height);
    // Filament per mm of the pad's rows (their section) at that height, for filament of the area.
    static double padSection(float beadWidth, float height);
    // What the print lays on the plate, seen from above, in cells of a millimetre: the backend's
    // lines of every layer (brim, raft, skirt and supports with the models), the tower's square
    // and the pads placed so far. A pad goes only where no cell is taken. Each cell also keeps
    // the height the lines over it reach, for the way over what stands printed.
    struct Plate
    {
        // A cell's marks: a line lies over it; a line that closes a hole; the wall, whose loop
        // round the models closes none and leaves room inside it (on the first layer the
        // backend may not tell it from the brim: a cell of the wall on any layer is the wall's).
        static constexpr unsigned char kLine = 1, kClosing = 2, kWall = 4;
        float x0 = 0.0f, y0 = 0.0f, cell = 1.0f;
        int columns = 0, rows = 0;
        std::vector<unsigned char> taken;
        std::vector<float> height;
        // Taken cells summed up to each cell, for a look at an area in four reads; made again
        // after a mark.
        mutable std::vector<int> sums;
        mutable bool summed = false;
        // Free cells the plate's edge reaches without crossing a closing line: not in a model's
        // hole, inside the wall's loop too.
        std::vector<unsigned char> open;
        void findOpen();
        bool reachedFromEdge(const Box& area) const;
        void reset(float sizeX, float sizeY);
        void mark(float ax, float ay, float bx, float by, float z = 0.0f, unsigned char marks = kLine | kClosing);
        bool clip(float& ax, float& ay, float& bx, float& by) const;
        void mark(const Box& box, float z = 0.0f);
        bool free(const Box& area) const; // on the plate, and nothing in it
        // Raises the cells under the box to z in a map of heights of this plate's cells.
        void raise(std::vector<float>& heights, const Box& box, float z) const;
        // The highest of the heights under the way from a to b and the cells beside it.
        float highestOn(const std::vector<float>& heights, float ax, float ay, float bx, float by) const;
    };

    // The prime tower this writer adds where the tower is shown but the backend built none (it
    // builds one only where heads change): rings of the wall inside the placed square, on every
    // layer, of the backend's flow, reached and left as the backend's travels go.
    // Where the backend builds the tower, its depth on a layer follows the head changes of the
    // layer; the writer fills what it leaves of the square in front of it and behind it, and
    // the whole square on a layer whose only visits it leaves out (an empty box).
    struct OwnTower
    {
        float x = 0.0f, y = 0.0f, size = 0.0f, pathWidth = 0.4f, speed = 60.0f;
        int loops = 0; // none: no tower of this writer
        std::map<int, Box> backendLayers; // the backend's tower lines on each layer, from 0
    };

private:
    void scan(const MappedFile& backend);
    PrintPart partOf(std::string_view role, int tool, int layer) const;
    void beginSequence(int sequence);
    Box towerSquare() const;
    void planOwnTower();
    void planPrimePads();
    bool placeNear(PrimePad& pad, const Box& own);
    bool placeBeside(PrimePad& pad, const Box& own);
    bool placeAnywhere(PrimePad& pad, const Box& own, double within);
    double padDistance(const Box& area, const Box& own) const;
    double wayCost(const PrimePad& pad) const;
    bool placePad(PrimePad& pad, float x0, float y0, float rowStep);
    Box padArea(const PrimePad& pad, float x0, float y0, float rowStep) const;
    bool padFits(const Box& area) const;
    void takePad(const PrimePad& pad, int sequence);
    float longestRow(bool alongY) const;
    std::vector<std::string> modelFilesOf(int sequence) const;
    [[noreturn]] void refuseBeyondPlate(PrintPart part, float x, float y, int sequence) const;
    void write(const MappedFile& backend, GcodeOutput& out, const std::function<void(double)>& progress);

    const slicer_config_t& m_config;
    const SliceRequest& m_request;
    std::map<int, float> m_primeLengths;

    // Found by the scan.
    PrintFacts m_facts;
    Box m_extent;
    // Of each sequence, what its models lay while the backend prints them (the tower, and the
    // wall and skirt round all the models, are no model's).
    std::map<int, Box> m_footprints;
    // Of each sequence after the first, how high everything printed before it stands, in the
    // plate's cells: models, rafts, brims, walls, supports, the tower and the pads before it.
    // The head travels above it on the way to the sequence's pad and to the tower.
    std::map<int, std::vector<float>> m_standing;
    std::map<int, int> m_objectStops;
    std::vector<int> m_sequenceOrder;
    std::map<int, PrimePad> m_pads;
    float m_firstZ = 0.0f;            // of the first line laid: where the pads lie
    // Where the head stands before each sequence's first line: where its pad's way starts.
    std::map<int, std::pair<float, float>> m_padFrom;
    int m_placing = -1; // the sequence whose pad is being placed
    // The backend's visits to its tower for a switch that keeps the head, left out: the offsets
    // in its file from the travel to the tower up to the last travel onwards.
    std::vector<std::pair<std::size_t, std::size_t>> m_leftOut;
    Plate m_plate;
    int m_layerCount = 0;
    OwnTower m_ownTower;
};

} // namespace cwslicer
