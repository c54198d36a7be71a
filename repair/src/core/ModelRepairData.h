#pragma once

#include "core/AdjListGraph.h"
#include "core/Edge.h"
#include "core/Face.h"
#include "core/RecordPool.h"
#include "core/Matrix4.h"
#include "core/ModelData.h"
#include "core/Ray.h"
#include "core/ShellLeftOpen.h"
#include "core/Vector2.h"
#include "core/Vertex.h"
#include "core/_s_mesh_data.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cwrepair {

// The working mesh of the automatic repair. Records refer to each other by table
// index, are never taken out of their tables (removal sets FLAG_DELETED), and every
// table lookup throws std::out_of_range for an index outside its table.
class ModelRepairData : public ModelData
{
public:
    ModelRepairData();
    // Takes the mesh in, drops degenerate triangles and builds every relation; throws
    // (leaving nothing behind) when an index lies beyond the positions. The model keeps
    // neither the triangles nor the normals given.
    explicit ModelRepairData(const _s_mesh_data& mesh);
    // The same, taking the record's indices over and leaving the record empty.
    explicit ModelRepairData(_s_mesh_data&& mesh);
    explicit ModelRepairData(ModelData* source);
    ~ModelRepairData() override;

    // The repair never draws.
    bool formNormalDisplayLists() override { return true; }

    // Builds the model from its own triangles, which it lets go of then.
    void init();
    void createTopology();
    void createFaceVertexTopology();
    // Also lists each edge it makes at both its ends, as createVertexToEdge would.
    void createFaceEdgeTopology();
    void createFace2FaceTopology();
    void createVertexToEdge();
    // Winds every piece of faces joined through two-face edges alike, then turns each
    // closed piece outward (a cavity wholly inside another piece inward) by its volume,
    // and each open one the way most of its area already faces.
    void checkFaceNormal();
    // checkFaceNormal, unless no face was added and no edge parted since it last ran:
    // deleting faces never makes a piece's winding disagree.
    void checkFaceNormalIfChanged();
    // The closed shells whose nesting the last winding pass left open, each keeping the
    // winding most of its faces had.
    const std::vector<ShellLeftOpen>& shellsLeftOpen() const { return m_shellsLeftOpen; }
    void clear();
    // Destroys the vertex and edge records and every list built from them, keeping the
    // positions and the faces' corners and normals: all a finished repair hands back.
    // The model can no longer be repaired or queried after it.
    void keepFacesOnly();

    Edge* newEdge(int a, int b);
    Face* newFace(int v0, int v1, int v2);
    void deleteVertex(Vertex* vertex);
    void deleteEdge(Edge* edge);
    void deleteFace(Face* face);

    void clearFaceVisitFlag();
    void clearEdgeVisitFlag();
    void clearVertexVisitFlag();
    uint32_t getFacesCount() const;
    // Worked out when asked: only the crossing removal orders faces by it.
    float calFacePerimeter(const Face* face) const;

    // Topology upkeep after faces were flagged deleted or appended.
    void updateAdjFaceForDelFace(std::vector<unsigned int>& deleted);
    void updateTopologyForAddFace(std::vector<Face*> added);
    float getOppositeAngleCos(Face* face, int edge);
    Vector3 getOppositeVertexPos(Face* face, int edge);

    // Edge classification into the error-edge lists.
    void detectBoundaryEdge();
    void detectErrEdge2();
    void detectErrEdge3();
    void detectErrEdge4();
    int detectErrEdge();
    void detectErrEdge(std::vector<float>& segments);

    // Topology queries.
    int getExistEdge(std::vector<uint32_t> edgeIds, int a, int b);
    // The edge getExistEdge finds in the edge list of vertex a, without copying or
    // searching a long list: every edge that has faces is in the lists of both its
    // ends, the edges of one pair in the order they were made, so the shorter of the
    // two lists gives the same answer.
    int getOpenEdge(int a, int b) const;
    int getExistFace(std::vector<uint32_t> faceIds, int k1, int k2, int k3);
    // The unit normal at a vertex: its live faces' normals weighted by their angles there.
    Vector3 calVertexNormalAngleAverage(int vertexIndex) const;
    // Vertex i stands at position i.
    const Vector3& positionOf(std::size_t vertex) const { return m_positions.at(vertex); }
    // Every face ever linked to the vertex, those it has let go of included.
    std::vector<int32_t> attachedFaces(std::size_t vertex) const;

