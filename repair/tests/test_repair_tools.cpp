/*
 * Exercises the interactive editing tools of the repair model on a small cube: picking a face with
 * a ray, hiding and showing, deleting, reversing, and building a face from picked vertices. The
 * picked face is state held inside the model, so a test first casts a ray with pickFace and then
 * calls a tool that takes no face argument and acts on that pick. Adding a face works from a
 * separate list of vertex indices, which the test fills directly. Results are read back from face
 * flags, normals and the neighbour, edge and vertex lists.
 */
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace cwrepair;
using namespace repairtest;

namespace {

// The repair model with its picked-vertex list open to the test, as the on-screen
// vertex picking would fill it.
class ToolModel : public ModelRepairData
{
public:
    // The bounding box is computed here, so it is in place before a test casts its first ray.
    explicit ToolModel(const Mesh& m) : ModelRepairData(m.data()) { updateBoundingBox(); }
    // Returns a reference, so assigning to it replaces the model's own list.
    std::vector<uint32_t>& picked() { return m_pickedVertices; }
};

// A ray straight down onto the unit cube's top at (x, y).
Ray down(float x, float y, float from = 5.0f)
{
    // The direction has unit length, so hit distances come out in model units: from height 5 to
    // the top at height 1 is 4.
    return Ray(Vector3(x, y, from), Vector3(0, 0, -1));
}

bool onTop(const Face* f)
{
    // Exact comparison works because the cube is axis-aligned; a null face counts as not on top.
    return f && f->m_normal == Vector3(0, 0, 1);
}

} // namespace

TEST(RepairTools, PickingFaces)
{
    ToolModel model(cube());
    float distance = 0;
    Vector3 point, normal;
    EXPECT_EQ(model.getPickedFaceInfo(), "no picked");

    // The point (0.3, 0.6) lies on neither diagonal of the unit square, so the ray meets the
    // inside of one triangle however the side is split.
    ASSERT_TRUE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
    Face* top = model.getPickedFace();
    ASSERT_TRUE(onTop(top));
    EXPECT_FLOAT_EQ(distance, 4.0f) << "the top, not the bottom seen from behind";
    EXPECT_EQ(point, Vector3(0.3f, 0.6f, 1.0f));
    EXPECT_EQ(normal, Vector3(0, 0, 1));
    char info[128];
    std::snprintf(info, sizeof info, "ID:%d Vid: %d, %d, %d, Eid: %d, %d, %d", top->m_id, top->m_vert[0],
                  top->m_vert[1], top->m_vert[2], top->m_edge[0], top->m_edge[1], top->m_edge[2]);
    EXPECT_EQ(model.getPickedFaceInfo(), info);

    // A miss keeps the pick.
    EXPECT_FALSE(model.pickFace(down(7, 7), distance, point, normal));
    EXPECT_EQ(model.getPickedFace(), top);

    // From inside the cube, the faces behind the origin do not count: the top above it does.
    ASSERT_TRUE(model.pickFace(Ray(Vector3(0.3f, 0.6f, 0.5f), Vector3(0, 0, 1)), distance, point, normal));
    EXPECT_TRUE(onTop(model.getPickedFace()));
    EXPECT_FLOAT_EQ(distance, 0.5f);

    // Hidden and deleted faces are looked through.
    ASSERT_TRUE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
    // Hiding also covers the picked face's neighbours, among them the top's other triangle.
    EXPECT_TRUE(model.hideFace());
    ASSERT_TRUE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
    EXPECT_EQ(model.getPickedFace()->m_normal, Vector3(0, 0, -1)) << "the bottom, the top side being hidden";
    EXPECT_TRUE(model.delSelFace());
    EXPECT_FALSE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
}

