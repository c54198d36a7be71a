/*
 * Builds small project files in the layouts of versions 2000 to 4100, byte by byte, and checks
 * what ProjectManagerImpl makes of them. OldWriter supplies the pieces, writeOld strings them
 * together in the order a version expects, and the parameterised fixture writes the result to disk
 * and opens it before the test body runs. The format has no separators, so a field with the wrong
 * width or place shifts everything behind it. Opening also stores the file's support settings in
 * the shared SupportCache, which the fixture therefore resets first. A last test damages single
 * bytes of valid files and expects the open to fail.
 */
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ProjectManagerImpl.h"
#include "RenderSlcData.h"
#include "ScaffoldPlane.h"
#include "Scene.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "Support.h"
#include "SupportCache.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>

namespace graph::test
{
namespace
{

// Writes the layouts of the older versions of one small document: a tetrahedron at
// (10, 20, 0), faulty, on the left head, carrying a support with one child; optionally
// a contour stack of one triangle.
class OldWriter
{
public:
    // The version given here steers settings(), supports() and support(); the other pieces are the
    // same for all versions, and writeOld decides whether they occur.
    explicit OldWriter(int version) : m_version(version) {}

    std::string bytes;

    // Appends the object's bytes as they lie in memory, so T fixes the width in the file. Callers
    // name the type for literals, because a changed argument type would silently move the fields
    // that follow.
    template <typename T> void put(T value)
    {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    void floats(std::initializer_list<float> values)
    {
        for (float v : values)
            put(v);
    }
    // The header takes exactly 64 bytes, zero-padded, so the first field after it is at offset 64
    // whatever the prefix. The prefix must not be longer than that.
    void header(const char* prefix)
    {
        std::string text(64, '\0');
        std::memcpy(&text[0], prefix, std::strlen(prefix));
        bytes += text;
    }
    // Takes exactly 16 bytes; a longer name is cut and then has no terminator.
    void name16(const char* name)
    {
        std::string text(16, '\0');
        std::memcpy(&text[0], name, std::min<std::size_t>(16, std::strlen(name)));
        bytes += text;
    }
    // Written row by row with the translation in the last column: matrix(10, 20, 0) puts 20 where
    // the test reads m[1][3].
    void matrix(float x, float y, float z) { floats({1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}); }
    // Four vertices and twelve indices, 48 bytes each. The counts 4 and 12 are not part of it,
    // since the callers write them earlier in the record.
    void meshBody()
    {
        floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
        for (std::uint32_t i : {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3})
            put(i);
    }
    // Writes nothing for 2000, 3000 and from 3800 on, 16 bytes for 3100 and 24 bytes for 3200 to
    // 3700. The values 0.75 and 0.2 are half of the post and tip diameters expected after reading,
    // 1.5 and 0.4.
    void settings()
    {
        if (m_version == 3100)
        {
            put<std::int32_t>(12);
            floats({0.75f, 0.2f, 1.5f});
        }
        else if (m_version >= 3200 && m_version < 3800)
        {
            put<std::int32_t>(0);
            put<std::int32_t>(12);
            floats({0.75f, 0.2f, 1.5f, 0.4f});
        }
    }
    // Version 3000 has no tree: it stores two independent supports of 17 floats each. Later
    // versions store a root and one child that refers to it.
    void supports()
    {
        if (m_version == 3000)
        {
            // A post whose top lies below twice its size, then a bent one.
            floats({2, 1, 1, 3, 0, 0, 1, 1, 0.5f, 1, 1, 0, 0, 0, 1, 1, 3});
            // Read back as top (0, 0, 10), direction (0, 0, 1) and length 2, which gives (0, 0,
            // 8); the lower end at the origin with its own direction and length 2 gives (0, 0,
            // -2). The leading 1 is a radius, so the post diameter becomes 2.
            floats({1, 0, 0, 10, 0, 0, 1, 2, 0.5f, 0, 0, 0, 0, 0, 1, 2, 3});
            return;
        }
        // A parent of -1 marks a root, and 0 is the index of this first support, so the child has
        // to come second.
        support(-1, {{0, 0, 5}, {0, 0, 0}});
        support(0, {{1, 0, 4}, {1, 0, 2}, {0, 0, 1}});
    }
    // From 3800 on a support carries its own sizes as diameters, and the count follows the parent
    // before the matrix. Earlier ones have just parent and count, with the matrix added in 3400.
    void support(std::int32_t parent, std::vector<cwmesh::Vector3> points)
    {
        put<std::uint8_t>(1);
        put<std::uint8_t>(0);
        if (m_version >= 3800)
        {
            put<std::int32_t>(0);
            floats({1.25f, 0.4f, 3.0f, -1.0f});
            put(parent);
            put(static_cast<std::int32_t>(points.size()));
            // Raises the support by 1; the test finds this in m[2][3], and 0 there for versions
            // that store no matrix.
            matrix(0, 0, 1);
        }
        else
        {
            put(parent);
            put(static_cast<std::uint32_t>(points.size()));
            if (m_version >= 3400)
                matrix(0, 0, 1);
        }
        for (const auto& p : points)
            floats({p.x, p.y, p.z});
    }
    // One contour of three points, (0, 0), (1, 0) and (1, 1), as plain x, y pairs without a
    // height.
    void contourBody()
    {
        put<std::uint32_t>(1);
        put<std::uint32_t>(3);
        floats({0, 0, 1, 0, 1, 1});
    }
    // The part before the mesh body is 108 bytes: name 16, three integers 12, matrix 64 and four
    // more integers 16.
    void record108Mesh()
    {
        name16("tetra");
        put<std::int32_t>(0);
        put<std::int32_t>(1);
        put<std::int32_t>(2);
        matrix(10, 20, 0);
        put<std::uint32_t>(4);
        put<std::uint32_t>(12);
        put<std::int32_t>(EF_FAULTY);
        put<std::int32_t>(0);
        meshBody();
        supports();
    }
    // Its head is 108 bytes as well, 16 + 12 + 64 + 4 + 8 + 4, so both kinds can follow one
    // another in one list. The first integer after the name tells them apart, 0 for a mesh and 1
    // for contours.
    void record108Contour()
    {
        name16("");
        put<std::int32_t>(1);
        put<std::int32_t>(0);
        put<std::int32_t>(0);
        matrix(5, 5, 0);
        // This unit value is 1, where the 3500 contour file writes 0 for inches, so the
        // coordinates come back unscaled.
        put<std::int32_t>(1);
        floats({0.5f, 0.1f});
        put<std::uint32_t>(1);
        contourBody();
    }
    // Two sizes, 4 and 0, come before the data, and just the four bytes of the first picture
    // follow.
    void thumbnails()
    {
        put<std::int32_t>(4);
        put<std::int32_t>(0);
        bytes += "BMxx";
    }

private:
    int m_version;
};

struct Layout
{
    // Selects the layout to write as well as the expected values, so it must agree with the
    // prefix, from which the manager derives fileVersion().
    int version;
    const char* prefix;
    bool contourOnly; // the 3500 file of one contour stack
};

// Three families: up to 3500 the fields of one model follow directly, from 3600 to 3800 there is a
// list of 108-byte records, and from 3900 on the records are grouped under levels.
std::string writeOld(const Layout& l)
{
    OldWriter w(l.version);
    w.header(l.prefix);
    const int v = l.version;
    if (v <= 3500)
    {
        // Only 3500 has this model kind, right behind the header at offset 64, where the damage
        // test overwrites it.
        if (v == 3500)
            w.put<std::int32_t>(l.contourOnly ? 1 : 0);
        w.put<std::int32_t>(1);
        if (l.contourOnly)
        {
            w.bytes += std::string(16, '\0');
            w.put<std::int32_t>(0); // inches
            w.floats({0.5f, 0.1f});
            w.put<std::uint32_t>(1);
            w.put<std::int32_t>(2);
            w.floats({5, 5, 0});
            w.settings();
            w.contourBody();
            w.supports();
            return w.bytes;
        }
        w.name16("tetra");
        w.put<std::uint32_t>(4);
        w.put<std::uint32_t>(12);
        w.matrix(10, 20, 0);
        // Version 2000 lacks these two integers, which is why its mesh is expected on ET_RIGHT
        // while the others give ET_LEFT.
        if (v >= 3000)
        {
            w.put<std::int32_t>(1);
            w.put<std::int32_t>(2);
        }
        if (v >= 3300)
            w.put<std::int32_t>(EF_FAULTY);
        // The settings stand between the model's head and its mesh data, and the supports come
        // last; the offset worked out in the damage test depends on this order.
        w.settings();
        w.meshBody();
        if (v >= 3000)
            w.supports();
        return w.bytes;
    }
    if (v <= 3800)
    {
        w.put<std::int32_t>(2);
        if (v >= 3700)
            w.thumbnails();
        w.settings();
        w.record108Mesh();
        w.record108Contour();
        return w.bytes;
    }
    w.put<std::int32_t>(2);
    w.thumbnails();
    if (v == 4000)
        w.put<std::int32_t>(FM_MIRROR);
    // Version 3900 writes neither block and falls back to FM_SINGLE without a tower. Of the four
    // floats here, 10 comes back as the tower size and 40 as its Y.
    if (v == 4100)
    {
        w.put<std::int32_t>(FM_DUPLICATE);
        w.put<std::int32_t>(1);
        w.floats({10, 1, 30, 40});
    }
    // A level starts with its base height, 0 here and 8 for the second. The integers behind it
    // differ in the first one, 0 or 1, and the level with 1 goes on with the plane values.
    w.floats({0});
    for (std::int32_t i : {0, 0, 1})
        w.put(i);
    w.record108Mesh();
    w.floats({8});
    for (std::int32_t i : {1, 0, 1})
        w.put(i);
    w.floats({8, 0.5f, 3});
    w.put<std::int32_t>(1);
    w.record108Contour();
    return w.bytes;
}

class ProjectVersions : public ::testing::TestWithParam<Layout>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const std::string path = QDir(m_dir.path()).filePath("old.vxp").toStdString();
        const std::string bytes = writeOld(GetParam());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        // The cache is shared by the whole process; without the reset, values from the previous
        // layout could satisfy the checks on it.
        Singleton<SupportCache>::instance()->setSupportParam(support::SupportParam{});
        // Being fatal, this keeps the test body from dereferencing a project that was not loaded.
        ASSERT_EQ(m_manager.openProject(m_project, QString::fromStdString(path), nullptr, nullptr), 0);
        EXPECT_EQ(m_manager.fileVersion(), GetParam().version);
    }