    // Hole finding and filling.
    std::unique_ptr<AdjListGraph> createGraph();
    int findHole();
    void fillTriAnleHole(const std::vector<std::vector<uint32_t>>& holes);
    int fillHole();
    // Parts the pairs of vertices left with three or more faces and fills what that
    // opens, in rounds while their number falls; returns how many are left.
    int partLeftOverPairs();
    bool checkHole(std::vector<float>& segments);
    // Appends a new face over three hole vertices, with its normal.
    Face* appendHoleFace(int a, int b, int c);
    // Flips a new face whose winding disagrees with the open faces along its sides
    // (by their normals, or by the winding of the first such face when the normals
    // cannot tell); returns false when no side has an open face.
    bool orientByNeighbors(Face* face);

    // Whether a closed surface of that area, six times that volume and box diagonal
    // encloses more than next to nothing (a flat pillow has no inside).
    static bool enclosesVolume(double volume6, double area, double diagonal);
    // Whether the faces are a closed shell wound alike: every side on an edge with one
    // other live face, running it the other way; and enclosing a volume.
    bool isSoundSolid(const std::vector<unsigned int>& faces) const;

    // Removal steps. Deletes each group of faces joined through shared edges that has
    // fewer faces than threshold and is not a sound solid: debris, not small parts.
    int removeIsolateFace(int threshold);
    void subModel();
    int removeEdgeErr2Face();
    int removeHangUpFace();
    // The faces removeHangUpFace takes in one pass, in the order of the edges they hang from.
    std::vector<unsigned int> hangingFaces();
    bool isHangUpFace(Face* face, int edge);
    void removeHangUpFaceForErrEdge(std::vector<unsigned int>& edges, std::vector<unsigned int>& deleted);
    void removeNarrowFaceErrEdge(std::vector<unsigned int>& edges, float limit, std::vector<unsigned int>& deleted);
    bool is2FaceOnSamePlaneAndEdgeIntersect(Edge* edge, Face* f1, Face* f2, Face** chosen);
    int removeEdgeErr3Face();
    // Deletes, on edges of four or more faces, repeated and hanging faces and, where the
    // faces do not run the edge as often one way as the other, narrow faces and one of
    // two overlapping in a plane; then parts the faces left.
    int removeEdgeErr4Face();
    // Whether as many live faces run the edge one way as the other.
    bool windsBothWaysAlike(const Edge& edge) const;
    // Deletes, on the listed edges of three or more faces, every face that repeats the
    // corners of an earlier one there wound the same way. Faces on the same corners wound
    // opposite ways both go where they are a wall between two solids lying face to face
    // (every edge round a connected patch of them keeps an even count of faces without
    // them, and other faces meet it); elsewhere the later one goes.
    void removeRepeatedFaces(const std::vector<unsigned int>& edges, std::vector<unsigned int>& deleted);
    // Gives the faces of each listed edge of three or more faces an edge per pair that
    // continues one surface (a lone face gets an open one), then the vertices at its
    // ends a copy per fan of faces that no longer meet there; returns the vertices made.
    int splitNonManifoldEdges(const std::vector<unsigned int>& edges);
    // The faces of an edge, grouped into the pairs that continue one surface through
    // it, then the faces left over; the first group keeps the edge.
    std::vector<std::vector<int32_t>> pairFacesAround(const Edge& edge);
    // The same for faces that run one pair of vertices on several edges, each face
    // given with the edge it has there.
    std::vector<std::vector<int32_t>> pairFacesAround(int32_t v1, int32_t v2,
                                                      const std::vector<std::pair<int32_t, int32_t>>& sides);
    // Pairs the faces again, and parts the vertices at the ends, of every pair of
    // vertices that three or more faces run on edges of their own (parting and hole
    // filling leave such); returns how many such pairs there were.
    int partOverSharedPairs();
    // Those pairs of vertices, smaller index first.
    std::vector<std::pair<int32_t, int32_t>> overSharedPairs() const;
    // A vertex record for position id.
    Vertex* newVertex(int id);

    // Deletes faces that cross faces of their own connected group (after dropping
    // groups of fewer than 10 faces), those crossing the most first; returns how many.
    int removeSelfInterSectFace();
    // The faces the crossing search found crossing face and still live.
    const IndexList<0>& crossingsOf(const Face& face) const;
    // Gives every fan of faces around a vertex after its largest a vertex of its own.
    int removeNonManiflofVertex();
    void separateVertexFaceLoop(int vertexId, std::vector<std::vector<uint32_t>>& loops);

    // Manual face tools.
    bool pickFace(const Ray& ray, float& distance, Vector3& point, Vector3& normal);
    bool pickFacePnt(Vector2 screenPoint, Vector3& position, float aspect, float zNear, float zFar,
                     const Matrix4& view);
    std::string getPickedFaceInfo() const;
    bool delSelFace();
    bool hideFace();
    bool showAll();
    void antiFaceNormal();
    void addFace();
    Face* getPickedFace() const { return m_pickedFace; }
    const std::vector<uint32_t>& getPickedVertices() const { return m_pickedVertices; }

