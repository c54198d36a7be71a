/*
 * Saves documents to project files, opens them again and compares the result, then damages the
 * saved bytes to see what the reader refuses. The save helper puts levels into the shared scene,
 * marks it dirty and returns the written bytes, so tests can check both fixed offsets and the
 * reopened project. Opening returns 0 on success, 5 for a bad header and 6 for bad content after
 * it. The damaged-file tests also check that a refused open leaves the scene, the project name and
 * the support cache as they were. The last tests cover failed saves, file modes, symbolic links
 * and progress reports.
 */
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ProjectManagerImpl.h"
#include "RenderSlcData.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportStructure.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace graph::test
{
namespace
{

using Bytes = std::string;

// Binary mode and stream-buffer iterators keep each byte, zeros and white space included. A file
// that cannot be opened gives an empty string.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are on their way
    // to the file before a following open reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// Copies instead of casting the pointer because fields may lie at unaligned offsets; the
// one-letter mesh name, for example, puts the vertex count at byte 113. The caller must keep
// offset + sizeof(T) within the buffer.
template <typename T> T at(const Bytes& b, std::size_t offset)
{
    T value;
    std::memcpy(&value, b.data() + offset, sizeof(T));
    return value;
}

// The type of value decides how many bytes are overwritten, so callers pass a 32-bit type for a
// 32-bit field. The buffer never grows.
template <typename T> void put(Bytes& b, std::size_t offset, T value)
{
    std::memcpy(&b[offset], &value, sizeof(T));
}

// The translation sits in the fourth column, the layout the matrix comparisons and expected column
// positions below rely on.
cwmesh::Matrix4 moved(float x, float y, float z)
{
    cwmesh::Matrix4 m = cwmesh::Matrix4::identity;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

std::shared_ptr<Support> makeSupport(float post, std::vector<cwmesh::Vector3> points,
                                     const cwmesh::Matrix4& m)
{
    support::SupportStructure data;
    data.topContact = 1;
    data.bottomContact = 0;
    data.points = std::move(points);
    Support::Param p;
    p.type = 0;
    p.postDiameter = post;
    p.tipDiameter = 0.4f;
    p.baseDiameter = 3.0f;
    // A negative diameter has to survive the round trip as it is; expectSupport compares it.
    p.ballDiameter = -1.0f;
    auto s = std::make_shared<Support>(data, p);
    s->setTransform(m);
    return s;
}

std::shared_ptr<SlcModel> makeContours(const std::string& name)
{
    auto data = std::make_shared<cwmesh::slc_data_t>();
    data->name = name;
    data->minZ = 0.5f;
    data->layerThickness = 0.1f;
    // The layers differ in shape so that mixed-up counts show: the first has one contour of three
    // points, the second has contours of three and four points. layers[1][1][2] is therefore the
    // point (4, 4).
    data->layers = {{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {2, 0}, {2, 2}}, {{3, 3}, {4, 3}, {4, 4}, {3, 4}}}};
    auto model = std::make_shared<SlcModel>();
    model->setData(std::make_shared<RenderSlcData>(data));
    return model;
}

// Two models on one mesh (the second with a tree of supports), a contour model, and a
// second level with a plate and two columns.
std::vector<ScaffoldInfo> makeDocument()
{
    auto mesh = makeGrid(2);
    mesh->name = "grid";
    auto first = std::make_shared<MeshModel>(mesh);
    first->setErrorFlag(EF_SOUND);
    first->setSequence(3);
    first->setExtruder(ET_RIGHT, false);
    first->setInitMatrix(moved(10, 20, 0));
    // Duplicated before any support is added, so the first model stays without supports. The two
    // models differ in sequence, extruder and matrix but share one mesh, which must be written
    // just once.
    ModelPtr second = first->duplicate();
    second->setSequence(4);
    second->setExtruder(ET_LEFT, false);
    second->setInitMatrix(moved(-5, 0, 1));
    auto root = makeSupport(1.5f, {{0, 0, 5}, {0, 0, 0}}, moved(1, 0, 0));
    auto child = makeSupport(1.0f, {{1, 0, 4}, {0, 0, 3}, {0, 0, 2}}, moved(0, 1, 0));
    auto grandChild = makeSupport(0.8f, {{2, 0, 4}, {1, 0, 3}}, moved(0, 0, 1));
    auto other = makeSupport(2.5f, {{5, 5, 5}, {5, 5, 0}}, moved(0, 0, 0));
    // A tree edge has two halves, the parent's child list and the child's link back, and both are
    // set by hand here. expectSupport checks both after reading.
    root->addChild(child);
    child->setParentSupport(root);
    child->addChild(grandChild);
    grandChild->setParentSupport(child);
    second->addSupport(root);
    second->addSupport(other);

    ScaffoldInfo ground;
    ground.models = {first, second, makeContours("rings")};

    ScaffoldInfo upper;
    upper.baseHeight = 12.5f;
    upper.plane = std::make_shared<ScaffoldPlane>(100.0f, 80.0f);
    ScaffoldPlaneParam plate;
    plate.height = 12.5f;
    plate.thickness = 0.8f;
    plate.kind = 2;
    plate.reserved = 7.0f;
    upper.plane->setPlaneParam(plate);
    for (float x : {5.0f, 25.0f})
    {
        auto column = std::make_shared<ScaffoldSupport>();
        ScaffoldSupportParam p;
        p.height = 12.0f;
        // Gives the two columns head heights of 0.5 and 2.5, so that a swap or a repeated record
        // would be noticed.
        p.headHeight = x / 10;
        column->setSupportParam(p);
        column->setInitMatrix(moved(x, 4, 0));
        upper.columns.push_back(column);
    }
    auto top = first->duplicate();
    top->setInitMatrix(moved(0, 0, 12.5f));
    upper.models = {top};
    return {ground, upper};
}

void expectMatrix(const cwmesh::Matrix4& a, const cwmesh::Matrix4& b)
{
    // Walks the matrix as 16 consecutive floats starting at its first element.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ((&a.m[0][0])[i], (&b.m[0][0])[i]) << "element " << i;
}

void expectSupport(const Support& read, const Support& written)
{
    EXPECT_EQ(read.points(), written.points());
    EXPECT_EQ(read.topContact(), written.topContact());
    EXPECT_EQ(read.bottomOnModel(), written.bottomOnModel());
    EXPECT_FLOAT_EQ(read.param().postDiameter, written.param().postDiameter);
    EXPECT_FLOAT_EQ(read.param().ballDiameter, written.param().ballDiameter);
    expectMatrix(read.transform(), written.transform());
    // Rebuilt from the points by the support engine, not read from the file.
    EXPECT_FALSE(read.renderMeshes().empty());
    // Stops this call when the counts differ, because the loop below indexes both lists by the
    // same i.
    ASSERT_EQ(read.children().size(), written.children().size());
    for (std::size_t i = 0; i < read.children().size(); ++i)
    {
        // The link back is compared by address: it must lead to the parent object just read, not
        // to an equal copy.
        EXPECT_EQ(read.children()[i]->getParentSupport().get(), &read);
        expectSupport(*read.children()[i], *written.children()[i]);
    }
}

// Compares what both kinds of model have in common; mesh and contour contents are checked by the
// test itself. Only the top-level supports are walked here, since expectSupport descends into
// their children.
void expectModel(const Model& read, const Model& written)
{
    EXPECT_EQ(read.sequence(), written.sequence());
    EXPECT_EQ(read.extruder(), written.extruder());
    expectMatrix(read.fullTransformedMatrix(false), written.fullTransformedMatrix(false));
    ASSERT_EQ(read.supports().size(), written.supports().size());
    for (std::size_t i = 0; i < read.supports().size(); ++i)
        expectSupport(*read.supports()[i], *written.supports()[i]);
}

class ProjectFile : public ::testing::Test
{
protected:
    // The scene outlives each test, so the frame mode and prime tower that an earlier test may
    // have changed are set back before the next one starts.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
        scene()->setFrameMode(FM_SINGLE);
        scene()->showPrimeTower(false);
    }
    // Leave the shared scene as a fresh one: one empty build-plate level.
    void TearDown() override { scene()->resetScaffold({ScaffoldInfo()}); }

    static Scene* scene() { return Singleton<Scene>::instance(); }
    std::string path(const char* name) const { return QDir(m_dir.path()).filePath(name).toStdString(); }
    QString qpath(const char* name) const { return QString::fromStdString(path(name)); }

    // Saves the document and returns the file's bytes.
    Bytes save(const std::vector<ScaffoldInfo>& levels, const char* name, const QImage& thumbnail = QImage())
    {
        scene()->resetScaffold(levels);
        scene()->setDirty(true);
        // An EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value. After a failed save the caller still gets whatever bytes lie at that path.
        EXPECT_EQ(m_manager.saveProject(qpath(name), thumbnail, QImage(), nullptr, nullptr), 0);
        return readFile(path(name));
    }

    QTemporaryDir m_dir;
    ProjectManagerImpl m_manager;
};

// Frame mode and prime tower belong to the scene and not to the levels, so they are set before
// saving and looked for in the project's info afterwards.
TEST_F(ProjectFile, DocumentComesBackWithSharedMeshesAndSupportTrees)
{
    const auto levels = makeDocument();
    scene()->setFrameMode(FM_MIRROR);
    scene()->setPrimeTowerSize(12.0f);
    scene()->setPrimeTowerThickness(1.5f);
    scene()->setPrimeTowerPosistion({30.0f, 40.0f});
    scene()->showPrimeTower(true);
    const Bytes bytes = save(levels, "doc.vxp");
    EXPECT_EQ(m_manager.getProjectName(), qpath("doc.vxp"));
    EXPECT_FALSE(m_manager.isNewProject());
    EXPECT_FALSE(scene()->isDirty());

    EXPECT_EQ(bytes.compare(0, 28, "#Valdemarix42 Project File: "), 0);
    EXPECT_EQ(std::strlen(bytes.c_str()), 45u);
    // The header text takes 45 bytes and zeros fill the rest of the 64-byte field: 45 + 19 = 64.
    // The two thumbnail sizes follow at 64 and 68, so without thumbnails the fixed block starts at
    // 72.
    EXPECT_EQ(Bytes(bytes.data() + 45, 19), Bytes(19, '\0'));
    EXPECT_EQ(at<std::int32_t>(bytes, 72), 2) << "one record for the shared mesh, one for the contours";
    // Bytes 13 to 15 of the fixed block carry no value and must be written as zeros rather than as
    // leftover memory.
    EXPECT_EQ(Bytes(bytes.data() + 72 + 13, 3), Bytes(3, '\0'));

    ProjectPtr project;
    ASSERT_EQ(m_manager.openProject(project, qpath("doc.vxp"), nullptr, nullptr), 0);
    EXPECT_EQ(m_manager.fileVersion(), 4200);
    EXPECT_EQ(project->info.frameMode, FM_MIRROR);
    EXPECT_TRUE(project->info.primeTowerShown);
    EXPECT_FLOAT_EQ(project->info.primeTowerSize, 12.0f);
    EXPECT_FLOAT_EQ(project->info.primeTowerThickness, 1.5f);
    EXPECT_FLOAT_EQ(project->info.primeTowerX, 30.0f);
    EXPECT_FLOAT_EQ(project->info.primeTowerY, 40.0f);
    ASSERT_EQ(project->levels.size(), 2u);

    const auto& ground = project->levels[0];
    ASSERT_EQ(ground.models.size(), 3u);
    EXPECT_FALSE(ground.plane);
    for (std::size_t i = 0; i < 3; ++i)
        expectModel(*ground.models[i], *levels[0].models[i]);
    auto* a = dynamic_cast<MeshModel*>(ground.models[0].get());
    auto* b = dynamic_cast<MeshModel*>(ground.models[1].get());
    ASSERT_TRUE(a && b);
    // Pointer equality shows that both models refer to one mesh again, not to two equal ones.
    EXPECT_EQ(a->mesh(), b->mesh());
    EXPECT_EQ(a->mesh()->name, "grid");
    EXPECT_EQ(a->mesh()->vertices, static_cast<MeshModel&>(*levels[0].models[0]).mesh()->vertices);
    EXPECT_EQ(a->mesh()->indices, static_cast<MeshModel&>(*levels[0].models[0]).mesh()->indices);
    // A mesh record holds vertices and indices but no normals, so the reader has to produce these
    // itself.
    ASSERT_EQ(a->mesh()->normals.size(), 8u);
    EXPECT_FLOAT_EQ(a->mesh()->normals[0].z, 1.0f);
    EXPECT_EQ(a->errorFlag(), EF_SOUND);
    auto* rings = dynamic_cast<SlcModel*>(ground.models[2].get());
    ASSERT_TRUE(rings);
    EXPECT_EQ(rings->data()->data()->name, "rings");
    EXPECT_EQ(rings->data()->data()->layers.size(), 2u);
    EXPECT_FLOAT_EQ(rings->data()->data()->layers[1][1][2].x, 4.0f);
    EXPECT_FLOAT_EQ(rings->data()->data()->minZ, 0.5f);
    EXPECT_FLOAT_EQ(rings->data()->data()->layerThickness, 0.1f);

    const auto& upper = project->levels[1];
    EXPECT_FLOAT_EQ(upper.baseHeight, 12.5f);
    ASSERT_TRUE(upper.plane);
    EXPECT_FLOAT_EQ(upper.plane->planeParam().thickness, 0.8f);
    EXPECT_EQ(upper.plane->planeParam().kind, 2);
    EXPECT_FLOAT_EQ(upper.plane->planeParam().reserved, 7.0f);
    ASSERT_EQ(upper.columns.size(), 2u);
    EXPECT_FLOAT_EQ(upper.columns[1]->supportParam().headHeight, 2.5f);
    expectMatrix(upper.columns[1]->fullTransformedMatrix(false), moved(25, 4, 0));
    ASSERT_EQ(upper.models.size(), 1u);
    EXPECT_EQ(static_cast<MeshModel&>(*upper.models[0]).mesh(), a->mesh());

    // The cache gets the first support of the last model with supports.
    EXPECT_FLOAT_EQ(Singleton<SupportCache>::instance()->supportParam().postDiameter, 1.5f);
}

TEST_F(ProjectFile, EmptyLevelAndNoLevel)
{
    const Bytes one = save({ScaffoldInfo()}, "one.vxp");
    // With no thumbnails and no model data, the file is 72 bytes of header and sizes, the 32-byte
    // fixed block and one 16-byte level record: 120 bytes. The level record starts at 72 + 32 =
    // 104 and is all zeros for an empty level.
    ASSERT_EQ(one.size(), 72u + 32u + 16u);
    EXPECT_EQ(at<std::int32_t>(one, 72), 0);
    EXPECT_EQ(at<std::int32_t>(one, 76), 1);
    EXPECT_EQ(Bytes(one.data() + 104, 16), Bytes(16, '\0'));
    ProjectPtr project;
    ASSERT_EQ(m_manager.openProject(project, qpath("one.vxp"), nullptr, nullptr), 0);
    ASSERT_EQ(project->levels.size(), 1u);
    EXPECT_TRUE(project->levels[0].models.empty());

    const Bytes none = save({}, "none.vxp");
    EXPECT_EQ(none.size(), 72u + 32u);
    ASSERT_EQ(m_manager.openProject(project, qpath("none.vxp"), nullptr, nullptr), 0);
    // The pointer still held the one-level project from the previous open, so an empty list shows
    // that its content was replaced.
    EXPECT_TRUE(project->levels.empty());
}

TEST_F(ProjectFile, ThumbnailIsAReadableBitmapAndSecondIsEmpty)
{
    QImage picture(256, 256, QImage::Format_RGB888);
    picture.fill(Qt::black);
    // Only the upper half is coloured. A bitmap stored upside down would therefore swap the two
    // pixels compared at the end, (5, 5) and (5, 250).
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            picture.setPixel(x, y, qRgb(200, 10, 30));
    const Bytes bytes = save({ScaffoldInfo()}, "thumb.vxp", picture);
    const auto size1 = at<std::int32_t>(bytes, 64);
    // 54 is the 14-byte file header plus the 40-byte info header of a BMP, and each pixel takes
    // four bytes: 262144 + 54 = 262198. The source image has 24 bits per pixel, so saving converts
    // it.
    EXPECT_EQ(size1, 256 * 256 * 4 + 54);
    EXPECT_EQ(at<std::int32_t>(bytes, 68), 0);
    // Byte 28 of a BMP holds its bits per pixel.
    EXPECT_EQ(at<std::uint16_t>(bytes, 72 + 28), 32);
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(bytes.data() + 72), size1, "BMP"));
    EXPECT_EQ(back.size(), QSize(256, 256));
    // The mask drops the alpha byte, leaving only the colour to compare.
    EXPECT_EQ(back.pixel(5, 5) & 0xffffff, qRgb(200, 10, 30) & 0xffffff);
    EXPECT_EQ(back.pixel(5, 250) & 0xffffff, 0u);
}

