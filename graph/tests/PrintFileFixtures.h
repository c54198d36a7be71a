/*
 * Supplies tests of printer files with a temporary folder, byte-level builders for file contents,
 * and helpers to build and flatten parsed moves. A test puts bytes together with gxBytes or by
 * hand, stores them with write, hands the returned path to the reader, and compares the result
 * through moveCount, allMoves and move.
 */
#pragma once

#include "GcodeParser.h"
#include "LayerCommand.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace graph::test
{

// A folder of its own per test: tests of one program run in parallel processes.
class PrintFileTest : public ::testing::Test
{
protected:
    // Builds the name without creating anything, so it also serves for files that must not exist.
    std::string path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Binary mode keeps line feeds and zero bytes as given. The stream closes on return, so the
    // caller finds the complete file.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    // Deletes the folder when the test object goes, so paths are valid only within their test.
    QTemporaryDir m_dir;
};

// Writes the low byte first over four existing bytes: 300 becomes 2C 01 00 00. The string must
// already reach at + 3.
inline void putU32(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A small BMP of the given size in bytes, as the thumbnails of a printer file are.
inline std::string bmpBytes(std::uint32_t size)
{
    std::string bmp(size, '\x7f');
    bmp[0] = 'B';
    bmp[1] = 'M';
    putU32(bmp, 2, size);
    return bmp;
}

// A .gx printer file: the 58-byte header, two thumbnails, then the G-code.
inline std::string gxBytes(const std::string& gcode, std::uint32_t seconds, std::uint32_t rightMm,
                           std::uint32_t leftMm)
{
    std::string header(58, '\0');
    header.replace(0, 11, "xgcode 1.0\n");
    const std::string thumb1 = bmpBytes(200);
    const std::string thumb2 = bmpBytes(300);
    // Start offsets of the three sections: 58, then 58 + 200 = 258, then 258 + 300 = 558 for the
    // G-code.
    putU32(header, 16, 58);
    putU32(header, 20, static_cast<std::uint32_t>(58 + thumb1.size()));
    putU32(header, 24, static_cast<std::uint32_t>(58 + thumb1.size() + thumb2.size()));
    putU32(header, 28, seconds);
    putU32(header, 32, rightMm);
    putU32(header, 36, leftMm);
    return header + thumb1 + thumb2 + gcode;
}

inline std::size_t moveCount(const std::vector<LayerCommand>& layers)
{
    std::size_t n = 0;
    for (const LayerCommand& l : layers)
        for (const PathCommand& p : l.paths)
            n += p.moves.size();
    return n;
}

// Joins the moves in file order, layer by layer and path by path, so an index counts across layer
// borders.
inline std::vector<G1Command> allMoves(const std::vector<LayerCommand>& layers)
{
    std::vector<G1Command> moves;
    for (const LayerCommand& l : layers)
        for (const PathCommand& p : l.paths)
            moves.insert(moves.end(), p.moves.begin(), p.moves.end());
    return moves;
}

inline G1Command move(float x, float y, float z, double e, float f = 1200.0f, std::uint8_t extruder = 2,
                      bool isModel = true)
{
    G1Command m;
    m.position = cwmesh::Vector3(x, y, z);
    m.extrusion = e;
    m.feedRate = f;
    m.extruder = extruder;
    m.isModel = isModel;
    return m;
}

} // namespace graph::test
