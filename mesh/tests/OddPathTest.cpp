#include "MeshTestSupport.h"

#include "MeshLoader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
// A path of each kind that is not a readable regular file, named with the given extension.
// A reader that opens the FIFO blocks for ever and one that reads the device never ends, so
// either fault shows as a test that does not finish.
struct OddPaths
{
    std::string directory, fifo, device, missing;

    explicit OddPaths(const std::string& ext)
        : directory(tempPath("dir." + ext)), fifo(tempPath("fifo." + ext)), device(tempPath("zero." + ext)),
          missing(tempPath("missing." + ext))
    {
        ::mkdir(directory.c_str(), 0755);
        ::mkfifo(fifo.c_str(), 0644);
        ::symlink("/dev/zero", device.c_str());
    }
    ~OddPaths()
    {
        ::rmdir(directory.c_str());
        std::remove(fifo.c_str());
        std::remove(device.c_str());
    }
    std::vector<std::string> all() const { return {directory, fifo, device, missing}; }
};
} // namespace

TEST(OddPathTest, MeshReadersRefuseWhatIsNotARegularFile)
{
    for (const char* ext : {"stl", "obj", "cwm"})
    {
        const OddPaths paths(ext);
        for (const std::string& path : paths.all())
        {
            SCOPED_TRACE(path);
            EXPECT_FALSE(MeshLoader::loadMesh(path, nullptr, nullptr));
        }
    }
}

TEST(OddPathTest, ContourReaderRefusesWhatIsNotARegularFile)
{
    const OddPaths paths("slc");
    for (const std::string& path : paths.all())
    {
        SCOPED_TRACE(path);
        slc_data_t model;
        EXPECT_EQ(SlcParser().loadSlc(model, path, nullptr, nullptr), -1);
        EXPECT_FALSE(MeshLoader::loadSlcModel(path, nullptr, nullptr));
    }
}
