#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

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

// Steps off p that a float can hold apart from p and from each other, towards dir:
// a few millionths of the coordinate's size per step, far below what a printer
// resolves. A file stores corners by their coordinates alone, so parted vertices
// that kept one position would be joined again when it is read.
Vector3 stepOff(const Vector3& p, const Vector3& dir, int steps)
{
    const float size = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const float step = std::max(size * (1.0f / 1048576.0f), 1e-30f) * static_cast<float>(steps);
    const Vector3 moved = p + dir * step;
    return std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z) ? moved : p;
}

// Turning angles closer than this (radians) are faces lying one on the other.
const double kSameAngle = 1e-5;

} // namespace

void ModelRepairData::removeRepeatedFaces(const std::vector<unsigned int>& edges, std::vector<unsigned int>& deleted)
{
    TwinFaces twins;
    std::unordered_set<int32_t> seen;
    for (unsigned int index : edges) {
        const Edge* edge = edgeAt(index);
        seen.insert(edge->m_id);
        if (edge->m_faces.size() >= 3)
            collectTwinFaces(*edge, twins, deleted);
    }
    // A patch of twins reaches over edges of any count: its other edges are looked at
    // too, so that the patch is judged whole.
    for (std::size_t p = 0; p < twins.pairs.size(); ++p) {
        const Face* f = faceAt(twins.pairs[p].first);
        for (int k = 0; k < 3; ++k)
            if (f->m_edge[k] >= 0 && seen.insert(f->m_edge[k]).second)
                collectTwinFaces(*edgeAt(f->m_edge[k]), twins, deleted);
    }
    for (const auto& patch : twinPatches(twins)) {
        const bool wall = isWallBetweenSolids(twins, patch);
        for (std::size_t p : patch) {
            std::vector<int32_t> gone{twins.pairs[p].second};
            if (wall)
                gone.push_back(twins.pairs[p].first);
            for (int32_t id : gone) {
                faceAt(id)->m_flags |= FLAG_DELETED;
                deleted.push_back(static_cast<unsigned int>(id));
            }
        }
    }
    updateAdjFaceForDelFace(deleted);
}

void ModelRepairData::collectTwinFaces(const Edge& edge, TwinFaces& twins, std::vector<unsigned int>& deleted)
{
    // On one edge, faces with the same corners are those with the same corner opposite
    // it; sorting by that corner finds them however many faces the edge has.
    std::vector<std::pair<int32_t, std::size_t>> apexes;
    for (std::size_t i = 0; i < edge.m_faces.size(); ++i) {
        const Face* f = faceAt(edge.m_faces[i]);
        if (!f->isDeleted())
            apexes.emplace_back(oppositeVertex(*f, edge.m_id), i);
    }
    std::sort(apexes.begin(), apexes.end());
    for (std::size_t from = 0, to = 0; from < apexes.size(); from = to) {
        for (to = from + 1; to < apexes.size() && apexes[to].first == apexes[from].first; ++to) {
        }
        if (to - from < 2 || apexes[from].first < 0)
            continue;
        const Face* first = faceAt(edge.m_faces[apexes[from].second]);
        const bool firstForward = first->hasSide(edge.m_v1, edge.m_v2);
        bool paired = twins.pairOf.count(first->m_id) != 0;
        for (std::size_t k = from + 1; k < to; ++k) {
            Face* f = faceAt(edge.m_faces[apexes[k].second]);
            if (twins.pairOf.count(f->m_id) != 0)
                continue;
            if (!paired && f->hasSide(edge.m_v1, edge.m_v2) != firstForward) {
                twins.pairOf[first->m_id] = twins.pairOf[f->m_id] = twins.pairs.size();
                twins.pairs.emplace_back(first->m_id, f->m_id);
                paired = true;
                continue;
            }
            f->m_flags |= FLAG_DELETED;
            deleted.push_back(static_cast<unsigned int>(f->m_id));
        }
    }
}

std::vector<std::vector<std::size_t>> ModelRepairData::twinPatches(const TwinFaces& twins) const
{
    std::vector<std::size_t> root(twins.pairs.size());
    std::iota(root.begin(), root.end(), std::size_t(0));
    auto find = [&root](std::size_t p) {
        while (root[p] != p)
            p = root[p] = root[root[p]];
        return p;
    };
    for (std::size_t p = 0; p < twins.pairs.size(); ++p) {
        const Face* f = faceAt(twins.pairs[p].first);
        for (int k = 0; k < 3; ++k) {
            if (f->m_edge[k] < 0)
                continue;
            for (int32_t id : edgeAt(f->m_edge[k])->m_faces) {
                const auto other = twins.pairOf.find(id);
                if (other != twins.pairOf.end())
                    root[find(other->second)] = find(p);
            }
        }
    }
    std::vector<std::vector<std::size_t>> patches;
    std::unordered_map<std::size_t, std::size_t> patchOf;
    for (std::size_t p = 0; p < twins.pairs.size(); ++p) {
        const auto slot = patchOf.emplace(find(p), patches.size());
        if (slot.second)
            patches.emplace_back();
        patches[slot.first->second].push_back(p);
    }
    return patches;
}