TEST_F(ProjectFile, InchContoursAreScaledButNotTheirHeights)
{
    ScaffoldInfo level;
    level.models = {makeContours("in")};
    Bytes bytes = save({level}, "inch.vxp");
    // Steps over the fixed part, then the record's kind, name length, the two letters of "in" and
    // one more 4-byte field, which gives 118. The name must keep its length, or the unit would
    // move.
    const std::size_t unit = 72 + 32 + 4 + 4 + 2 + 4;
    ASSERT_EQ(at<std::int32_t>(bytes, unit), 1);
    put<std::int32_t>(bytes, unit, 0);
    writeFile(path("inch.vxp"), bytes);
    ProjectPtr project;
    ASSERT_EQ(m_manager.openProject(project, qpath("inch.vxp"), nullptr, nullptr), 0);
    const auto& data = *static_cast<SlcModel&>(*project->levels[0].models[0]).data()->data();
    // The second point of that contour was saved with x = 2 and comes back as 2 * 25.4 = 50.8,
    // while the heights below keep their saved numbers.
    EXPECT_FLOAT_EQ(data.layers[1][0][1].x, 2.0f * 25.4f);
    EXPECT_FLOAT_EQ(data.minZ, 0.5f);
    EXPECT_FLOAT_EQ(data.layerThickness, 0.1f);
}