    QTemporaryDir m_dir;
    ProjectManagerImpl m_manager;
    ProjectPtr m_project;
};

TEST_P(ProjectVersions, ReadsWhatTheLayoutHoldsAndDefaultsTheRest)
{
    const int v = GetParam().version;
    const ProjectInfo& info = m_project->info;
    EXPECT_EQ(info.modelDataCount, 0);
    EXPECT_EQ(info.frameMode, v == 4000 ? FM_MIRROR : v == 4100 ? FM_DUPLICATE : FM_SINGLE);
    EXPECT_EQ(info.primeTowerShown, v == 4100);
    EXPECT_FLOAT_EQ(info.primeTowerSize, v == 4100 ? 10.0f : 0.0f);
    EXPECT_FLOAT_EQ(info.primeTowerY, v == 4100 ? 40.0f : 0.0f);

    // Before 3900 there are no levels in the file, so the models land on a single ground level.
    ASSERT_EQ(m_project->levels.size(), v >= 3900 ? 2u : 1u);
    const ScaffoldInfo& ground = m_project->levels[0];
    EXPECT_FLOAT_EQ(ground.baseHeight, 0.0f);
    EXPECT_FALSE(ground.plane);
    if (v >= 3900)
    {
        const ScaffoldInfo& upper = m_project->levels[1];
        EXPECT_FLOAT_EQ(upper.baseHeight, 8.0f);
        ASSERT_TRUE(upper.plane);
        EXPECT_FLOAT_EQ(upper.plane->planeParam().reserved, 3.0f);
        EXPECT_EQ(upper.plane->planeParam().kind, 1);
        ASSERT_EQ(upper.models.size(), 1u);
    }

    if (GetParam().contourOnly)
    {
        ASSERT_EQ(ground.models.size(), 1u);
        auto* slc = dynamic_cast<SlcModel*>(ground.models[0].get());
        ASSERT_TRUE(slc);
        // The second point has x = 1 in the file, and one inch is 25.4 mm.
        EXPECT_FLOAT_EQ(slc->data()->data()->layers[0][0][1].x, 25.4f) << "stored in inches";
        EXPECT_FLOAT_EQ(slc->data()->data()->minZ, 0.5f);
        EXPECT_FLOAT_EQ(slc->fullTransformedMatrix(false).m[1][3], 5.0f);
        // Counts the child as well as the root.
        EXPECT_EQ(slc->getAllSupportCount(), 2);
        return;
    }
    // From 3600 to 3800 mesh and contours share the ground level; from 3900 on the contours belong
    // to the upper one.
    ASSERT_EQ(ground.models.size(), v >= 3600 && v < 3900 ? 2u : 1u);
    auto* mesh = dynamic_cast<MeshModel*>(ground.models[0].get());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->mesh()->name, "tetra");
    EXPECT_EQ(mesh->mesh()->vertices.size(), 4u);
    // The file holds no normals, so these four were produced while reading, one for each vertex.
    EXPECT_EQ(mesh->mesh()->normals.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->fullTransformedMatrix(false).m[1][3], 20.0f);
    EXPECT_EQ(mesh->errorFlag(), v >= 3300 ? EF_FAULTY : EF_UNCHECKED);
    EXPECT_EQ(mesh->extruder(), v == 2000 ? ET_RIGHT : ET_LEFT);
    if (v >= 3600 && v < 3900)
    {
        auto* slc = dynamic_cast<SlcModel*>(ground.models[1].get());
        ASSERT_TRUE(slc);
        EXPECT_FLOAT_EQ(slc->data()->data()->layers[0][0][2].y, 1.0f);
        EXPECT_NE(slc->data()->data(), nullptr);
    }

