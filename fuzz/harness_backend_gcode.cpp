// The engine program's rewrite of its backend's G-code into the printer's dialect. Faults in
// the input are reported as SliceError.
#include "FuzzTarget.h"

#include "GcodeWriter.h"
#include "SliceError.h"
#include "config/ConfigParser.h"

CW_FUZZ_TARGET(backend_gcode)
{
    static const cwslicer::slicer_config_t config = [] {
        cwslicer::slicer_config_t c;
        cwslicer::ConfigParser().set_default(c);
        return c;
    }();
    cwslicer::SliceRequest request;
    request.sizeX = request.sizeY = 200.0f;
    request.sizeZ = 150.0f;
    const std::string in = cwfuzz::writeInput(data, size, "backend.gcode");
    try
    {
        cwslicer::GcodeWriter(config, request, {{0, 5.0f}}).translate(in, in + ".out", nullptr);
    }
    catch (const cwslicer::SliceError&)
    {
    }
    return 0;
}