// A small document whose offsets the hostile table below names: one mesh of one triangle,
// one level, one model with two supports of two points each.
class DamagedProject : public ProjectFile
{
protected:
    static constexpr std::size_t kData = 72 + 32; // kind, name "t", V, I, state
    // Kind and name length take four bytes each and the name "t" one. From here come three 4-byte
    // fields, then 3 vertices of 12 bytes and 3 indices of 4 bytes, which is where kLevel gets 12
    // + 36 + 12.
    static constexpr std::size_t kV = kData + 4 + 4 + 1;
    static constexpr std::size_t kLevel = kV + 12 + 36 + 12; // after vertices and indices
    static constexpr std::size_t kModel = kLevel + 16;
    static constexpr std::size_t kSupport1 = kModel + 84;
    // A support record has 94 fixed bytes followed by its points, here two of 12 bytes each.
    // Within the record the parent index is at 22 and the point count at 26.
    static constexpr std::size_t kSupport2 = kSupport1 + 94 + 24;

    void SetUp() override
    {
        ProjectFile::SetUp();
        auto mesh = std::make_shared<cwmesh::Mesh>("t");
        mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->indices = {0, 1, 2};
        auto model = std::make_shared<MeshModel>(mesh);
        auto root = makeSupport(1.0f, {{0, 0, 1}, {0, 0, 0}}, cwmesh::Matrix4::identity);
        auto child = makeSupport(1.0f, {{0, 0, 2}, {0, 0, 1}}, cwmesh::Matrix4::identity);
        root->addChild(child);
        child->setParentSupport(root);
        model->addSupport(root);
        ScaffoldInfo level;
        level.models = {model};
        m_good = save({level}, "good.vxp");
        // Ties the offsets above to what the writer really produced. If a record changes size,
        // setup stops here instead of letting the tests damage the wrong field.
        ASSERT_EQ(m_good.size(), kSupport2 + 94 + 24);
        // The second support names its parent by position in the model's list of supports; 0 is
        // the root.
        ASSERT_EQ(at<std::int32_t>(m_good, kSupport2 + 22), 0);
        // The state the failed opens must leave alone.
        scene()->resetScaffold(makeDocument());
        // Saving cleared the flag. It is set again so that a failed open which wrongly marks the
        // scene as saved can be seen.
        scene()->setDirty(true);
        m_param = Singleton<SupportCache>::instance()->supportParam();
    }