    const auto& supports = mesh->supports();
    if (v == 2000)
    {
        EXPECT_TRUE(supports.empty());
        return;
    }
    if (v == 3000)
    {
        ASSERT_EQ(supports.size(), 2u);
        EXPECT_EQ(supports[0]->points(), (std::vector<cwmesh::Vector3>{{1, 1, 3}, {1, 1, 0}}));
        // Top (0,0,10) down its length 2; bottom on the plate, so its length is value 16 (2).
        EXPECT_EQ(supports[1]->points(),
                  (std::vector<cwmesh::Vector3>{{0, 0, 10}, {0, 0, 8}, {0, 0, -2}, {0, 0, 0}}));
        EXPECT_FLOAT_EQ(supports[1]->param().postDiameter, 2.0f);
        return;
    }
    // One root owning one child: the parent index was turned into a link, seen from both ends
    // here.
    ASSERT_EQ(supports.size(), 1u);
    ASSERT_EQ(supports[0]->children().size(), 1u);
    const auto& child = supports[0]->children()[0];
    EXPECT_EQ(child->points().size(), 3u);
    EXPECT_EQ(child->getParentSupport(), supports[0]);
    EXPECT_FLOAT_EQ(child->transform().m[2][3], v >= 3400 ? 1.0f : 0.0f);
    const float post = v >= 3800 ? 1.25f : 1.5f; // stored as a radius before 3800
    EXPECT_FLOAT_EQ(child->param().postDiameter, post);
    EXPECT_FLOAT_EQ(Singleton<SupportCache>::instance()->supportParam().postDiameter, post);
    EXPECT_FLOAT_EQ(Singleton<SupportCache>::instance()->supportParam().tipDiameter, 0.4f);
}

