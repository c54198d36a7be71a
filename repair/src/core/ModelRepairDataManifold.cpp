#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace cwrepair {

namespace {

// One face around a shared edge: where it turns about the edge, and whether its
// winding runs the edge from the smaller vertex index to the larger.
struct Wing
{
    int32_t face;
    double angle;
    bool forward;
    Vector3 direction;
    bool used = false;
};

// A step off p that a float can hold apart from p, towards dir: a few millionths of
// the coordinate's size, far below what a printer resolves.
Vector3 stepOff(const Vector3& p, const Vector3& dir)
{
    const float size = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const float step = std::max(size * (1.0f / 1048576.0f), 1e-30f);
    const Vector3 moved = p + dir * step;
    return std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z) ? moved : p;
}

} // namespace

void ModelRepairData::removeRepeatedFaces(const std::vector<unsigned int>& edges, std::vector<unsigned int>& deleted)
{
    // On one edge, faces with the same corners are those with the same corner opposite
    // it; sorting by that corner finds them however many faces the edge has.
    std::vector<std::pair<int32_t, std::size_t>> apexes;
    for (unsigned int index : edges) {
        const Edge* edge = edgeAt(index);
        if (edge->m_faces.size() < 3)
            continue;
        apexes.clear();
        for (std::size_t i = 0; i < edge->m_faces.size(); ++i) {
            const Face* f = faceAt(edge->m_faces[i]);
            if (!f->isDeleted())
                apexes.emplace_back(oppositeVertex(*f, edge->m_id), i);
        }
        std::sort(apexes.begin(), apexes.end());
        for (std::size_t k = 1; k < apexes.size(); ++k) {
            if (apexes[k].first != apexes[k - 1].first || apexes[k].first < 0)
                continue;
            Face* later = faceAt(edge->m_faces[apexes[k].second]);
            later->m_flags |= FLAG_DELETED;
            deleted.push_back(static_cast<unsigned int>(later->m_id));
        }
    }
    updateAdjFaceForDelFace(deleted);
}

std::vector<std::vector<int32_t>> ModelRepairData::pairFacesAround(const Edge& edge)
{
    const Vector3 a = vertexAt(edge.m_v1)->getPosition();
    const Vector3 axis = (vertexAt(edge.m_v2)->getPosition() - a).normalisedCopy();
    const Vector3 mid = (a + vertexAt(edge.m_v2)->getPosition()) * 0.5f;
    std::vector<Wing> wings;
    Vector3 reference, across;
    for (int32_t id : edge.m_faces) {
        const Face* f = faceAt(id);
        const Vector3 apex = getOppositeVertexPos(const_cast<Face*>(f), edge.m_id);
        Vector3 out = apex - a;
        out = (out - axis * out.dotProduct(axis)).normalisedCopy();
        if (wings.empty()) {
            reference = out;
            across = axis.crossProduct(out);
        }
        double angle = std::atan2(double(out.dotProduct(across)), double(out.dotProduct(reference)));
        if (!std::isfinite(angle))
            angle = -10.0;
        else if (angle < 0.0)
            angle += 2.0 * 3.14159265358979323846;
        bool forward = false;
        for (int k = 0; k < 3; ++k) {
            if (f->m_edge[k] == edge.m_id)
                forward = f->m_vert[k] == edge.m_v1;
        }
        wings.push_back({id, angle, forward, (apex - mid).normalisedCopy()});
    }
    std::stable_sort(wings.begin(), wings.end(), [](const Wing& x, const Wing& y) { return x.angle < y.angle; });

    std::vector<std::vector<int32_t>> groups;
    const std::size_t n = wings.size();
    auto pairUp = [&](std::size_t i, std::size_t j) {
        wings[i].used = wings[j].used = true;
        groups.push_back({wings[i].face, wings[j].face});
    };
    // A face winding against the turning direction followed by one winding with it
    // holds solid between them when both face outwards: the pair a closed shell makes.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        if (!wings[i].used && !wings[j].used && !wings[i].forward && wings[j].forward)
            pairUp(i, j);
    }
    // Then neighbours that still run the edge opposite ways.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t step = 1; step < n && !wings[i].used; ++step) {
            const std::size_t j = (i + step) % n;
            if (wings[j].used)
                continue;
            if (wings[i].forward != wings[j].forward)
                pairUp(i, j);
            break;
        }
    }
    // Faces whose windings tell nothing: the two pointing most nearly away from each
    // other continue one surface through the edge. Past a few dozen such faces (no
    // sound surface has them) neighbours in turning order are paired instead.
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < n; ++i) {
        if (!wings[i].used)
            left.push_back(i);
    }
    if (left.size() <= 64) {
        std::vector<std::pair<float, std::pair<std::size_t, std::size_t>>> candidates;
        for (std::size_t a = 0; a < left.size(); ++a)
            for (std::size_t b = a + 1; b < left.size(); ++b) {
                const float d = wings[left[a]].direction.dotProduct(wings[left[b]].direction);
                candidates.push_back({std::isnan(d) ? 2.0f : d, {left[a], left[b]}});
            }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& c : candidates) {
            if (!wings[c.second.first].used && !wings[c.second.second].used)
                pairUp(c.second.first, c.second.second);
        }
    } else {
        for (std::size_t a = 0; a + 1 < left.size(); a += 2)
            pairUp(left[a], left[a + 1]);
    }
    for (const Wing& w : wings) {
        if (!w.used)
            groups.push_back({w.face});
    }
    return groups;
}

