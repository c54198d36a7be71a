#pragma once

#include <clipper.hpp>

#include <boost/polygon/polygon.hpp>
#include <boost/polygon/voronoi.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace support
{

// The skeleton of a thin part: the polylines along the middle of a strip, taken from the
// Voronoi diagram of the part's edges. The inside edges form a graph that becomes a tree;
// fans of leaves at the ends become straight extensions, side branches shorter than the
// pruning length go, and the tree is written out as polylines in micrometres.
class MedialAxis
{
public:
    using Diagram = boost::polygon::voronoi_diagram<double>;
    using Vertex = Diagram::vertex_type;
    using Edge = Diagram::edge_type;

    struct GraphNode
    {
        const Vertex* vertex = nullptr;
        GraphNode* parent = nullptr;
        std::vector<GraphNode*> children;
    };

    struct StackInfo
    {
        GraphNode* node = nullptr;
        std::size_t parentIndex = 0;
        std::vector<double> lengths;
    };

    MedialAxis() = default;
    MedialAxis(const MedialAxis&) = delete;
    MedialAxis& operator=(const MedialAxis&) = delete;

    // Part: outer contour first, then its holes. The output is emptied first and holds
    // open polylines; a part without inside edges gives none.
    void construct(const ClipperLib::Paths& part, int pruneLength, ClipperLib::Paths& out);

    // Returns the number of segments of the first ring: repeated points and zero-length
    // edges are left out, since the builder does not accept degenerate segments.
    std::size_t makeVoronoi(const ClipperLib::Paths& part);
    void markOutside();
    void markInside(std::size_t outerSegments);
    bool makeGraph();
    void mergeLeafs();
    void mergeStarLeaf();
    void mergeHeadLeaf(GraphNode* child);
    void mergeLeaf(GraphNode* node);
    void pruneGraph(double length);
    double pruneNode(StackInfo& entry, double length);
    void buildPath(ClipperLib::Paths& out) const;
    void clear();

    int insideCount() const { return m_insideCount; }

private:
    std::unique_ptr<Diagram> m_diagram;
    int m_insideCount = 0;
    std::vector<GraphNode> m_nodes;
};

} // namespace support
