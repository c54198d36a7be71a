#pragma once

#include "config/PrintRoom.h"
#include "config/slicer_config_t.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cwslicer
{

// Where a backend setting goes: the run's configuration file, or the volumes of tree-support
// meshes only.
enum class SettingScope
{
    Print,
    SupportVolume
};

// One backend setting made from one of our settings (its `field`, the key path of the
// configuration file); the value may also read other fields, named in the unmapped list.
// Backend settings that hold one entry per extruder take `slot` 0 (right head) or 1 (left
// head), or kAllSlots for the same value on every extruder.
struct SettingRow
{
    const char* field;
    const char* key;
    int slot;
    std::string (*value)(const slicer_config_t& config);
    SettingScope scope;
};
constexpr int kScalar = -1;
constexpr int kAllSlots = 2;

// A setting of ours that reaches the backend through no row, and why.
struct UnmappedSetting
{
    const char* field;
    const char* reason;
};

const std::vector<SettingRow>& settingRows();
const std::vector<UnmappedSetting>& unmappedSettings();

// What the run adds to the settings.
struct BackendSetup
{
    float sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
    bool sequential = false;         // several print sequences, one after another
    bool supportEnforcers = false;   // line-support meshes were given
    float minLayerHeight = 0.0f;     // the thinnest layer of the run, variable heights and the step onto a raft split included
    float maxLayerHeight = 0.0f;     // the thickest, likewise; 0: the layer and first-layer heights
    std::set<int> tools;             // the backend extruders the models use, from 0
};

// The backend extruders: 1 and 2 print the model with the right and the left head, 3 and 4
// print tree-support meshes with the same heads, so that their paths can be told apart.
constexpr int kBackendExtruders = 4;
inline int backendTool(int head, bool support) { return head + (support ? 2 : 0); }
inline int backendHead(int backendTool) { return backendTool % 2; }
inline bool backendToolIsSupport(int backendTool) { return backendTool >= 2; }

// Markers the backend writes and the G-code writer replaces.
extern const char* const kLayerMarker; // followed by the layer's z
extern const char* const kToolMarker;  // followed by the previous and the next tool

// Whether the backend builds the prime tower itself: where heads change within one sequence. Its
// wall then goes round the tower too.
bool backendBuildsTower(const std::set<int>& tools, bool sequential);

// The backend configuration file for one run.
std::string backendConfigText(const slicer_config_t& config, const BackendSetup& setup);
// Settings of the volumes of tree-support meshes.
std::vector<std::pair<std::string, std::string>> supportVolumeSettings(const slicer_config_t& config);

// How far past the outline of the models' first layer the backend lays lines on the plate, mm,
// as the run asks it to: its brim (none under a raft), its raft, and the first layer of the
// supports it generates itself; and between which distances of the hull round the models it
// lays the wall, where there is one (0, 0 where not).
struct PlateMargins
{
    float brim = 0.0f;
    float raft = 0.0f;
    float supportBase = 0.0f;
    float wallInner = 0.0f, wallOuter = 0.0f;
};
PlateMargins plateMargins(const slicer_config_t& config);

// How high travels lift, by the lift mode; 0 where they never lift.
float travelLiftHeight(const slicer_config_t& config);

// The height at which the head passes over what stands printed up to top: the lift over it, a
// millimetre at the least whatever the lift mode (the backend clears a finished model so too),
// and never above the machine's height sizeZ.
float clearingHeight(const slicer_config_t& config, float top, float sizeZ);
// How far above a finished model the head passes on its way to the next one.
float clearingLift(const slicer_config_t& config);


// Where the fan rule switches the printers' one-speed fan on, for good: on the layer of that
// index (from 0, raft layers included), or on the first layer that reaches the height, where
// one is given; never where the rule is "always off".
struct FanStart
{
    bool never = false;
    int layer = 0;
    float height = 0.0f;
};
FanStart fanStart(const slicer_config_t& config);

// The width of the backend's tower lines: 1.25 times the nozzle.
constexpr double kBackendTowerLineWidth = 0.5;
// One sequence after another, how far apart the backend wants every sequence's outline, seen
// from above, from every other's; the front end has placed them farther apart.
constexpr float kSequenceClearance = 1.0f;

// The section of one of the backend's lines, mm²: a rectangle with rounded sides.
double lineSection(double width, double height);

// "%g" with 6 significant digits.
std::string formatNumber(double value);

} // namespace cwslicer
