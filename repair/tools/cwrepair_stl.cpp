// Repairs one STL file with the automatic mesh repair and writes the result as binary
// STL: cwrepair_stl <input.stl> <output.stl>. Exit status 0 on success, 1 when the
// file cannot be read, repaired or written, 2 for a wrong command line.
#include "MeshIO.h"
#include "ReplacingFile.h"
#include "StlParser.h"
#include "base/Mesh.h"
#include "core/RepairModel.h"
#include "core/_s_mesh_data.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kUsage =
    "usage: cwrepair_stl <input.stl> <output.stl>\n"
    "Reads an ASCII or binary STL file, repairs it (drops stray, repeated and folded\n"
    "faces, parts edges shared by more than two faces, fills holes, winds every piece\n"
    "consistently and outward) and writes the result as binary STL.\n";

enum ExitCode { kOk = 0, kFailed = 1, kBadUsage = 2 };

int fail(const std::string& message)
{
    std::fprintf(stderr, "cwrepair_stl: %s\n", message.c_str());
    return kFailed;
}

// Progress of one stage, printed every 10 percent so that large files do not flood
// the console.
struct Stage
{
    const char* name;
    int printed = -1;
};

void showProgress(int percent, void* user)
{
    Stage& stage = *static_cast<Stage*>(user);
    if (percent / 10 <= stage.printed / 10 && stage.printed >= 0)
        return;
    stage.printed = percent;
    std::printf("%s: %d%%\n", stage.name, percent);
    std::fflush(stdout);
}

bool hasStlExtension(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".stl";
}

// Hands the mesh over to the repair record, leaving it empty. The repair computes
// every normal itself, so none are passed (the reader made none).
cwrepair::_s_mesh_data toRepairRecord(cwmesh::Mesh& mesh)
{
    cwrepair::_s_mesh_data data;
    data.vertices.reserve(mesh.vertices.size() * 3);
    for (const cwmesh::Vector3& p : mesh.vertices)
        data.vertices.insert(data.vertices.end(), {p.x, p.y, p.z});
    data.indices = std::move(mesh.indices);
    mesh.clear();
    return data;
}

// Takes the repaired record back into the mesh, leaving the record empty. The STL
// writer computes each facet's normal from its corners, so normals are not copied.
void fromRepairRecord(cwrepair::_s_mesh_data& data, cwmesh::Mesh& mesh)
{
    mesh.clear();
    mesh.vertices.reserve(data.vertices.size() / 3);
    for (std::size_t i = 0; i + 2 < data.vertices.size(); i += 3)
        mesh.vertices.emplace_back(data.vertices[i], data.vertices[i + 1], data.vertices[i + 2]);
    mesh.indices = std::move(data.indices);
    data = cwrepair::_s_mesh_data();
}

// The shells whose side the repair could not tell are written as they were wound; the
// file is still repaired, so the exit status stays 0, but the user is told which.
void warnOfShellsLeftOpen(const std::vector<cwrepair::ShellLeftOpen>& shells)
{
    for (const cwrepair::ShellLeftOpen& shell : shells)
        std::fprintf(stderr, "cwrepair_stl: warning: a shell of %zu triangles keeps its winding: %s\n", shell.faces,
                     shell.unjudged ? "whether it lies inside another shell was not worked out within its share of "
                                      "the time"
                                    : "none of its points tells whether it lies inside another shell");
}

int run(const std::string& inPath, const std::string& outPath)
{
    if (!hasStlExtension(inPath) || !hasStlExtension(outPath))
        return fail("both files must have the extension .stl");
    if (!std::ifstream(inPath, std::ios::binary))
        return fail("cannot open " + inPath);

    auto mesh = std::make_shared<cwmesh::Mesh>(inPath);
    Stage reading{"reading"};
    cwmesh::STLParser parser(&reading);
    // The repair works out every normal itself, and the writer each facet's from its corners.
    parser.setMakeNormals(false);
    if (parser.loadMesh(*mesh, inPath, &showProgress) != 0)
        return fail("cannot read " + inPath + ": not a valid STL file, or it holds no usable triangle");
    const std::size_t before = mesh->triangleCount();

    cwrepair::_s_mesh_data data = toRepairRecord(*mesh);
    Stage repairing{"repairing"};
    std::vector<cwrepair::ShellLeftOpen> leftOpen;
    {
        // The model takes the record over, which is rewritten whole at the end.
        cwrepair::RepairModel model(std::move(data));
        model.setWriteNormals(false);
        if (model.repairAuto(data, &showProgress, &repairing) != 0)
            return fail("cannot repair " + inPath + ": the mesh could not be taken in");
        leftOpen = model.shellsLeftOpen();
    }
    fromRepairRecord(data, *mesh);
    if (mesh->indices.empty())
        return fail("the repair left no triangle of " + inPath + "; nothing written");

    // Written aside and renamed over the output only when complete, so that a failed
    // write never leaves a broken file, nor destroys the input when both are one file.
    Stage writing{"writing"};
    cwmesh::ReplacingFile part(outPath);
    const cwmesh::MeshInstances instances{{mesh, cwmesh::Matrix4()}};
    if (!part.open() || cwmesh::STLParser(&writing).saveMesh(part.writePath(), instances, true, &showProgress) != 0
        || !part.commit())
        return fail("cannot write " + outPath);
    std::printf("repaired %s: %zu triangles in, %zu triangles out, written to %s\n", inPath.c_str(), before,
                mesh->triangleCount(), outPath.c_str());
    warnOfShellsLeftOpen(leftOpen);
    return kOk;
}

// Reading, repairing and writing free and take working arrays of a few megabytes one
// after another. Served from the heap and kept there, rather than mapped and unmapped
// each time, they reuse memory already touched instead of making the system clear fresh
// pages for every one.
void keepFreedMemory()
{
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    keepFreedMemory();
    if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return kBadUsage;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        return fail(std::string("repair failed: ") + e.what());
    } catch (...) {
        return fail("repair failed");
    }
}
