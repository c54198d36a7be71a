// Resin slice files: the reader and the model that tessellates every layer's parts.
#include "FuzzTarget.h"

#include "SvgModel.h"
#include "SvgParser.h"

CW_FUZZ_TARGET(svgx)
{
    const std::string path = cwfuzz::writeInput(data, size, "input.svgx");
    graph::svg_file_t file;
    if (graph::SvgParser::parseSvgx(path, file) == 0)
        graph::SvgModel model(path, file);
    return 0;
}