bool ModelRepairData::isWallBetweenSolids(const TwinFaces& twins, const std::vector<std::size_t>& patch) const
{
    // Round a wall the two solids' sides meet the two copies: four faces, two left. Round
    // a face repeated on one shell the neighbour meets the face and its copy: three, and
    // taking both away would open a hole. A patch that meets no other face is a sheet
    // drawn on both sides, and one copy of it stays.
    bool meetsSolids = false;
    for (std::size_t p : patch) {
        const Face* f = faceAt(twins.pairs[p].first);
        for (int k = 0; k < 3; ++k) {
            if (f->m_edge[k] < 0)
                continue;
            int left = 0;
            for (int32_t id : edgeAt(f->m_edge[k])->m_faces)
                left += !faceAt(id)->isDeleted() && twins.pairOf.count(id) == 0;
            if (left % 2 != 0)
                return false;
            meetsSolids = meetsSolids || left > 0;
        }
    }
    return meetsSolids;
}

std::vector<std::vector<int32_t>> ModelRepairData::pairFacesAround(const Edge& edge)
{
    std::vector<std::pair<int32_t, int32_t>> sides;
    for (int32_t id : edge.m_faces)
        sides.emplace_back(id, edge.m_id);
    return pairFacesAround(edge.m_v1, edge.m_v2, sides);
}

std::vector<std::vector<int32_t>> ModelRepairData::pairFacesAround(int32_t v1, int32_t v2,
                                                                   const std::vector<std::pair<int32_t, int32_t>>& sides)
{
    const Vector3 a = positionOf(v1);
    const Vector3 axis = (positionOf(v2) - a).normalisedCopy();
    const Vector3 mid = (a + positionOf(v2)) * 0.5f;
    std::vector<Wing> wings;
    Vector3 reference, across;
    for (const auto& side : sides) {
        const int32_t id = side.first;
        const Face* f = faceAt(id);
        const Vector3 apex = getOppositeVertexPos(const_cast<Face*>(f), side.second);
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
            if (f->m_edge[k] == side.second)
                forward = f->m_vert[k] == v1;
        }
        wings.push_back({id, angle, forward, (apex - mid).normalisedCopy()});
    }
    std::stable_sort(wings.begin(), wings.end(), [](const Wing& x, const Wing& y) { return x.angle < y.angle; });
    // Faces lying one on the other (shells touching face to face) turn to the same
    // angle: of those, the ones that close the solid behind them come before those that
    // open the next, so that each pairs with the surface it bounds a solid with.
    for (std::size_t from = 0, to = 0; from < wings.size(); from = to) {
        for (to = from + 1; to < wings.size() && wings[to].angle - wings[from].angle < kSameAngle; ++to) {
        }
        std::stable_partition(wings.begin() + static_cast<std::ptrdiff_t>(from),
                              wings.begin() + static_cast<std::ptrdiff_t>(to), [](const Wing& w) { return w.forward; });
    }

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
    Edge* copy = newEdge(edge.m_v1, edge.m_v2);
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
    // The largest fan keeps the vertex; every other gets one of its own, except the fans
    // of shells that came in intact, which stay where they were.
    const auto intact = [this](const std::vector<int32_t>& fan) {
        return std::all_of(fan.begin(), fan.end(), [this](int32_t f) {
            return (faceAt(static_cast<std::size_t>(f))->m_flags & FACE_INTACT) != 0;
        });
    };
    std::stable_sort(fans.begin(), fans.end(), [&](const std::vector<int32_t>& x, const std::vector<int32_t>& y) {
        return intact(x) != intact(y) ? intact(x) : x.size() > y.size();
    });
    int made = 0;
    for (std::size_t g = 1; g < fans.size(); ++g)
        if (!intact(fans[g])) {
            moveFanToNewVertex(vertex, fans[g], static_cast<int>(g));
            ++made;
        }
    return made;
}

