// G-code for the preview: the reader, the preview model built from its layers, and the time
// estimate, for plain G-code and for the converter's .gx files.
#include "FuzzTarget.h"

#include "GcodeModel.h"
#include "GcodeParser.h"
#include "front/GcodeTimeEstimator.h"

#include <QString>

namespace
{
void preview(const std::string& path)
{
    graph::GcodeParser parser;
    std::vector<graph::LayerCommand> layers;
    if (parser.loadGcode(path, layers, nullptr, nullptr) != 0)
        return;
    graph::GcodeModel model(path);
    model.setCommands(layers, true, 0.0f, 0.0f, 0.0f);
    model.setCurrentLayer(static_cast<int>(model.layerCount() / 2));
}
} // namespace

// Each input once as plain G-code for the preview and once as a .gx file for the estimate,
// which reads it with the same parser.
CW_FUZZ_TARGET(gcode)
{
    preview(cwfuzz::writeInput(data, size, "input.gcode"));
    float minutes = 0, right = 0, left = 0;
    const std::string gx = cwfuzz::writeInput(data, size, "input.gx");
    engine::GcodeTimeEstimator().getPrintTimeAndMaterial(QString::fromStdString(gx), 20.0f, minutes, right, left);
    return 0;
}