    int open(const Bytes& bytes)
    {
        writeFile(path("bad.vxp"), bytes);
        m_project = std::make_shared<Project>();
        return m_manager.openProject(m_project, qpath("bad.vxp"), nullptr, nullptr);
    }

    // Expects the state SetUp left behind: the name of the last successful save, the dirty flag,
    // the four models of makeDocument (three on the ground, one above) and the remembered support
    // parameter.
    void expectUntouched()
    {
        EXPECT_EQ(m_manager.getProjectName(), qpath("good.vxp"));
        EXPECT_TRUE(scene()->isDirty());
        EXPECT_EQ(scene()->getModel(false).size(), 4u);
        EXPECT_FLOAT_EQ(Singleton<SupportCache>::instance()->supportParam().postDiameter,
                        m_param.postDiameter);
    }

    Bytes m_good;
    ProjectPtr m_project;
    support::SupportParam m_param;
};

TEST_F(DamagedProject, EveryTruncationFailsAndLeavesTheDocument)
{
    Singleton<SupportCache>::instance()->setSupportParam(support::SupportParam{});
    // Read again because the line above changed the cache after SetUp had remembered it;
    // expectUntouched compares against this value.
    m_param = Singleton<SupportCache>::instance()->supportParam();
    for (std::size_t n = 0; n < m_good.size(); ++n)
    {
        const int result = open(m_good.substr(0, n));
        // Cuts inside the 64-byte header count as an unknown format, and later ones as damaged
        // content. No length short of the full file may pass, not even one byte less.
        EXPECT_EQ(result, n < 64 ? 5 : 6) << "cut at " << n;
        ASSERT_NO_FATAL_FAILURE(expectUntouched());
    }
    // The whole file still opens, so the failures above come from the cuts alone.
    EXPECT_EQ(open(m_good), 0);
}