void ModelRepairData::moveFanToNewVertex(int32_t vertex, const std::vector<int32_t>& fan, int nth)
{
    const Vector3 p = positionOf(static_cast<std::size_t>(vertex));
    Vector3 outward, toFan;
    for (int32_t id : fan) {
        const Face* f = faceAt(id);
        outward += f->m_normal;
        for (int32_t corner : f->m_vert)
            toFan += positionOf(static_cast<std::size_t>(corner)) - p;
    }
    // Into the solid; where the fan's normals cancel (two faces back to back), into
    // the fan's faces instead.
    const float length = outward.length();
    const Vector3 dir = length > 1e-3f * static_cast<float>(fan.size()) ? -outward / length : toFan.normalisedCopy();
    // Parting again later starts from the same few steps: a position already given to
    // a parted vertex is passed over.
    Vector3 at = p;
    for (int steps = nth; steps < nth + 64; ++steps) {
        at = stepOff(p, dir, steps);
        if (m_partedAt.insert({at.x, at.y, at.z}).second)
            break;
    }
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
        letGoOfFace(*v, id);
        appendUnique(w->m_faces, id);
        f->calNormal(m_positions);
    }
}

std::vector<int32_t> ModelRepairData::edgesBetween(int32_t a, int32_t b) const
{
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    const IndexList<3>& fromA = vertexAt(static_cast<std::size_t>(lo))->m_edges;
    const IndexList<3>& fromB = vertexAt(static_cast<std::size_t>(hi))->m_edges;
    std::vector<int32_t> found;
    for (int32_t id : fromB.size() < fromA.size() ? fromB : fromA) {
        const Edge* e = edgeAt(static_cast<std::size_t>(id));
        if (e->m_v1 == lo && e->m_v2 == hi && !e->m_faces.empty() && !listContains(found, id))
            found.push_back(id);
    }
    return found;
}

std::vector<std::pair<int32_t, int32_t>> ModelRepairData::overSharedPairs() const
{
    // Intake makes one edge per pair of vertices; only the edges made later (copies of
    // parted edges, sides of filling faces) can share their pair with another.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (std::size_t id = m_intakeEdges; id < m_edges.size(); ++id) {
        const Edge* e = m_edges[id];
        if (e->m_faces.empty())
            continue;
        std::size_t faces = 0;
        for (int32_t other : edgesBetween(e->m_v1, e->m_v2))
            faces += edgeAt(static_cast<std::size_t>(other))->m_faces.size();
        if (faces >= 3)
            pairs.emplace_back(e->m_v1, e->m_v2);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

void ModelRepairData::regroupPair(const std::vector<int32_t>& edges, const std::vector<std::vector<int32_t>>& groups)
{
    // Every face of the pair leaves its edge, then each group takes one edge: the
    // pair's edges in turn, then new copies.
    std::vector<int32_t> faces;
    for (int32_t id : edges) {
        Edge* e = edgeAt(static_cast<std::size_t>(id));
        faces.insert(faces.end(), e->m_faces.begin(), e->m_faces.end());
        e->m_faces.clear();
        e->m_flags |= FLAG_DELETED;
    }
    Edge& model = *edgeAt(static_cast<std::size_t>(edges.front()));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        Edge* e = nullptr;
        if (g < edges.size()) {
            e = edgeAt(static_cast<std::size_t>(edges[g]));
        } else {
            e = newEdge(model.m_v1, model.m_v2);
            e->m_id = static_cast<int32_t>(m_edges.size());
            appendRecord(m_edges, e);
            appendUnique(vertexAt(model.m_v1)->m_edges, e->m_id);
            appendUnique(vertexAt(model.m_v2)->m_edges, e->m_id);
        }
        e->m_flags &= ~(FLAG_DELETED | EDGE_SPLIT_COPY);
        // A lone face on its own edge is open there, as the hole finder recognises.
        if (groups[g].size() == 1)
            e->m_flags |= EDGE_SPLIT_COPY;
        for (int32_t id : groups[g]) {
            Face* f = faceAt(id);
            for (int k = 0; k < 3; ++k) {
                const Edge* old = edgeAt(static_cast<std::size_t>(f->m_edge[k]));
                if (old->m_v1 == model.m_v1 && old->m_v2 == model.m_v2 && listContains(edges, f->m_edge[k]))
                    f->m_edge[k] = e->m_id;
            }
            e->m_faces.push_back(id);
        }
    }
    relinkNeighbors(faces);
    m_windingStale = true;
}

