/*
 * Finds faces of one connected group that cut through each other and marks enough of them deleted
 * to clear the recorded crossings. removeSelfInterSectFace drives it: removeIsolateFace renumbers
 * the groups, searchCrossings tests nearby faces found through a spatial grid, and two calls of
 * removeCrossingPass delete the worst offenders first. They share m_crossings, which holds for a
 * face id the ids of the faces it crosses. Adjacency and display lists are updated only after both
 * passes.
 */
#include "core/Intersect.h"
#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"
#include "core/SpatialHash.h"

#include <algorithm>

namespace cwrepair {

namespace {
const IndexList<0> kNoCrossings;

// Whether two faces may be tested against each other: both live and finite, of one
// group, and not neighbours (which touch by construction).
bool mayCross(const Face& f, const Face& c, const std::vector<Vector3>& positions)
{
    return &f != &c && !c.isDeleted() && c.m_group == f.m_group && !listContains(f.m_neighbors, c.m_id)
        && hasFinitePositions(c, positions);
}
} // namespace

void ModelRepairData::recordCrossing(Face& f, Face& c, bool& found)
{
    if (!Intersect(m_positions).testFaceFaceIntersection(&f, &c))
        return;
    // Grown, never cleared: crossings found by an earlier search stay recorded.
    if (m_crossings.size() < m_faces.size())
        m_crossings.resize(m_faces.size());
    // Kept on both sides, so that deleting either face can take it off the other's list. Each pair
    // may be tested twice, once from each face, hence the unique append.
    appendUnique(m_crossings[static_cast<std::size_t>(f.m_id)], c.m_id);
    appendUnique(m_crossings[static_cast<std::size_t>(c.m_id)], f.m_id);
    found = true;
}

void ModelRepairData::searchCrossings(std::vector<Face*>& found)
{
    SpatialHash grid(m_positions);
    grid.build(m_faces, GridBox());
    for (Face* f : m_faces) {
        if (!f->isDeleted())
            f->m_flags &= ~(FACE_SEARCHED | FLAG_VISITED);
    }
    std::vector<Face*> candidates;
    for (Face* f : m_faces) {
        if (f->isDeleted() || !hasFinitePositions(*f, m_positions))
            continue;
        f->m_flags |= FACE_SEARCHED;
        grid.queryBox(faceBoundingBox(*f, m_positions), candidates);
        bool crossed = false;
        for (Face* c : candidates) {
            if (mayCross(*f, *c, m_positions))
                recordCrossing(*f, *c, crossed);
            c->m_flags &= ~FLAG_VISITED;
        }
        if (crossed || !crossingsOf(*f).empty())
            found.push_back(f);
    }
}

// Deletes the faces of found that cross at least atLeast others, in the order given. Counts only
// fall during a pass, so a face passed over never needs another look. With A crossing B, C and D,
// a pass at 2 deletes A, and B, C and D drop from one crossing to none and survive.
void ModelRepairData::removeCrossingPass(std::vector<Face*>& found, std::size_t atLeast,
                                         std::vector<unsigned int>& deleted)
{
    std::size_t pos = 0;
    while (pos < found.size()) {
        Face* f = found[pos];
        if (crossingsOf(*f).size() < atLeast) {
            ++pos;
            continue;
        }
        f->m_flags |= FLAG_DELETED;
        deleted.push_back(static_cast<unsigned int>(f->m_id));
        const IndexList<0> crossing = crossingsOf(*f);
        for (int32_t id : crossing) {
            IndexList<0>& other = m_crossings.at(static_cast<std::size_t>(id));
            const auto first = std::find(other.begin(), other.end(), f->m_id);
            if (first != other.end())
                other.erase(first);
        }
        // The next face moves into this position, so pos stays where it is.
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(pos));
    }
}

const IndexList<0>& ModelRepairData::crossingsOf(const Face& face) const
{
    // Faces past the end of the table have no crossing recorded yet; they share one empty list, so
    // a reference can still be returned.
    const std::size_t id = static_cast<std::size_t>(face.m_id);
    return id < m_crossings.size() ? m_crossings[id] : kNoCrossings;
}

int ModelRepairData::removeSelfInterSectFace()
{
    // Needed before the search, since mayCross compares the group numbers set here. The faces it
    // deletes are not part of the returned count.
    removeIsolateFace(10);
    const bool anyLeft = std::any_of(m_faces.begin(), m_faces.end(),
                                     [this](const Face* f) { return !f->isDeleted() && hasFinitePositions(*f, m_positions); });
    // Nothing left to cross: the grid would have no extent to divide.
    if (!anyLeft)
        return 0;
    std::vector<Face*> found;
    searchCrossings(found);
    std::vector<unsigned int> deleted;
    // Faces crossing several others go first, most crossings and largest first; then
    // whatever still crosses something.
    const auto mostCrossings = [this](const Face* a, const Face* b) {
        const std::size_t na = crossingsOf(*a).size(), nb = crossingsOf(*b).size();
        return na != nb ? na > nb : calFacePerimeter(a) > calFacePerimeter(b);
    };
    std::stable_sort(found.begin(), found.end(), mostCrossings);
    removeCrossingPass(found, 2, deleted);
    // The first pass changed the counts its order was built on. No face left has more than one
    // crossing now, so of two faces crossing only each other the one with the longer perimeter
    // goes.
    std::stable_sort(found.begin(), found.end(), mostCrossings);
    removeCrossingPass(found, 1, deleted);
    updateAdjFaceForDelFace(deleted);
    formNormalDisplayLists();
    return static_cast<int>(deleted.size());
}

} // namespace cwrepair