TEST(RepairTools, HideShowAndDelete)
{
    ToolModel model(cube());
    float distance = 0;
    Vector3 point, normal;
    ASSERT_TRUE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
    Face* top = model.getPickedFace();
    // Copied before the delete, which takes the face out of its neighbours' lists.
    const std::vector<int32_t> around(top->m_neighbors.begin(), top->m_neighbors.end());
    EXPECT_TRUE(model.hideFace());
    EXPECT_TRUE(top->m_flags & FACE_HIDDEN);
    for (int32_t n : around)
        EXPECT_TRUE(model.faceAt(n)->m_flags & FACE_HIDDEN);
    EXPECT_TRUE(model.showAll());
    for (const Face* f : model.getFaces())
        EXPECT_FALSE(f->m_flags & FACE_HIDDEN);

    // Snapshot of flags and list lengths over faces, edges and vertices; a list whose entries
    // change but whose length stays the same would not show.
    auto state = [&] {
        std::vector<std::size_t> sizes;
        for (const Face* f : model.getFaces())
            sizes.insert(sizes.end(), {std::size_t(f->m_flags), f->m_neighbors.size()});
        for (const Edge* e : model.getEdges())
            sizes.insert(sizes.end(), {std::size_t(e->m_flags), e->m_faces.size()});
        for (const Vertex* v : model.getVertices())
            sizes.insert(sizes.end(), {v->m_faces.size(), v->m_edges.size()});
        return sizes;
    };
    // Still acts on the face picked at the start: hiding and showing keep the pick.
    EXPECT_TRUE(model.delSelFace());
    EXPECT_TRUE(top->isDeleted());
    for (int32_t n : around)
        EXPECT_FALSE(listContains(model.faceAt(n)->m_neighbors, top->m_id));
    const auto once = state();
    EXPECT_TRUE(model.delSelFace());
    EXPECT_EQ(state(), once) << "a second delete changes nothing";
    EXPECT_TRUE(model.showAll());
}

TEST(RepairTools, ReversingThePickedFace)
{
    ToolModel model(cube());
    model.antiFaceNormal();
    for (const Face* f : model.getFaces())
        EXPECT_EQ(f->m_flags & FLAG_VISITED, 0) << "nothing picked, nothing reversed";
    float distance = 0;
    Vector3 point, normal;
    ASSERT_TRUE(model.pickFace(down(0.3f, 0.6f), distance, point, normal));
    // Normals are copied by value, since reversing changes the faces in place.
    std::vector<Vector3> before;
    for (const Face* f : model.getFaces())
        before.push_back(f->m_normal);
    model.antiFaceNormal();
    int reversed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Face* f = model.getFaces()[i];
        if (f->m_normal == before[i])
            continue;
        ++reversed;
        EXPECT_EQ(f->m_normal, Vector3(0, 0, -1)) << "only the top's two triangles";
    }
    EXPECT_EQ(reversed, 2);
}

TEST(RepairTools, AddingAFaceFromPickedVertices)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> picked;
        bool adds;
        std::size_t left;  // picked vertices afterwards
    };
    // A wrong number of vertices leaves the list as it was, while three with a repeat add nothing
    // yet still empty it.
    const Case cases[] = {
        {"two vertices", {1, 2}, false, 2},
        {"four vertices", {1, 2, 3, 4}, false, 4},
        {"a repeat", {1, 2, 1}, false, 0},
        {"three distinct", {0, 6, 5}, true, 0},
    };
    for (const Case& c : cases) {
        Mesh m = cube();
        m.triangles.pop_back();  // an open side, so the new face has edges to join
        ToolModel model(m);
        const std::size_t faces = model.getFaces().size();
        model.picked() = c.picked;
        model.addFace();
        EXPECT_EQ(model.getPickedVertices().size(), c.left) << c.name;
        ASSERT_EQ(model.getFaces().size(), faces + (c.adds ? 1 : 0)) << c.name;
        if (!c.adds)
            continue;
        const Face* added = model.getFaces().back();
        // The new face goes at the end, its id equal to its index.
        EXPECT_EQ(added->m_id, int32_t(faces)) << c.name;
        // Corners keep the order of picking, which sets the winding.
        EXPECT_EQ(added->m_vert[0], 0);
        EXPECT_EQ(added->m_vert[1], 6);
        EXPECT_EQ(added->m_vert[2], 5);
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(added->m_edge[k], 0) << c.name;
        EXPECT_TRUE(listContains(model.vertexAt(0)->m_faces, added->m_id)) << c.name;
    }
}
