/*
 * Turns the command line into a SliceRequest and refuses malformed input with a SliceError that
 * quotes the offending text. parseCommandLine walks the arguments in pairs of option and value and
 * hands structured values to the parsers above it, which split them at their separators and
 * convert the pieces with the strict number readers. Whether the required options were given is
 * checked only after the whole line has been read, so options may come in any order.
 */
#include "SliceRequest.h"

#include "SliceError.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace cwslicer
{

namespace
{

// Accepts the text only if strtod consumes all of it, so "1.5mm" and "" are refused, as are "inf",
// "nan" and values out of double's range. errno has to be cleared first because strtod sets it
// only on failure.
float toFloat(const std::string& text, const std::string& what)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(value))
        throw SliceError("malformed number '" + text + "' in " + what);
    return static_cast<float>(value);
}

// Reads a decimal number from 0 to 1000000; "2.5" fails because strtol stops at the point. The
// upper limit also keeps the cast to int from losing anything.
int toInt(const std::string& text, const std::string& what)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (text.empty() || end != begin + text.size() || errno == ERANGE || value < 0 || value > 1000000)
        throw SliceError("malformed whole number '" + text + "' in " + what);
    return static_cast<int>(value);
}

// getline yields no piece after a final separator, so "1,2," gives two parts, and an empty text
// gives none. An empty piece in the middle is kept: "1,,2" gives three parts, and the number
// readers then refuse the empty one.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// "a,b," (the trailing separator is optional).
std::vector<float> parseList(const std::string& text, const std::string& what)
{
    std::vector<float> values;
    for (const std::string& item : split(text, ','))
        values.push_back(toFloat(item, what));
    if (values.empty())
        throw SliceError("empty list in " + what);
    return values;
}

// "h,v;h,v;" (the trailing separator is optional).
HeightValues parsePairs(const std::string& text, const std::string& what)
{
    HeightValues pairs;
    for (const std::string& item : split(text, ';'))
    {
        const std::vector<std::string> two = split(item, ',');
        if (two.size() != 2)
            throw SliceError("malformed pair '" + item + "' in " + what);
        pairs.emplace_back(toFloat(two[0], what), toFloat(two[1], what));
    }
    if (pairs.empty())
        throw SliceError("empty list in " + what);
    return pairs;
}

// Parses tokens of the form key:value joined by '*', in any order, with each of the six keys
// required exactly once.
ModelInput parseModel(const std::string& text)
{
    const std::string what = "--model " + text;
    std::map<std::string, std::string> fields;
    for (const std::string& item : split(text, '*'))
    {
        // Only the first colon separates, so a file path may contain colons itself. It cannot
        // contain '*', which ends the token.
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos)
            throw SliceError("malformed token '" + item + "' in " + what);
        const std::string key = item.substr(0, colon);
        if (!fields.emplace(key, item.substr(colon + 1)).second)
            throw SliceError("repeated token '" + key + "' in " + what);
    }
    static const char* const keys[] = {"file", "extruder", "type", "format", "sequence", "preExtrudeLen"};
    for (const char* key : keys)
        if (fields.count(key) == 0)
            throw SliceError(std::string("missing token '") + key + "' in " + what);
    // Repeated and missing keys are already ruled out here, so a differing count can only mean an
    // extra key.
    if (fields.size() != std::size(keys))
        throw SliceError("unknown token in " + what);

    ModelInput model;
    model.file = fields["file"];
    if (model.file.empty())
        throw SliceError("empty file name in " + what);
    model.extruder = toInt(fields["extruder"], what);
    if (model.extruder > 1)
        throw SliceError("extruder must be 0 or 1 in " + what);
    const std::string& type = fields["type"];
    if (type == "model")
        model.role = ModelRole::Model;
    else if (type == "line-support")
        model.role = ModelRole::LineSupport;
    else if (type == "tree-support")
        model.role = ModelRole::TreeSupport;
    else
        throw SliceError("unknown type '" + type + "' in " + what);
    const std::string& format = fields["format"];
    if (format != "cwm" && format != "slc")
        throw SliceError("unknown format '" + format + "' in " + what);
    model.slc = format == "slc";
    model.sequence = toInt(fields["sequence"], what);
    model.preExtrudeLen = toFloat(fields["preExtrudeLen"], what);
    if (model.preExtrudeLen < 0.0f)
        throw SliceError("negative preExtrudeLen in " + what);
    return model;
}

// Takes width, depth and height as "200x200x180", and all three must be above zero.
void parseSize(SliceRequest& request, const std::string& text)
{
    const std::vector<std::string> parts = split(text, 'x');
    if (parts.size() != 3)
        throw SliceError("malformed --maxsize '" + text + "'");
    request.sizeX = toFloat(parts[0], "--maxsize");
    request.sizeY = toFloat(parts[1], "--maxsize");
    request.sizeZ = toFloat(parts[2], "--maxsize");
    if (request.sizeX <= 0.0f || request.sizeY <= 0.0f || request.sizeZ <= 0.0f)
        throw SliceError("--maxsize must be positive: '" + text + "'");
}

} // namespace

// Repeating --model adds another model in the order given, while the other options may appear
// once. A line without any --model passes here; the run refuses an empty set of models later.
SliceRequest parseCommandLine(int argc, const char* const argv[])
{
    SliceRequest request;
    std::map<std::string, int> seen;
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        const bool known = option == "-G" || option == "-X" || option == "--config" || option == "--maxsize" ||
                           option == "--model" || option == "--pause-heights" || option == "--gradual-heights" ||
                           option == "--reset-tempsR" || option == "--reset-tempsL";
        if (!known)
            throw SliceError("unknown option '" + option + "'");
        // The next argument is always taken as the value, even if it looks like an option itself.
        if (i + 1 >= argc)
            throw SliceError("option " + option + " needs a value");
        const std::string value = argv[++i];
        // -G and -X share one slot, since both name the single output file; giving both counts as
        // a repeat.
        const std::string slot = option == "-X" ? "-G" : option;
        if (option != "--model" && seen[slot]++ > 0)
            throw SliceError("option " + option + " given twice");

        if (option == "-G" || option == "-X")
        {
            request.x3g = option == "-X";
            request.outputPath = value;
        }
        else if (option == "--config")
            request.configPath = value;
        else if (option == "--maxsize")
            parseSize(request, value);
        else if (option == "--model")
            request.models.push_back(parseModel(value));
        else if (option == "--pause-heights")
            request.pauseHeights = parseList(value, option);
        else if (option == "--gradual-heights")
            request.gradualHeights = parsePairs(value, option);
        else
            request.resetTemps[option == "--reset-tempsL" ? 1 : 0] = parsePairs(value, option);
    }
    // Testing for an empty path catches a missing option and an empty value alike.
    if (request.outputPath.empty())
        throw SliceError("no output file: give -G or -X with a path");
    if (request.configPath.empty())
        throw SliceError("no configuration file: give --config");
    // The size is judged by the count of its option, as parseSize has already refused unusable
    // values.
    if (seen["--maxsize"] == 0)
        throw SliceError("no build volume: give --maxsize");
    return request;
}

} // namespace cwslicer