TEST_F(DamagedProject, HostileFieldsAreRefused)
{
    Singleton<SupportCache>::instance()->setSupportParam(support::SupportParam{});
    m_param = Singleton<SupportCache>::instance()->supportParam();
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // Each row overwrites one 32-bit field of an otherwise good file. The counts sit around the
    // sign boundary: 0x7fffffff is the largest positive 32-bit value, while 0x80000000 and
    // 0xffffffff turn negative when read as signed. The index row puts 3 where a mesh of three
    // vertices allows only 0 to 2.
    const Case cases[] = {
        {"thumbnail 1 size negative", 64, 0xffffffffu},
        {"thumbnail 2 size huge", 68, 0x7fffffffu},
        {"model-data count 2^31-1", 72, 0x7fffffffu},
        {"model-data count 2^31", 72, 0x80000000u},
        {"model-data count 2^32-1", 72, 0xffffffffu},
        {"level count 2^31-1", 76, 0x7fffffffu},
        {"level count negative", 76, 0xffffffffu},
        {"model-data kind 2", kData, 2},
        {"name length 2^31", kData + 4, 0x80000000u},
        {"name length 2^32-1", kData + 4, 0xffffffffu},
        {"V 2^31-1", kV, 0x7fffffffu},
        {"V 2^32-1", kV, 0xffffffffu},
        {"V 0", kV, 0},
        {"I 2^31", kV + 4, 0x80000000u},
        {"I 0", kV + 4, 0},
        {"index beyond V", kV + 12 + 36 + 4, 3},
        {"column count 2^31-1", kLevel + 8, 0x7fffffffu},
        {"column count negative", kLevel + 8, 0xffffffffu},
        {"model count 2^32-1", kLevel + 12, 0xffffffffu},
        {"model kind disagrees", kModel, 1},
        {"mesh index names none", kModel + 8, 1},
        {"mesh index negative", kModel + 8, 0xffffffffu},
        {"support count 2^31-1", kModel + 16, 0x7fffffffu},
        {"support count negative", kModel + 16, 0xfffffffeu},
        {"support points 1", kSupport1 + 26, 1},
        {"support points negative", kSupport2 + 26, 0x80000000u},
        {"support points 2^31-1", kSupport2 + 26, 0x7fffffffu},
    };
    for (const Case& c : cases)
    {
        // Starts from a fresh copy, so damage from one row never adds to the next.
        Bytes bad = m_good;
        put(bad, c.offset, c.value);
        EXPECT_EQ(open(bad), 6) << c.what;
        ASSERT_NO_FATAL_FAILURE(expectUntouched()) << c.what;
    }
}

