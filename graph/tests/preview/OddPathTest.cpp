#include "GcodeParser.h"
#include "SvgParser.h"
#include "X3gParser.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace graph;

namespace
{

// For each extension: a directory, a FIFO, a link to /dev/zero and a missing path. A reader
// that opened the FIFO would block and one that read the device would never end; a directory
// used to pass for a file of enormous size.
std::vector<std::string> oddPaths(const QTemporaryDir& dir, const std::string& ext)
{
    const std::string base = dir.path().toStdString() + "/";
    const std::vector<std::string> paths = {base + "dir." + ext, base + "fifo." + ext, base + "zero." + ext,
                                            base + "missing." + ext};
    ::mkdir(paths[0].c_str(), 0755);
    ::mkfifo(paths[1].c_str(), 0644);
    ::symlink("/dev/zero", paths[2].c_str());
    return paths;
}

} // namespace

TEST(OddPathTest, PreviewReadersRefuseWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    for (const char* ext : {"gcode", "gx"})
        for (const std::string& path : oddPaths(dir, ext))
        {
            SCOPED_TRACE(path);
            std::vector<LayerCommand> layers;
            EXPECT_EQ(GcodeParser().loadGcode(path, layers, nullptr, nullptr), -1);
            EXPECT_TRUE(layers.empty());
        }
    for (const std::string& path : oddPaths(dir, "x3g"))
    {
        SCOPED_TRACE(path);
        std::vector<LayerCommand> layers;
        EXPECT_EQ(X3gParser().loadX3g(path, layers, nullptr, nullptr), -1);
    }
    for (const std::string& path : oddPaths(dir, "svgx"))
    {
        SCOPED_TRACE(path);
        svg_file_t file;
        EXPECT_EQ(SvgParser::parseSvgx(path, file), -1);
    }
}