std::vector<std::pair<int32_t, int32_t>> ModelRepairData::sidesBetween(const std::vector<int32_t>& edges) const
{
    std::vector<std::pair<int32_t, int32_t>> sides;
    for (int32_t id : edges)
        for (int32_t f : edgeAt(static_cast<std::size_t>(id))->m_faces)
            sides.emplace_back(f, id);
    return sides;
}

void ModelRepairData::dropTwinFaces(int32_t a, int32_t b, std::vector<unsigned int>& deleted,
                                    std::vector<std::pair<int32_t, int32_t>>& touched)
{
    // Faces with the same three corners have the same corner opposite the pair. Of
    // those, a face and one wound the other way enclose nothing together and both
    // go; of faces wound alike one stays.
    std::vector<std::pair<int32_t, int32_t>> byApex;
    for (const auto& side : sidesBetween(edgesBetween(a, b))) {
        const Face* f = faceAt(side.first);
        if (!f->isDeleted())
            byApex.emplace_back(oppositeVertex(*f, side.second), side.first);
    }
    std::sort(byApex.begin(), byApex.end());
    for (std::size_t from = 0, to = 0; from < byApex.size(); from = to) {
        std::vector<int32_t> forward, backward;
        for (to = from; to < byApex.size() && byApex[to].first == byApex[from].first; ++to) {
            const int32_t id = byApex[to].second;
            (faceAt(id)->hasSide(a, b) ? forward : backward).push_back(id);
        }
        if (to - from < 2 || byApex[from].first < 0)
            continue;
        std::vector<int32_t>& kept = forward.size() >= backward.size() ? forward : backward;
        const std::size_t keep = std::max(forward.size(), backward.size()) - std::min(forward.size(), backward.size());
        std::vector<int32_t> gone(kept.begin() + static_cast<std::ptrdiff_t>(std::min(keep, kept.size())), kept.end());
        for (int32_t id : &kept == &forward ? backward : forward)
            gone.push_back(id);
        for (int32_t id : gone) {
            Face* f = faceAt(id);
            f->m_flags |= FLAG_DELETED;
            deleted.push_back(static_cast<unsigned int>(id));
            for (int k = 0; k < 3; ++k)
                touched.emplace_back(std::min(f->m_vert[k], f->m_vert[(k + 1) % 3]),
                                     std::max(f->m_vert[k], f->m_vert[(k + 1) % 3]));
        }
    }
}

void ModelRepairData::relinkNeighbors(const std::vector<int32_t>& faces)
{
    // Neighbours among the given faces are those that share an edge: sorting their
    // sides by edge finds them without testing every two faces.
    std::vector<int32_t> sorted(faces);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int32_t, int32_t>> sides;
    for (int32_t id : faces) {
        Face* f = faceAt(id);
        f->m_neighbors.erase(std::remove_if(f->m_neighbors.begin(), f->m_neighbors.end(),
                                            [&sorted](int32_t n) {
                                                return std::binary_search(sorted.begin(), sorted.end(), n);
                                            }),
                             f->m_neighbors.end());
        for (int k = 0; k < 3; ++k)
            sides.emplace_back(f->m_edge[k], id);
    }
    std::sort(sides.begin(), sides.end());
    for (std::size_t from = 0, to = 0; from < sides.size(); from = to) {
        for (to = from; to < sides.size() && sides[to].first == sides[from].first; ++to)
            for (std::size_t i = from; i < to; ++i) {
                appendUnique(faceAt(sides[i].second)->m_neighbors, sides[to].second);
                appendUnique(faceAt(sides[to].second)->m_neighbors, sides[i].second);
            }
    }
}

int ModelRepairData::partOverSharedPairs()
{
    std::vector<std::pair<int32_t, int32_t>> pairs = overSharedPairs();
    const std::size_t found = pairs.size();
    std::vector<unsigned int> deleted;
    for (std::size_t i = 0; i < found; ++i)
        dropTwinFaces(pairs[i].first, pairs[i].second, deleted, pairs);
    updateAdjFaceForDelFace(deleted);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<int32_t> ends;
    for (const auto& pair : pairs) {
        const std::vector<int32_t> edges = edgesBetween(pair.first, pair.second);
        const std::vector<std::pair<int32_t, int32_t>> sides = sidesBetween(edges);
        if (sides.size() < 3 && edges.size() < 2)
            continue;
        // The faces are paired afresh, now that the pieces around them wind alike.
        regroupPair(edges, pairFacesAround(pair.first, pair.second, sides));
        ends.push_back(pair.first);
        ends.push_back(pair.second);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    for (int32_t v : ends)
        splitVertexFans(v);
    return static_cast<int>(found);
}

} // namespace cwrepair