TEST_F(DamagedProject, ParentIndicesThatWouldLoopAttachToTheModel)
{
    // The damaged record is support number 1. Index 1 makes it its own parent, 2 lies past the
    // last support, and the others are far out of range or negative. The file still opens, with
    // the support placed directly on the model.
    for (std::uint32_t parent : {1u, 2u, 0x7fffffffu, 0xffffffffu})
    {
        Bytes bad = m_good;
        put(bad, kSupport2 + 22, parent);
        ASSERT_EQ(open(bad), 0) << parent;
        const auto& model = *m_project->levels[0].models[0];
        EXPECT_EQ(model.supports().size(), 2u) << parent;
        EXPECT_TRUE(model.supports()[1]->children().empty());
        // Counting the whole tree gives 2 as well, so the support is neither lost nor reachable
        // twice.
        EXPECT_EQ(model.getAllSupportCount(), 2);
    }
}

TEST_F(DamagedProject, UnknownHeadersAreRefused)
{
    const char* headers[] = {"#Valdemarix43 ", "#Valdemarix2 ", "#valdemarix42 ", "VALDEMARIX42", ""};
    for (const char* header : headers)
    {
        Bytes bad = m_good;
        // Clears the full field first so that nothing of the good header remains behind a shorter
        // text. The empty entry thus tests a header of zeros only.
        std::memset(&bad[0], 0, 64);
        std::memcpy(&bad[0], header, std::strlen(header));
        EXPECT_EQ(open(bad), 5) << header;
        ASSERT_NO_FATAL_FAILURE(expectUntouched());
    }
    Bytes full = m_good;
    // Fills the field to its last byte, leaving no terminating zero inside it.
    std::memset(&full[0], 'x', 64);
    EXPECT_EQ(open(full), 5);
    EXPECT_EQ(open(Bytes()), 5);
    expectUntouched();
}