    // Checked table access.
    Vertex* vertexAt(std::size_t i) const { return m_vertices.at(i); }
    Edge* edgeAt(std::size_t i) const { return m_edges.at(i); }
    Face* faceAt(std::size_t i) const { return m_faces.at(i); }
    const std::vector<Vertex*>& getVertices() const { return m_vertices; }
    const std::vector<Edge*>& getEdges() const { return m_edges; }
    const std::vector<Face*>& getFaces() const { return m_faces; }
    std::vector<Face*>& getFaces() { return m_faces; }
    std::vector<Edge*>& getEdges() { return m_edges; }

    const std::vector<uint32_t>& getBoundaryEdges() const { return m_boundaryEdges; }
    const std::vector<uint32_t>& getFoldedEdges() const { return m_foldedEdges; }
    const std::vector<uint32_t>& getThreeFaceEdges() const { return m_threeFaceEdges; }
    const std::vector<uint32_t>& getOverSharedEdges() const { return m_overSharedEdges; }
    std::vector<std::vector<uint32_t>>& getHoles() { return m_holes; }

protected:
    // A face side (3 * face + k) and one flag about it, in one number that is never 0.
    struct SideCode
    {
        static uint32_t of(std::size_t side, bool sameWay) { return static_cast<uint32_t>(2 * side + sameWay + 1); }
        static std::size_t side(uint32_t code) { return (code - 1) / 2; }
        static bool sameWay(uint32_t code) { return (code - 1) % 2 != 0; }
    };
    // For each face side, the code of the side across its edge and whether the two run
    // that edge the same way round, when exactly two live faces run that edge; 0 for
    // every other side.
    std::vector<uint32_t> sideMates() const;
    // A slot of pairSide for an edge with three or more live sides.
    static constexpr uint32_t kCrowded = 0xffffffffu;
    // Notes in mates that side k of face is one more live side on an edge, whose slot
    // (0 before its first side) keeps that first side: the second side pairs with it,
    // a third parts them again, as the winding pass pairs sides only across edges of
    // exactly two faces.
    static void pairSide(std::vector<uint32_t>& mates, uint32_t& slot, const Face& face, int k);
    // createFaceEdgeTopology, with the edge ids also put in the edge lists of both ends
    // (the vertex-edge relation, in the order createVertexToEdge gives) and, when mates
    // is given, the table sideMates would give filled in on the way.
    void makeFaceEdges(std::vector<uint32_t>* mates);
    // checkFaceNormal with the table of side mates given, which it uses up; at intake
    // (markIntact) it also flags the faces of every intact shell FACE_INTACT.
    void checkFaceNormal(std::vector<uint32_t> mates, bool markIntact);

    static constexpr std::size_t kMaxPoolBlock = std::size_t(1) << 16;

    // Appends to a record table. Repairs add few records to a large model, so a full
    // table grows by an eighth instead of doubling.
    template <typename T>
    static void appendRecord(std::vector<T*>& table, T* record)
    {
        if (table.size() == table.capacity())
            table.reserve(table.size() + table.size() / 8 + 32);
        table.push_back(record);
    }

