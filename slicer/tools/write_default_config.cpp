// Writes the base slicer configuration shipped beside the engine: every setting at its
// default, with the values of this edition's default machine.
#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cfg>\n", argv[0]);
        return 2;
    }
    try
    {
        cwslicer::ConfigParser parser;
        cwslicer::slicer_config_t config;
        parser.set_default(config);
        // The default machine numbers its G-code lines.
        config.lineNumber = true;
        config.lineNumberMod = 0;
        config.travelZSpeed = 7.0f;
        config.startEndFlavor = 0;
        parser.save(std::make_shared<cwslicer::DiskFile>(argv[1]), config);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