TEST_F(ProjectFile, FailedSaveKeepsTheOldFileAndState)
{
    const Bytes old = save({ScaffoldInfo()}, "keep.vxp");
    scene()->resetScaffold(makeDocument());
    scene()->setDirty(true);

    // A folder that cannot exist: its parent is a regular file.
    const QString under = qpath("keep.vxp") + "/inner.vxp";
    // The path asks for a file inside keep.vxp, which is a regular file, so the system error for a
    // non-directory has to reach the caller.
    EXPECT_EQ(m_manager.saveProject(under, QImage(), QImage(), nullptr, nullptr), ENOTDIR);
    // A folder in the target's place.
    ASSERT_EQ(mkdir(path("taken.vxp").c_str(), 0700), 0);
    EXPECT_EQ(m_manager.saveProject(qpath("taken.vxp"), QImage(), QImage(), nullptr, nullptr), EISDIR);
    EXPECT_EQ(readFile(path("keep.vxp")), old);
    EXPECT_EQ(m_manager.getProjectName(), qpath("keep.vxp"));
    EXPECT_TRUE(scene()->isDirty());
    // Hidden entries are listed too, so a temporary file left behind by either failed save would
    // show up.
    EXPECT_EQ(QDir(qpath("")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"keep.vxp", "taken.vxp"}));
}

