// The slicer configuration file. Its reader reports failures as exceptions.
#include "FuzzTarget.h"

#include "config/ConfigParser.h"
#include "config/DiskFile.h"

#include <memory>
#include <stdexcept>

CW_FUZZ_TARGET(config)
{
    const std::string path = cwfuzz::writeInput(data, size, "input.cfg");
    cwslicer::slicer_config_t config;
    try
    {
        cwslicer::ConfigParser parser;
        parser.load(std::make_shared<cwslicer::DiskFile>(path), config);
        // What was read must write out again.
        parser.save(std::make_shared<cwslicer::DiskFile>(path + ".out"), config);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
