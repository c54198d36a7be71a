/*
 * Writes the input bytes to a file, reads it as X3G and builds a GcodeModel from the layers only
 * when the reader returns 0.
 */
#include "FuzzTarget.h"

#include "GcodeModel.h"
#include "X3gParser.h"

CW_FUZZ_TARGET(x3g)
{
    std::vector<graph::LayerCommand> layers;
    const std::string path = cwfuzz::writeInput(data, size, "input.x3g");
    if (graph::X3gParser().loadX3g(path, layers, nullptr, nullptr) == 0)
    {
        graph::GcodeModel model(path);
        // With compute true the three zeros for time and filament go unused.
        model.setCommands(layers, true, 0.0f, 0.0f, 0.0f);
    }
    return 0;
}
