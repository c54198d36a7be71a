/*
 * Checks the AMF writer by a round trip and by its failures. Models built in memory go through
 * writeAmf into a temporary folder, and a small streaming reader turns the file back into objects,
 * shared vertices and volumes. Triangles are compared by their corners' coordinates, not their
 * indices, which change once a volume's vertices join the object's list. The second test gives the
 * writer paths that cannot take the file and looks for the path in the error.
 */
#include "AmfWriter.h"
#include "SliceError.h"
#include "SlicerTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <array>
#include <memory>

using namespace cwslicer;

namespace
{

using Corners = std::array<cwmesh::Vector3, 3>;

struct ReadVolume
{
    std::vector<std::uint32_t> indices;
};

struct ReadObject
{
    std::string name;
    std::vector<cwmesh::Vector3> vertices;
    std::vector<ReadVolume> volumes;
};

// Reads back what the backend needs of the file: each object's name, its vertices and the
// triangles of each volume. Coordinates are read in the C locale, as the backend does.
std::vector<ReadObject> readAmf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // Not an ASSERT, which cannot leave a function that returns a value: a failed open is only
    // recorded here, and the test stops at its count of objects.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::vector<ReadObject> objects;
    cwmesh::Vector3 vertex;
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef tag = xml.name();
        if (tag == QLatin1String("object"))
            objects.emplace_back();
        else if (objects.empty())
            continue; // nothing outside an object is read back
        else if (tag == QLatin1String("metadata") && xml.attributes().value("type") == QLatin1String("name"))
            objects.back().name = xml.readElementText().toStdString();
        else if (tag == QLatin1String("x"))
            vertex.x = xml.readElementText().toFloat();
        else if (tag == QLatin1String("y"))
            vertex.y = xml.readElementText().toFloat();
        else if (tag == QLatin1String("z"))
        {
            // Completes the vertex, whose coordinates come as separate elements: z must come last,
            // and a missing x or y would keep the previous vertex's value.
            vertex.z = xml.readElementText().toFloat();
            objects.back().vertices.push_back(vertex);
        }
        else if (tag == QLatin1String("volume"))
            objects.back().volumes.emplace_back();
        else if ((tag == QLatin1String("v1") || tag == QLatin1String("v2") || tag == QLatin1String("v3")) &&
                 !objects.back().volumes.empty())
            objects.back().volumes.back().indices.push_back(xml.readElementText().toUInt());
    }
    // A malformed file ends the loop just as its proper end does, so this check tells them apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return objects;
}

std::vector<Corners> triangles(const std::vector<cwmesh::Vector3>& vertices, const std::vector<std::uint32_t>& indices)
{
    std::vector<Corners> result;
    // One or two indices left over at the end make no triangle: 7 indices give those starting at 0
    // and 3.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        // Checked before any corner is read; at the first bad index the triangles so far are
        // returned, with the failure recorded.
        for (std::size_t k = 0; k < 3; ++k)
            if (indices[i + k] >= vertices.size())
            {
                ADD_FAILURE() << "vertex index " << indices[i + k] << " beyond " << vertices.size();
                return result;
            }
        result.push_back({vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]});
    }
    return result;
}

LoadedModel model(ModelRole role, int sequence, std::vector<cwmesh::Vector3> vertices,
                  std::vector<std::uint32_t> indices)
{
    LoadedModel loaded;
    loaded.input.role = role;
    loaded.input.sequence = sequence;
    loaded.mesh = std::make_shared<cwmesh::Mesh>();
    loaded.mesh->vertices = std::move(vertices);
    loaded.mesh->indices = std::move(indices);
    loaded.mesh->updateBoundingBox();
    return loaded;
}

} // namespace

// Coordinates that have no short decimal form must come back bit for bit, and every volume's
// triangles must point at its own vertices within the object's shared list.
TEST(SlicerAmf, MeshesComeBackPerSequenceWithModelsFirst)
{
    // Neither sequences nor roles stand in output order here: the entries must come out as 3, 1,
    // 2, 0.
    const std::vector<LoadedModel> models = {
        model(ModelRole::TreeSupport, 2, {{0.1f, 0.2f, 0.3f}, {1e-7f, 5, 0}, {0, 0, 123456.79f}}, {0, 1, 2}),
        model(ModelRole::LineSupport, 0, {{-12.345678f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, {0, 1, 2, 3, 2, 1}),
        model(ModelRole::Model, 2, {{1.0f / 3, 2, 3}, {4, 5, 6}, {7, 8, 9.999999f}}, {2, 1, 0}),
        model(ModelRole::Model, 0, {{10, 10, 0}, {20, 10, 0}, {10, 20, 0}, {10, 10, 10}}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3}),
    };
    slicertest::TempDir dir;
    const std::string path = dir.file("input.amf");
    AmfContent content;
    content.models = &models;
    writeAmf(path, content);

    // Objects in sequence order; within one, the model before the support.
    const struct
    {
        const char* name;
        std::vector<const LoadedModel*> volumes;
    } expected[] = {{"seq0", {&models[3], &models[1]}}, {"seq2", {&models[2], &models[0]}}};
    const std::vector<ReadObject> objects = readAmf(path);
    ASSERT_EQ(objects.size(), std::size(expected));
    for (std::size_t o = 0; o < objects.size(); ++o)
    {
        SCOPED_TRACE(expected[o].name);
        const ReadObject& object = objects[o];
        EXPECT_EQ(object.name, expected[o].name);
        ASSERT_EQ(object.volumes.size(), expected[o].volumes.size());
        std::size_t vertexCount = 0;
        for (std::size_t v = 0; v < object.volumes.size(); ++v)
        {
            const cwmesh::Mesh& mesh = *expected[o].volumes[v]->mesh;
            vertexCount += mesh.vertices.size();
            // Order counts: a triangle that is moved, or whose corners are swapped, fails.
            EXPECT_EQ(triangles(object.vertices, object.volumes[v].indices), triangles(mesh.vertices, mesh.indices))
                << "volume " << v;
        }
        // No vertex is merged or added: seq0 must hold 4 + 4 = 8, seq2 3 + 3 = 6.
        EXPECT_EQ(object.vertices.size(), vertexCount);
    }
}

TEST(SlicerAmf, WriteFailuresAreReportedWithThePath)
{
    slicertest::TempDir dir;
    const std::string plainFile = dir.file("plain");
    // The contents do not matter, only that this is a regular file, so that no path below it can
    // be opened.
    slicertest::writeBoxCwm(plainFile, 0, 0, 0, 1, 1, 1);
    const std::vector<LoadedModel> models = {
        model(ModelRole::Model, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})};
    AmfContent content;
    content.models = &models;
    // One cannot be opened; the other opens and then takes no data.
    for (const std::string& path : {plainFile + "/input.amf", std::string("/dev/full")})
    {
        SCOPED_TRACE(path);
        try
        {
            writeAmf(path, content);
            ADD_FAILURE() << "no error";
        }
        catch (const SliceError& e)
        {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
