/*
 * Checks the file's extension, parses the G-code into layers and sums time and filament over them.
 * The work is done in a helper that may throw; the public method turns each exception into a
 * result code. Results are assigned only after a successful load, so a rejected or unreadable file
 * leaves the caller's values untouched.
 */
#include "front/GcodeTimeEstimator.h"

#include "GcodeConsume.h"
#include "GcodeParser.h"
#include "LayerCommand.h"

#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <new>
#include <vector>

namespace engine {

namespace {

int estimate(const QString& gcodePath, float extruderSwitchTime, float& minutes, float& right,
             float& left)
{
    const QString ext = QFileInfo(gcodePath).suffix().toLower();
    // The suffix is already in lower case, so "GCODE" passes too; a file without an extension is
    // rejected.
    if (ext != "gcode" && ext != "g" && ext != "gx") {
        std::printf("Unknown File Type(%s)\n", ext.toUtf8().constData());
        return 4;
    }
    const std::string path = gcodePath.toUtf8().toStdString();
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    if (parser.loadGcode(path, layers, nullptr, nullptr) != 0) {
        std::printf("Fail To Load Model(%s)!\n", path.c_str());
        return 1;
    }
    const graph::GcodeConsume consume(layers);
    minutes = consume.getTimeConsume();
    // A .gx header's estimate already holds the switches.
    if (ext != "gx")
        minutes += float(parser.extruderSwitchCount()) * extruderSwitchTime / 60.0f;
    right = consume.getExtrusionConsume(graph::ET_RIGHT);
    // In a frame mode other than single, the right head's amount stands for both.
    left = parser.frameMode() != graph::FM_SINGLE ? right
                                                  : consume.getExtrusionConsume(graph::ET_LEFT);
    return 0;
}

} // namespace

int GcodeTimeEstimator::getPrintTimeAndMaterial(const QString& gcodePath,
                                                float extruderSwitchTime, float& minutes,
                                                float& right, float& left)
{
    try {
        // bad_alloc derives from std::exception, so its handler must stay first or result 2 would
        // become 3.
        return estimate(gcodePath, extruderSwitchTime, minutes, right, left);
    } catch (const std::bad_alloc& e) {
        std::printf("Bad Alloc: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
        return 3;
    } catch (...) {
        std::printf("Unknown Error!\n");
        return 1;
    }
}

} // namespace engine