void ModelRepairData::moveToEdgeCopy(Edge& edge, const std::vector<int32_t>& group)
{
    Edge* copy = newEdge(edge, edge.m_v1, edge.m_v2);
    copy->m_id = static_cast<int32_t>(m_edges.size());
    m_windingStale = true;
    // A lone face on its own edge is open there, as the hole finder recognises.
    if (group.size() == 1)
        copy->m_flags |= EDGE_SPLIT_COPY;
    appendRecord(m_edges, copy);
    for (int32_t id : group) {
        Face* f = faceAt(id);
        for (int k = 0; k < 3; ++k) {
            if (f->m_edge[k] == edge.m_id) {
                f->m_edge[k] = copy->m_id;
                break;
            }
        }
        copy->m_faces.push_back(id);
        removeAll(edge.m_faces, id);
    }
    for (int32_t id : group) {
        Face* f = faceAt(id);
        for (int32_t other : edge.m_faces) {
            removeAll(f->m_neighbors, other);
            removeAll(faceAt(other)->m_neighbors, id);
        }
    }
    if (edge.m_faces.empty())
        edge.m_flags |= FLAG_DELETED;
    appendUnique(vertexAt(edge.m_v1)->m_edges, copy->m_id);
    appendUnique(vertexAt(edge.m_v2)->m_edges, copy->m_id);
}

int ModelRepairData::splitNonManifoldEdges(const std::vector<unsigned int>& edges)
{
    std::vector<int32_t> ends;
    for (unsigned int index : edges) {
        Edge* edge = edgeAt(index);
        if (edge->m_faces.size() < 3)
            continue;
        const std::vector<std::vector<int32_t>> groups = pairFacesAround(*edge);
        for (std::size_t g = 1; g < groups.size(); ++g)
            moveToEdgeCopy(*edge, groups[g]);
        ends.push_back(edge->m_v1);
        ends.push_back(edge->m_v2);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    int made = 0;
    for (int32_t v : ends)
        made += splitVertexFans(v);
    return made;
}

int ModelRepairData::splitVertexFans(int32_t vertex)
{
    Vertex* v = vertexAt(static_cast<std::size_t>(vertex));
    std::vector<int32_t> faces;
    for (int32_t f : v->m_faces) {
        if (!faceAt(f)->isDeleted())
            faces.push_back(f);
    }
    // Fans: faces around the vertex joined through an edge at the vertex.
    std::vector<std::size_t> fan(faces.size());
    std::iota(fan.begin(), fan.end(), 0);
    auto root = [&fan](std::size_t i) {
        while (fan[i] != i)
            i = fan[i] = fan[fan[i]];
        return i;
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face* f = faceAt(faces[i]);
        for (int k = 0; k < 3; ++k) {
            const Edge* e = edgeAt(f->m_edge[k]);
            if (e->m_v1 != vertex && e->m_v2 != vertex)
                continue;
            for (int32_t other : e->m_faces) {
                const auto at = std::find(faces.begin(), faces.end(), other);
                if (at != faces.end())
                    fan[root(i)] = root(static_cast<std::size_t>(at - faces.begin()));
            }
        }
    }
    std::vector<std::vector<int32_t>> fans;
    std::vector<std::size_t> fanOfRoot(faces.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        std::size_t& slot = fanOfRoot[root(i)];
        if (slot == faces.size()) {
            slot = fans.size();
            fans.emplace_back();
        }
        fans[slot].push_back(faces[i]);
    }
    if (fans.size() < 2)
        return 0;
    // The largest fan keeps the vertex; every other gets one of its own.
    std::stable_sort(fans.begin(), fans.end(),
                     [](const std::vector<int32_t>& x, const std::vector<int32_t>& y) { return x.size() > y.size(); });
    for (std::size_t g = 1; g < fans.size(); ++g)
        moveFanToNewVertex(vertex, fans[g]);
    return static_cast<int>(fans.size() - 1);
}

void ModelRepairData::moveFanToNewVertex(int32_t vertex, const std::vector<int32_t>& fan)
{
    Vector3 outward;
    for (int32_t id : fan)
        outward += faceAt(id)->m_normal;
    const Vector3 at = stepOff(vertexAt(static_cast<std::size_t>(vertex))->getPosition(), -outward.normalisedCopy());
    Vertex* w = appendVertex(at);
    Vertex* v = vertexAt(static_cast<std::size_t>(vertex));
    for (int32_t id : fan) {
        Face* f = faceAt(id);
        for (int k = 0; k < 3; ++k) {
            Edge* e = edgeAt(f->m_edge[k]);
            if (e->m_v1 != vertex && e->m_v2 != vertex)
                continue;
            relinkEdgeEnd(*e, vertex, w->m_id);
            removeAll(v->m_edges, e->m_id);
            appendUnique(w->m_edges, e->m_id);
        }
        for (int k = 0; k < 3; ++k) {
            if (f->m_vert[k] == vertex)
                f->m_vert[k] = w->m_id;
        }
        removeAll(v->m_faces, id);
        if (appendUnique(w->m_faces, id))
            w->m_attachedFaces.push_back(id);
        f->calNormal();
        calFacePerimeter(f);
    }
}

} // namespace cwrepair