    // The triangles to take in, in intake order (degenerate ones beyond the positions
    // left out); throws std::out_of_range for any other triangle beyond them.
    std::vector<uint32_t> intakeOrder(const std::vector<uint32_t>& indices) const;
    void takePositions(const _s_mesh_data& mesh);
    // Makes the faces of the triangles (three vertex numbers each) and builds every
    // relation; release, when given, is emptied once the faces are made.
    void takeIn(const std::vector<uint32_t>& indices, std::vector<uint32_t>* release);
    // Takes face f out of the face lists of its edges and vertices (an emptied edge is
    // flagged deleted and leaves the edge list of the vertex where it starts in f).
    void detachFromEdgesAndVertices(Face& f);
    // Takes face f out of the neighbour lists of its live neighbours.
    void detachFromNeighbors(const Face& f);
    int oppositeVertex(const Face& face, int edge) const;
    bool isFolded(const Edge& edge);
    template <typename Belongs>
    void detectClass(std::vector<uint32_t>& list, int32_t clearFlags, int32_t classFlag, Belongs belongs);
    // The crossing search of removeSelfInterSectFace: fills the intersecting-face lists
    // and the faces found crossing.
    virtual void searchCrossings(std::vector<Face*>& found);
    void recordCrossing(Face& f, Face& c, bool& found);
    void removeCrossingPass(std::vector<Face*>& found, std::size_t atLeast, std::vector<unsigned int>& deleted);
    // Appends a position and the vertex made for it.
    Vertex* appendVertex(const Vector3& at);
    // Moves the end of the edge at vertex from to vertex to, smaller index first.
    static void relinkEdgeEnd(Edge& edge, int32_t from, int32_t to);
    void moveToEdgeCopy(Edge& edge, const std::vector<int32_t>& group);
    int splitVertexFans(int32_t vertex);
    // Takes face out of the vertex's face list, noting that it was there.
    void letGoOfFace(Vertex& vertex, int32_t face);
    // The edges with faces that join vertices a and b.
    std::vector<int32_t> edgesBetween(int32_t a, int32_t b) const;
    // The faces of the listed edges, each with its edge.
    std::vector<std::pair<int32_t, int32_t>> sidesBetween(const std::vector<int32_t>& edges) const;
    // Flags deleted the faces on the pair a, b that repeat the corners of another there
    // (a face wound the other way takes one with it), and lists the pairs of vertices
    // along their sides.
    void dropTwinFaces(int32_t a, int32_t b, std::vector<unsigned int>& deleted,
                       std::vector<std::pair<int32_t, int32_t>>& touched);
    // Faces on the same corners wound opposite ways, as pairs of face ids, the earlier
    // around the edge where they were found first; and for each such face its pair.
    struct TwinFaces
    {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        std::unordered_map<int32_t, std::size_t> pairOf;
    };
    // Lists the twins on the edge and flags deleted the faces there that repeat an earlier
    // one wound the same way.
    void collectTwinFaces(const Edge& edge, TwinFaces& twins, std::vector<unsigned int>& deleted);
    // The twins joined by shared edges, as lists of pair indices.
    std::vector<std::vector<std::size_t>> twinPatches(const TwinFaces& twins) const;
    // Whether taking both faces of every pair of the patch away leaves each edge they
    // touched with an even count of live faces, and some with other faces at all.
    bool isWallBetweenSolids(const TwinFaces& twins, const std::vector<std::size_t>& patch) const;
    // Gives the faces on the listed edges of one pair of vertices one edge per group.
    void regroupPair(const std::vector<int32_t>& edges, const std::vector<std::vector<int32_t>>& groups);
    // Links as neighbours exactly those of the given faces that share an edge.
    void relinkNeighbors(const std::vector<int32_t>& faces);
    // Moves the fan to a new vertex a little off the old one, nth steps away so that
    // fans parted from one vertex keep positions apart.
    void moveFanToNewVertex(int32_t vertex, const std::vector<int32_t>& fan, int nth);
    bool deleteFoldedPair(Edge& edge);

    Face* m_pickedFace = nullptr;
    std::size_t m_windingChecked = 0;
    // Edges made at intake; those after them may repeat a pair of vertices.
    std::size_t m_intakeEdges = 0;
    // Vertices the hole finder's last walk marked visited.
    std::vector<uint32_t> m_walkedVertices;
    // The faces vertices let go of, as (vertex, face): few next to the faces they
    // keep, which are not noted twice.
    std::vector<std::pair<int32_t, int32_t>> m_letGo;
    // Positions given to vertices parted off others.
    std::set<std::array<float, 3>> m_partedAt;
    bool m_windingStale = true;
    std::vector<ShellLeftOpen> m_shellsLeftOpen;
    std::vector<Vertex*> m_vertices;
    std::vector<Face*> m_faces;
    std::vector<Edge*> m_edges;
    // Blocks start at 32 records and double up to kMaxPoolBlock, so that a large model
    // never holds a mostly unused block; a bulk build sizes a block by the known count.
    RecordPool m_vertexPool{sizeof(Vertex), 32, kMaxPoolBlock};
    RecordPool m_edgePool{sizeof(Edge), 32, kMaxPoolBlock};
    RecordPool m_facePool{sizeof(Face), 32, kMaxPoolBlock};
    std::vector<uint32_t> m_boundaryEdges;
    std::vector<uint32_t> m_foldedEdges;
    std::vector<uint32_t> m_threeFaceEdges;
    std::vector<uint32_t> m_overSharedEdges;
    std::vector<std::vector<uint32_t>> m_holes;
    std::vector<uint32_t> m_pickedVertices;
    // Per face id, the faces it crosses; kept beside the faces rather than in them, as
    // only the crossing search needs them.
    std::vector<IndexList<0>> m_crossings;
};

// The visit callback of the hole finder's loop search; it has nothing to do.
void graphVisitCallback(const uint32_t& vertex);
// Order of the face loops around a vertex: the larger first.
bool compareSortFaceLoop(std::vector<uint32_t> a, std::vector<uint32_t> b);

} // namespace cwrepair
