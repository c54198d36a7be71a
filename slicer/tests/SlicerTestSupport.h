/*
 * Lets a test set up input files, run the engine as a child process and look at what it wrote. A
 * test makes a TempDir first, puts meshes and an edited configuration into it, and hands the
 * arguments to runEngine, which leaves the captured output in the same folder. The TempDir must
 * outlive all of this, since its destructor deletes the folder with everything in it.
 */
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Small fixtures shared by the engine's tests.
namespace slicertest
{

// A fresh folder removed with the object.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cwslicer-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Axis-aligned boxes (x0, y0, z0, sx, sy, sz) as one cwm file.
inline void writeBoxesCwm(const std::string& path, const std::vector<std::array<float, 6>>& boxes)
{
    std::vector<float> v;
    std::vector<std::uint32_t> f;
    // Bit 0 of a corner number is x, bit 1 y and bit 2 z, so 5 is the corner far in x and z. The
    // loops below must add corners in that order. Each triangle runs counter-clockwise seen from
    // outside the box.
    const std::uint32_t box[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (const auto& [x0, y0, z0, sx, sy, sz] : boxes)
    {
        // Boxes share no vertices: the second one starts at vertex 8 and its indices run from 8 to
        // 15.
        const auto base = static_cast<std::uint32_t>(v.size() / 3);
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    v.insert(v.end(), {x0 + dx * sx, y0 + dy * sy, z0 + dz * sz});
        for (const std::uint32_t i : box)
            f.push_back(base + i);
    }
    std::ofstream out(path, std::ios::binary);
    char magic[16] = "#Valdemarix100";
    // The second count is of indices, not triangles: one box gives 8 and 36.
    const std::uint32_t counts[2] = {static_cast<std::uint32_t>(v.size() / 3), static_cast<std::uint32_t>(f.size())};
    out.write(magic, 16);
    out.write(reinterpret_cast<const char*>(counts), sizeof(counts));
    out.write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
    out.write(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(std::uint32_t));
}

// An axis-aligned box as a cwm file.
inline void writeBoxCwm(const std::string& path, float x0, float y0, float z0, float sx, float sy, float sz)
{
    writeBoxesCwm(path, {{x0, y0, z0, sx, sy, sz}});
}

// A sphere standing on the plate at the origin, as a cwm file: rings x segments quads.
inline void writeSphereCwm(const std::string& path, float radius, int rings, int segments)
{
    std::vector<float> v;
    // Each pole is stored as a full ring of vertices too, which keeps the index arithmetic below
    // the same for all rings.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const double phi = M_PI * r / rings, theta = 2 * M_PI * s / segments;
            v.insert(v.end(), {float(radius * std::sin(phi) * std::cos(theta)),
                               float(radius * std::sin(phi) * std::sin(theta)), float(radius - radius * std::cos(phi))});
        }
    std::vector<std::uint32_t> f;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // a and b are neighbours on ring r, c and d the ones above them. The modulo closes the
            // ring: with 8 segments, r = 1 and s = 7 give a = 15, b = 8, c = 23 and d = 16.
            const auto a = std::uint32_t(r * segments + s), b = std::uint32_t(r * segments + (s + 1) % segments);
            const auto c = a + std::uint32_t(segments), d = b + std::uint32_t(segments);
            // The pole rings are points: no triangles of zero area there.
            if (r > 0)
                f.insert(f.end(), {a, c, b});
            if (r < rings - 1)
                f.insert(f.end(), {b, c, d});
        }
    std::ofstream out(path, std::ios::binary);
    char magic[16] = "#Valdemarix100";
    const std::uint32_t counts[2] = {std::uint32_t(v.size() / 3), std::uint32_t(f.size())};
    out.write(magic, 16);
    out.write(reinterpret_cast<const char*>(counts), sizeof(counts));
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size() * sizeof(std::uint32_t)));
}

inline std::string readFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, with no error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos)
    {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Text after the last newline still counts as a line, but a final newline adds no empty one:
    // "a\n\nb\n" gives "a", "" and "b".
    if (start < text.size())
        result.push_back(text.substr(start));
    return result;
}

// The base configuration with some values replaced: {section, key, value}, "" for the keys
// before the first section.
inline std::string configWith(const TempDir& dir, const std::string& name,
                              const std::vector<std::array<std::string, 3>>& changes)
{
    std::string section, text;
    for (const std::string& line : lines(readFile(CWSLICER_DEFAULT_CFG)))
    {
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') - 1);
        std::string out = line;
        // The line must start with exactly "key = " to match. A key that the base configuration
        // lacks in that section changes nothing, without warning, and of two changes to one key
        // the last wins.
        for (const auto& [inSection, key, value] : changes)
            if (section == inSection && line.rfind(key + " = ", 0) == 0)
                out = key + " = " + value;
        text += out + "\n";
    }
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
}

} // namespace slicertest

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace slicertest
{

struct EngineRun
{
    // Stays -1 if the engine could not be started, and is -1 too if a signal ended it.
    int exitCode = -1;
    std::string out, err;
};

// Runs the engine executable with args; `backend` replaces the slicing backend when set.
inline EngineRun runEngine(const TempDir& dir, const std::vector<std::string>& args, const std::string& backend = "")
{
    std::vector<std::string> all = {CWSLICER_ENGINE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must not grow or change from here until
    // the spawn. The same holds for envp and envText.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    // An inherited CWSLICER_BACKEND is dropped even when no backend is given, so the shell that
    // runs the tests cannot influence the result.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("CWSLICER_BACKEND=", 0) != 0)
            envText.push_back(*e);
    if (!backend.empty())
        envText.push_back("CWSLICER_BACKEND=" + backend);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = dir.file("engine.out"), errPath = dir.file("engine.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files, not pipes, so the engine cannot block on a full pipe while the test
    // waits for it. A second run in the same folder overwrites both files.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    EngineRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        // Only after the engine has ended are the output files complete enough to read.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

inline std::string modelArg(const std::string& file, int extruder, const std::string& type, int sequence,
                            const std::string& format = "cwm")
{
    // For example, a.cwm with extruder 1, type model and sequence 2 gives
    // file:a.cwm*extruder:1*type:model*format:cwm*sequence:2*preExtrudeLen:120.
    return "file:" + file + "*extruder:" + std::to_string(extruder) + "*type:" + type + "*format:" + format +
           "*sequence:" + std::to_string(sequence) + "*preExtrudeLen:120";
}

} // namespace slicertest
