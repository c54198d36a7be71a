#pragma once

#include "FailureReason.h"
#include "InputModels.h"
#include "PadPlacement.h"
#include "PlateGrid.h"
#include "SliceRequest.h"
#include "StartEndCode.h"
#include "config/slicer_config_t.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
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
// a prime pad at the start of every print sequence, a safe lift between sequences (from one
// model's last line to the next one's first the head stays above everything printed, whatever
// the backend's own lifts do), and the prime tower's rings where the tower is shown and the backend built none; every move it adds
// is made with the filament drawn back. Lines stay far below 1024 characters. Nothing goes
// beyond the plate nor above the machine's height (the backend's travels are held below it), and no model of one sequence after another
// is printed into what an earlier one left: a backend file that would is refused, naming the
// models concerned, before anything is written.
class GcodeWriter
{
public:
    GcodeWriter(const slicer_config_t& config, const SliceRequest& request, std::map<int, float> primeLengths);

    // Where the models stand: a refusal names those the part concerned belongs to or goes round,
    // not every model of its sequence.
    void knowPlaces(std::vector<ModelPlace> places) { m_places = std::move(places); }

    // Throws SliceError when a file cannot be read or written. progress gets 0..1.
    void translate(const std::string& backendPath, const std::string& outputPath,
                   const std::function<void(double)>& progress);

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
        std::map<int, PlateBox> backendLayers; // the backend's tower lines on each layer, from 0
    };

private:
    void scan(const MappedFile& backend);
    PrintPart partOf(std::string_view role, int tool, int layer) const;
    void beginSequence(int sequence);
    PlateBox towerSquare() const;
    void planOwnTower();
    void planPrimePads();
    void takePad(const PlateBox& area, int sequence);
    std::vector<std::string> modelFilesOf(int sequence) const;
    std::vector<std::string> modelFilesOf(const std::set<int>& sequences) const;
    std::vector<std::string> modelFilesOrAll(int sequence) const;
    void layLine(float ax, float ay, float bx, float by, float z, PrintPart part, int sequence);
    void meet(int earlier, int later);
    int nearestSequence(float x, float y) const;
    int roundOf(const PlateBox& loop, float x, float y) const;
    std::vector<int> brimOwners() const;
    void refuseMeeting();
    void refuseNoWayOver() const;
    void beyondPlate(PrintPart part, float x, float y, int sequence);
    void refuseBrimBeyondPlate() const;
    [[noreturn]] void refuseAboveMachine(PrintPart part, float x, float y, float z, int sequence) const;
    std::vector<std::string> filesAt(PrintPart part, float x, float y, int sequence) const;
    std::vector<std::string> filesAbove(PrintPart part, float x, float y, float z, int sequence) const;
    std::vector<const ModelPlace*> placesOf(int sequence) const;
    int layerOf(int sequence) const;
    [[noreturn]] void refuseBeyondPlate(PrintPart part, float x, float y, int sequence,
                                        std::vector<std::string> files = {}) const;
    void write(const MappedFile& backend, GcodeOutput& out, const std::function<void(double)>& progress);

    const slicer_config_t& m_config;
    const SliceRequest& m_request;
    std::map<int, float> m_primeLengths;

    // Found by the scan.
    PrintFacts m_facts;
    PlateBox m_extent;
    // Of each sequence, what its models lay while the backend prints them (the tower, and the
    // wall and skirt round all the models, are no model's).
    std::map<int, PlateBox> m_footprints;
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
    // The backend's visits to its tower for a switch that keeps the head, left out: the offsets
    // in its file from the travel to the tower up to the last travel onwards.
    std::vector<std::pair<std::size_t, std::size_t>> m_leftOut;
    PlateGrid m_plate;
    // The brim's lines laid outside any model (ax, ay, bx, by, z), and where it would reach
    // beyond the plate; the sequences whose models would be printed into each other.
    std::vector<std::array<float, 5>> m_brimLines;
    std::vector<std::tuple<float, float, std::size_t>> m_brimBeyond; // where, and the brim line's index
    // Of each sequence, the box of its first layer: what its brim goes round.
    std::map<int, PlateBox> m_bases;
    std::vector<ModelPlace> m_places;
    std::map<int, int> m_firstLayers; // of each sequence, in the backend's file
    // A travel of the backend beyond the plate: told by what is laid from there.
    bool m_travelBeyond = false;
    float m_beyondX = 0.0f, m_beyondY = 0.0f;
    std::set<int> m_meeting;
    bool m_oneAfterAnother = false; // the request's models are printed in more than one sequence
    int m_layerCount = 0;
    OwnTower m_ownTower;
};

} // namespace cwslicer