// Version 3500 occurs twice, as a mesh and as a contour file, and test names must be unique within
// a suite, hence the suffix.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProjectVersions,
    ::testing::Values(Layout{2000, "#Valdemarix ", false}, Layout{3000, "#Valdemarix3 ", false},
                      Layout{3100, "#Valdemarix31 ", false}, Layout{3200, "#Valdemarix32 ", false},
                      Layout{3300, "#Valdemarix33 ", false}, Layout{3400, "#Valdemarix34 ", false},
                      Layout{3500, "#Valdemarix35 ", false}, Layout{3500, "#Valdemarix35 ", true},
                      Layout{3600, "#Valdemarix36 ", false}, Layout{3700, "#Valdemarix37 ", false},
                      Layout{3800, "#Valdemarix38 ", false}, Layout{3900, "#Valdemarix39 ", false},
                      Layout{4000, "#Valdemarix40 ", false}, Layout{4100, "#Valdemarix41 ", false}),
    [](const ::testing::TestParamInfo<Layout>& info)
    { return std::to_string(info.param.version) + (info.param.contourOnly ? "Contour" : ""); });

TEST(ProjectVersionsDamaged, InvalidContourKindAndTooFewPointsFail)
{
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("bad.vxp").toStdString();
    ProjectManagerImpl manager;
    ProjectPtr project;
    std::string bytes = writeOld({3500, "#Valdemarix35 ", false});
    // Changes the low byte of the 3500 kind from 0 to 2, which is neither mesh nor contours.
    bytes[64] = 2; // model kind
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    EXPECT_EQ(manager.openProject(project, QString::fromStdString(path), nullptr, nullptr), 6);

    bytes = writeOld({3200, "#Valdemarix32 ", false});
    // The first support's point count sits after header, settings, body and its flags and parent.
    const std::size_t points = 64 + 4 + 96 + 24 + 48 + 48 + 2 + 4;
    // Guards the computed offset: if the layout written above changes, the test stops here instead
    // of damaging some other field.
    ASSERT_EQ(bytes[points], 2);
    // The point data stays in place and the file keeps its length, so the count of 1 is what makes
    // the open fail.
    bytes[points] = 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    EXPECT_EQ(manager.openProject(project, QString::fromStdString(path), nullptr, nullptr), 6);
}

} // namespace
} // namespace graph::test