// A link at the project's name (as dotfile managers make them, a chain too) stays, and the
// project it leads to is saved, keeping its mode; a link at the name beside it earlier versions
// wrote first never takes the save elsewhere.
TEST_F(ProjectFile, SavingOverAFileKeepsItsModeAndALinkAtTheNameLeadsToTheProject)
{
    const struct
    {
        const char* saved; // the name the user saves under
        const char* file;  // the file that gets the project
        mode_t mode;       // of that file afterwards
    } cases[] = {{"plain.vxp", "plain.vxp", 0600},
                 {"plain.vxp", "plain.vxp", 0640},
                 {"link.vxp", "real.vxp", 0600},
                 {"chain.vxp", "real.vxp", 0600}};
    const Bytes sentinel(1000, 's');
    writeFile(path("aside.vxp"), sentinel);
    writeFile(path("real.vxp"), sentinel);
    ASSERT_EQ(chmod(path("real.vxp").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.vxp", path("link.vxp").c_str()), 0);
    ASSERT_EQ(symlink("link.vxp", path("chain.vxp").c_str()), 0);
    // Lays a link at the name with .tmp added. A save that wrote through it would overwrite
    // aside.vxp, whose content is compared with the sentinel after each case.
    ASSERT_EQ(symlink("aside.vxp", path("plain.vxp.tmp").c_str()), 0);
    // Under this mask a newly created file gets at most mode 0644, so the modes 0600 and 0640
    // expected below must have been carried over from the old file.
    const mode_t mask = umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.saved << " " << std::oct << c.mode);
        const bool linked = std::string(c.saved) != c.file;
        if (!linked)
        {
            save({ScaffoldInfo()}, c.saved);
            // Rows without a link first create the file and then give it the mode that the second
            // save must keep. Linked rows use real.vxp, which was set to 0600 above.
            ASSERT_EQ(chmod(path(c.saved).c_str(), c.mode), 0);
        }
        const Bytes after = save(makeDocument(), c.saved);
        EXPECT_EQ(readFile(path(c.file)), after);
        struct stat st = {};
        // lstat looks at the link itself, where stat would follow it and hide that a link had been
        // replaced by a regular file.
        ASSERT_EQ(lstat(path(c.saved).c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), linked);
        ASSERT_EQ(lstat(path(c.file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(readFile(path("aside.vxp")), sentinel);
    }
    umask(mask);
    EXPECT_EQ(QFileInfo(qpath("plain.vxp.tmp")).symLinkTarget(), qpath("aside.vxp"));
    EXPECT_EQ(QFileInfo(qpath("chain.vxp")).symLinkTarget(), qpath("link.vxp"));
}

TEST_F(ProjectFile, ProgressRisesToOneHundred)
{
    std::vector<int> reports;
    // The lambda captures nothing and reaches the vector through the user pointer, which is handed
    // to the manager together with the callback.
    const auto record = [](int percent, void* user)
    { static_cast<std::vector<int>*>(user)->push_back(percent); };
    ScaffoldInfo level;
    auto big = makeGrid(40);
    level.models = {std::make_shared<MeshModel>(big)};
    scene()->resetScaffold({level});
    scene()->setDirty(true);
    ASSERT_EQ(m_manager.saveProject(qpath("big.vxp"), QImage(), QImage(), record, &reports), 0);
    ASSERT_GT(reports.size(), 5u);
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 100);
    // The list must be emptied, since the 100 that ended the save would come before the lower
    // first reports of the open and break the sorted check.
    reports.clear();
    ProjectPtr project;
    ASSERT_EQ(m_manager.openProject(project, qpath("big.vxp"), record, &reports), 0);
    ASSERT_GT(reports.size(), 5u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 100);
}

} // namespace
} // namespace graph::test
