// The reason a failed backend run gives the user, from the forms the backend writes.
#include "FailureReason.h"

#include <gtest/gtest.h>

using namespace cwslicer;

namespace
{

// Feeds failureReason the captured error and output lines of a backend run and compares the one
// line it returns. The first test walks a table of streams with the exact text expected from each.
// The second covers length and control characters. The cases share only this trace line, which
// stands in either stream as log noise and must not reach the result.
const char* const kTrace = "[2026-12-12 23:00:54.193179] [0x00007f658f1b5d80] [trace]   Initializing StaticPrintConfigs";

// One run: err and out go to failureReason as its first and second argument, one element per line,
// oldest first. An empty reason means that nothing in either stream was worth passing on.
struct ReasonCase
{
    // Printed when a check fails, to tell the rows apart; it takes no part in the comparison.
    const char* name;
    std::vector<std::string> err, out;
    std::string reason;
};

} // namespace

// The rows fix what is cut and what wins. A leading "Error: ", the bracketed log fields and
// "what():" go, while "Error while reading config file" stays whole. A known statement beats a
// warning before it and an unknown line after it. With no known form, the last three usable lines
// of the error stream are joined: of first, second, third and fourth, the first is dropped and the
// empty line skipped.
TEST(SlicerFailure, TheBackendsOwnReasonIsPassedOn)
{
    // Mind the commas: adjacent literals without one join into a single line, as in "relative
    // extrusion", while the comma in "uncaught exception" makes two lines of the stream.
    const std::vector<ReasonCase> cases = {
        {"tower dialect", {"The Wipe Tower is currently only supported for the A, B/C, D and E G-code flavors."},
         {kTrace}, "The Wipe Tower is currently only supported for the A, B/C, D and E G-code flavors."},
        {"width against layer", {"extrusion_width=0.4 mm is too low to be printable at a layer height 0.4 mm"},
         {kTrace}, "extrusion_width=0.4 mm is too low to be printable at a layer height 0.4 mm"},
        {"layer against nozzle", {"Layer height can't be greater than nozzle diameter"}, {kTrace},
         "Layer height can't be greater than nozzle diameter"},
        {"first layer against nozzle", {"First layer height can't be greater than nozzle diameter"}, {},
         "First layer height can't be greater than nozzle diameter"},
        {"too wide", {"Excessive extrusion_width=5 mm to be printable with a nozzle diameter 0.4 mm"}, {},
         "Excessive extrusion_width=5 mm to be printable with a nozzle diameter 0.4 mm"},
        {"invalid configuration", {"Error: The composite configation is not valid: Value out of range: fill_density"},
         {}, "The composite configation is not valid: Value out of range: fill_density"},
        {"invalid option value", {"Error: The composite configation is not valid: Invalid value for --perimeters"}, {},
         "The composite configation is not valid: Invalid value for --perimeters"},
        {"unreadable settings",
         {"Error while reading config file \"b.ini\": <unspecified file>(89): duplicate key name"}, {},
         "Error while reading config file \"b.ini\": <unspecified file>(89): duplicate key name"},
        {"relative extrusion", {"Relative extruder addressing requires resetting the extruder position at each layer "
                                "to prevent loss of floating point accuracy. Add \"G92 E0\" to layer_gcode."}, {},
         "Relative extruder addressing requires resetting the extruder position at each layer to prevent loss of "
         "floating point accuracy. Add \"G92 E0\" to layer_gcode."},
        {"tower in sequence", {"The Wipe Tower is currently not supported for multimaterial sequential prints."}, {},
         "The Wipe Tower is currently not supported for multimaterial sequential prints."},
        {"tower and support head", {"The Wipe Tower currently supports the non-soluble supports only if they are "
                                    "printed with the current extruder without triggering a tool change. (both "
                                    "support_material_extruder and support_material_interface_extruder need to be "
                                    "set to 0)."}, {kTrace},
         "The Wipe Tower currently supports the non-soluble supports only if they are printed with the current "
         "extruder without triggering a tool change. (both support_material_extruder and "
         "support_material_interface_extruder need to be set to 0)."},
        {"vase with two heads", {"The Spiral Vase option can only be used when printing single material objects."},
         {}, "The Spiral Vase option can only be used when printing single material objects."},
        {"tower and support layers", {"For the Wipe Tower to work with the soluble supports, the support layers need "
                                      "to be synchronized with the object layers."}, {},
         "For the Wipe Tower to work with the soluble supports, the support layers need to be synchronized with the "
         "object layers."},
        {"nothing to slice", {"No layers were detected. You might want to repair your STL file(s) or check their size "
                              "or thickness and retry."}, {"10 => Processing triangulated mesh"},
         "No layers were detected. You might want to repair your STL file(s) or check their size or thickness and "
         "retry."},
        {"error log line", {"[2026-12-12 23:00:54.1] [0x7f] [error]   Slicing of the object failed"}, {},
         "Slicing of the object failed"},
        {"uncaught exception", {"terminate called after throwing an instance of 'std::runtime_error'",
                                "  what():  Objects are outside of the print volume"}, {},
         "Objects are outside of the print volume"},
        {"statement after warnings", {"[2026] [0x1] [warning] Slow layer", "Layer height can't be greater than nozzle "
                                      "diameter", "Another error later"}, {},
         "Layer height can't be greater than nozzle diameter"},
        {"on standard output only", {}, {kTrace, "10 => Processing", "Failed loading the input file x.amf"},
         "Failed loading the input file x.amf"},
        {"unknown words: last lines of the error stream", {kTrace, "first", "", "second", "third", "fourth"}, {kTrace},
         "second / third / fourth"},
        {"trace only: nothing usable", {kTrace, "[2026] [0x1] [info] Loading"}, {kTrace, "10 => Processing"}, ""},
        {"silent", {}, {}, ""},
    };
    for (const ReasonCase& c : cases)
    {
        // Both arguments have the same type, so swapping the streams would still compile.
        const std::string reason = failureReason(c.err, c.out);
        // The whole text is compared, so a leftover prefix or an added word fails too.
        EXPECT_EQ(reason, c.reason) << c.name;
        // No expected text holds these words, so a failure here as well shows that the wrong
        // result came from the trace line.
        EXPECT_EQ(reason.find("Initializing StaticPrintConfigs"), std::string::npos) << c.name;
    }
}

TEST(SlicerFailure, LongOrBrokenReasonsStayOneReadableLine)
{
    // The input has 2021 characters: 7 of prefix, 2000 of x and 14 of ending, with a tab and a
    // control byte among the last.
    const std::string reason = failureReason({"Error: " + std::string(2000, 'x') + " failed\tbadly\x01"}, {});
    // The limit includes the dots that mark the cut.
    EXPECT_LE(reason.size(), 400u);
    // An empty reason would meet the limit above, but here substr throws on it and the test fails.
    EXPECT_EQ(reason.substr(reason.size() - 3), "...");
    // The tab and the control byte each become one space. The escape \x01 ends before the i
    // because that is no hex digit; a letter from a to f there would be read into it.
    EXPECT_EQ(failureReason({"cannot\tread\x01it"}, {}), "cannot read it");
}
