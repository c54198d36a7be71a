/*
 * Works out translations that set model footprints apart on a plate centred on the origin.
 * makeLayout either packs the models by size into a block that grows from a corner at 0,0 and is
 * centred at the end, or stands the tallest on the origin and places the others round it. That
 * second way and getOptimalPos share freeSpot, which cuts the placed footprints out of their
 * common bounds, tests what is left for the gap and falls back to a place outside. The free lists
 * may hold rectangles that overlap each other. The plate size is the only state.
 */
#include "ModelLayout.h"

#include "Model.h"
#include "ModelPlacements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace graph
{

namespace
{

// The slack in coordinates that absorbs float rounding. ModelSortSizeFunc applies the same number
// to a difference of squared lengths, so there it is no distance.
constexpr float kTolerance = 0.001f;

Rectangle footprintOf(const cwmesh::AABB& box)
{
    return {box.min.x, box.min.y, box.max.x, box.max.y};
}

// Reads only x and y of the size, so callers that have just a rectangle pass a z of 0.
Rectangle footprintAt(const cwmesh::Vector3& size, const cwmesh::Vector2& centre)
{
    return {centre.x - size.x / 2.0f, centre.y - size.y / 2.0f, centre.x + size.x / 2.0f,
            centre.y + size.y / 2.0f};
}

Rectangle merged(const Rectangle& a, const Rectangle& b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
            std::max(a.maxY, b.maxY)};
}

bool near(float a, float b)
{
    return std::fabs(a - b) <= kTolerance;
}

// The edge tests alone would let the inner rectangle be wider by two tolerances, one on each side.
// The width and height tests hold the total to one: -0.001..10.001 passes the edges of 0..10 but
// fails on its width of 10.002.
bool contains(const Rectangle& outer, const Rectangle& inner)
{
    return inner.minX >= outer.minX - kTolerance && inner.minY >= outer.minY - kTolerance &&
           inner.maxX <= outer.maxX + kTolerance && inner.maxY <= outer.maxY + kTolerance &&
           outer.width() >= inner.width() - kTolerance && outer.height() >= inner.height() - kTolerance;
}

// Widens the range lo..hi to take in another; true when it grew.
bool widen(float& lo, float& hi, float otherLo, float otherHi)
{
    // The result also covers a gap between two ranges that do not meet, so the caller first checks
    // that the rectangles overlap. 0..10 with 5..12 becomes 0..12 and reports true; 0..10 with
    // 5..10.0005 stays as it is and reports false.
    bool grew = false;
    if (otherLo < lo - kTolerance)
    {
        lo = otherLo;
        grew = true;
    }
    if (otherHi > hi + kTolerance)
    {
        hi = otherHi;
        grew = true;
    }
    return grew;
}

// The indices of the models that have geometry, in the layout's order. The sort is an
// insertion sort: the orders compare with a tolerance, which is no strict weak order, and
// the library's sorts may then read past the range.
template <typename Less> std::vector<std::size_t> sortedWithGeometry(const ModelPtrs& models, Less less)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        // Null entries must go before the comparison below, because both orders dereference their
        // models without a check.
        if (!models[i] || !isValidBox(models[i]->allAABB()))
            continue;
        // Walks back from the end only past models that the new one strictly precedes, so models
        // that compare as equal stay in list order.
        auto at = order.end();
        while (at != order.begin() && less(models[i], models[*(at - 1)]))
            --at;
        order.insert(at, i);
    }
    return order;
}

// Cuts every placed footprint out of a free list that starts as the boundary.
std::vector<Rectangle> freeAround(const std::vector<Rectangle>& placed, const Rectangle& footprint,
                                  const Rectangle& boundary, float spacing)
{
    std::vector<Rectangle> free{boundary};
    for (const Rectangle& p : placed)
    {
        // The order of the three calls matters: the split takes the hit rectangles out of the free
        // list, the update puts their remaining pieces back, and the pruning then sees old and new
        // pieces alike. The footprints are cut without the gap here; clearCandidates checks it
        // later.
        std::vector<Rectangle> parts;
        ModelLayout::splitRemainingRectangle(free, parts, p);
        ModelLayout::updateRemainingRectangle(free, parts);
        ModelLayout::removeSmallRectangle(free, footprint, boundary, spacing);
    }
    return free;
}

// The candidates whose position keeps the gap to every placed footprint.
std::vector<Rectangle> clearCandidates(const std::vector<Rectangle>& candidates,
                                       const std::vector<Rectangle>& placed, const Rectangle& footprint,
                                       const Rectangle& boundary, float spacing)
{
    const cwmesh::Vector3 size(footprint.width(), footprint.height(), 0.0f);
    std::vector<Rectangle> clear;
    for (const Rectangle& c : candidates)
    {
        // Asks for the position of this one candidate with the same function that later makes the
        // final choice, so the spot tested is the spot that would be used.
        const cwmesh::Vector2 at = ModelLayout::getOptimalPosition({c}, footprint, boundary, spacing);
        const Rectangle spot = footprintAt(size, at).grown(spacing);
        if (std::none_of(placed.begin(), placed.end(), [&](const Rectangle& p) { return spot.overlaps(p); }))
            clear.push_back(c);
    }
    return clear;
}

// The ratios of width to height and the squareness (longer over shorter side) of two
// unions, compared by cross-multiplication: a side may be 0.
bool widerThan(const Rectangle& a, const Rectangle& b)
{
    // Stands for a.width / a.height > b.width / b.height. For 30 by 10 against 20 by 10 it
    // compares 300 with 200 and answers true.
    return a.width() * b.height() > b.width() * a.height();
}

bool lessSquare(const Rectangle& a, const Rectangle& b)
{
    // A square has the ratio 1 and a longer shape a larger one. For 40 by 10 against 20 by 20 it
    // compares 40 * 20 = 800 with 20 * 10 = 200, so the first is less square.
    const float longA = std::max(a.width(), a.height()), shortA = std::min(a.width(), a.height());
    const float longB = std::max(b.width(), b.height()), shortB = std::min(b.width(), b.height());
    return longA * shortB > longB * shortA;
}

} // namespace

bool ModelSortSizeFunc(const ModelPtr& a, const ModelPtr& b)
{
    // The diagonal includes the height, so a box of 10 by 10 by 100 (10200) comes before one of 50
    // by 50 by 1 (5001) although it covers less of the plate.
    return a->allAABB().getSize().squaredLength() - b->allAABB().getSize().squaredLength() > kTolerance;
}

bool ModelSortHighFunc(const ModelPtr& a, const ModelPtr& b)
{
    // Heights within the tolerance count as equal and leave the choice to the size. This equality
    // does not carry over: 10 equals 10.0008 and 10.0008 equals 10.0016, yet 10.0016 comes before
    // 10.
    const float ha = a->allAABB().getSize().z;
    const float hb = b->allAABB().getSize().z;
    if (ha - hb > kTolerance)
        return true;
    if (std::fabs(hb - ha) > kTolerance)
        return false;
    return ModelSortSizeFunc(a, b);
}

ModelLayout::ModelLayout(float frameWidth, float frameDepth)
    : m_frameWidth(frameWidth), m_frameDepth(frameDepth)
{
}

Rectangle ModelLayout::plate() const
{
    return {-m_frameWidth / 2.0f, -m_frameDepth / 2.0f, m_frameWidth / 2.0f, m_frameDepth / 2.0f};
}

bool ModelLayout::isOnPlate(const Rectangle& footprint) const
{
    const Rectangle p = plate();
    return footprint.minX >= p.minX - kTolerance && footprint.minY >= p.minY - kTolerance &&
           footprint.maxX <= p.maxX + kTolerance && footprint.maxY <= p.maxY + kTolerance;
}

void ModelLayout::makeLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models, LayoutType type,
                             float spacing) const
{
    if (models.empty() || (type != LT_DEFAULT && type != LT_HIGH_CENTER))
        return;
    // Both layouts write only the entries of models with geometry, so the zeros set here are the
    // answer for null and empty ones.
    offsets.assign(models.size(), cwmesh::Vector3::zero);
    if (type == LT_DEFAULT)
        makeDefaultLayout(offsets, models, spacing);
    else
        makeHighCenterLayout(offsets, models, spacing);
}

void ModelLayout::makeDefaultLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models,
                                    float spacing) const
{
    // The placed models fill a block from 0,0 to W,H, rects holds each footprint at its model's
    // index, and free holds the holes inside the block. A model goes into a hole if one fits;
    // otherwise the block grows to the right or upwards.
    const float s = spacing;
    const std::vector<std::size_t> order = sortedWithGeometry(models, ModelSortSizeFunc);
    if (order.empty())
        return;
    std::vector<Rectangle> rects(models.size());
    const cwmesh::Vector3 first = models[order.front()]->allAABB().getSize();
    const cwmesh::Vector3 last = models[order.back()]->allAABB().getSize();
    // The last model in the size order sets the smallest hole worth keeping once the block has
    // grown.
    const Rectangle reference{0.0f, 0.0f, last.x, last.y};
    rects[order.front()] = {0.0f, 0.0f, first.x, first.y};
    float W = first.x;
    float H = first.y;
    std::vector<Rectangle> free;
    for (std::size_t k = 1; k < order.size(); ++k)
    {
        const cwmesh::Vector3 size = models[order[k]]->allAABB().getSize();
        const float w = size.x;
        const float h = size.y;
        // The bare footprint is enough for the test, because the holes are stored with the gap to
        // their neighbours already taken off.
        const int fit = insertRemainingRectangle({0.0f, 0.0f, w, h}, free);
        if (fit >= 0)
        {
            const Rectangle F = free[static_cast<std::size_t>(fit)];
            const Rectangle placed{F.minX, F.minY, F.minX + w, F.minY + h};
            rects[order[k]] = placed;
            // Grown on all four sides: a free rectangle may be bounded by a model on its
            // left or bottom side too, and the gap must hold to every neighbour.
            std::vector<Rectangle> parts;
            splitRemainingRectangle(free, parts, placed.grown(s));
            updateRemainingRectangle(free, parts);
            continue;
        }
        // The width of the block if the model goes to the right, and its height if the model goes
        // on top.
        const float m = W + s + w;
        const float g = H + s + h;
        // Right is taken when it leaves the width no greater than the height, unless that breaks
        // the frame's width while the top still fits; it is also taken when only the right fits.
        // With W 40, H 30, a gap of 5 and a model of 20 by 20, m is 65 and g is 55: a frame of 100
        // by 100 puts it on top, a frame 50 deep puts it to the right.
        const bool right =
            (g >= m && (m <= m_frameWidth || g > m_frameDepth)) || (m <= m_frameWidth && g > m_frameDepth);
        Rectangle added;
        if (right)
        {
            // The strips are worked out from the old W and H, so those change only afterwards.
            // With W 40, H 30 and a gap of 5, a model of 20 by 20 leaves the hole 45..65 by 25..30
            // above itself; one that is 50 deep leaves 0..40 by 35..50 above the old block.
            rects[order[k]] = {W + s, 0.0f, W + s + w, h};
            if (h < H)
                added = {W + s, h + s, m, H};
            else
            {
                added = {0.0f, H + s, W, h};
                H = h;
            }
            W = m;
        }
        else
        {
            // The mirror case: a narrower model leaves a hole on its right in the new row, a wider
            // one leaves a hole to the right of the old block.
            rects[order[k]] = {0.0f, H + s, w, H + s + h};
            if (w < W)
                added = {w + s, H + s, W, g};
            else
            {
                added = {W + s, 0.0f, w, H};
                W = w;
            }
            H = g;
        }
        // A strip can come out empty or inverted when the difference is smaller than the gap: H
        // 30, h 32 and a gap of 5 give a strip from 35 to 32, which must not enter the free list.
        if (added.minX < added.maxX && added.minY < added.maxY)
            updateRemainingRectangle(free, {added});
        // Needs the grown W and H, because pieces that touch the block's edge are judged more
        // leniently than inner ones.
        removeSmallRectangle(free, reference, {0.0f, 0.0f, W, H}, s);
    }
    // Half the block centres it on the origin. A block larger than the frame is shifted by half
    // the frame instead, so it starts at the plate's lower edge and sticks out on one side only.
    const float hx = std::min(W, m_frameWidth) / 2.0f;
    const float hy = std::min(H, m_frameDepth) / 2.0f;
    for (std::size_t i : order)
    {
        const cwmesh::AABB& box = models[i]->allAABB();
        const cwmesh::Vector3 c = box.getCenter();
        // Target centre minus present centre, with z bringing the bottom of the box to 0. In a
        // block 100 wide, a footprint 0..20 gets its centre at 10 - 50 = -40; a model now centred
        // at 5 is moved by -45.
        offsets[i] =
            cwmesh::Vector3(rects[i].centerX() - hx - c.x, rects[i].centerY() - hy - c.y, -box.min.z);
    }
}

void ModelLayout::makeHighCenterLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models,
                                       float spacing) const
{
    const float s = spacing;
    Rectangle B;
    std::vector<Rectangle> placed;
    for (std::size_t i : sortedWithGeometry(models, ModelSortHighFunc))
    {
        const cwmesh::AABB& b = models[i]->allAABB();
        const Rectangle R = footprintOf(b);
        const cwmesh::Vector3 c = b.getCenter();
        cwmesh::Vector2 at(0.0f, 0.0f);
        if (!placed.empty())
        {
            // With widerThan an edge place wins when the place beside would give the wider union.
            at = freeSpot(placed, B, R, s, widerThan);
        }
        offsets[i] = placed.empty() ? cwmesh::Vector3(-c.x, -c.y, -b.min.z)
                                    : cwmesh::Vector3(at.x - c.x, at.y - c.y, -b.min.z);
        // The model itself has not moved, so the footprint it will have is computed here for the
        // following models to avoid, and B grows to enclose it.
        const Rectangle moved{R.minX + offsets[i].x, R.minY + offsets[i].y, R.maxX + offsets[i].x,
                              R.maxY + offsets[i].y};
        placed.push_back(moved);
        B = merged(B, moved);
    }
}

cwmesh::Vector2 ModelLayout::freeSpot(const std::vector<Rectangle>& placed, const Rectangle& B, const Rectangle& R,
                                      float s, bool (*preferEdge)(const Rectangle&, const Rectangle&)) const
{
    std::vector<Rectangle> valid, edge;
    // R counts only by its size; where it lies now has no influence on the candidates.
    getValidRectangle(valid, edge, freeAround(placed, R, B, s), R, B, s);
    // Being large enough is not proof of the gap, since a valid rectangle has room for it on one
    // side only. A footprint 10 wide with a gap of 5 in a rectangle from 20 to 35 would stand at
    // 25..35 and could touch a neighbour at 35.
    valid = clearCandidates(valid, placed, R, B, s);
    if (!valid.empty())
        return getOptimalPosition(valid, R, B, s);
    const cwmesh::Vector3 size(R.width(), R.height(), 0.0f);
    const cwmesh::Vector2 beside = besideCandidate(B, size, s);
    edge = clearCandidates(edge, placed, R, B, s);
    if (edge.empty())
        return beside;
    const cwmesh::Vector2 e = getOptimalPosition(edge, R, B, s);
    // The union with the place beside goes in first, so true means that it is the worse one and
    // the edge place is taken. With widerThan, unions of 100 by 40 beside and 80 by 60 at the edge
    // compare 6000 with 3200, and the edge wins.
    return preferEdge(expendRectangle(B, size / 2.0f, beside), expendRectangle(B, size / 2.0f, e)) ? e : beside;
}

cwmesh::Vector2 ModelLayout::besideCandidate(const Rectangle& B, const cwmesh::Vector3& size, float s) const
{
    // Takes the side that pulls the union back towards the origin, then keeps the step on one axis
    // and centres the other on B. For B from -20 to 20 both ways, a size of 10 by 10, a gap of 5
    // and a square plate, both steps give 30; the tie centres x, so the answer is 0,30.
    cwmesh::Vector2 at;
    at.x = B.centerX() <= 0.0f ? B.maxX + s + size.x / 2.0f : B.minX - s - size.x / 2.0f;
    at.y = B.centerY() <= 0.0f ? B.maxY + s + size.y / 2.0f : B.minY - s - size.y / 2.0f;
    // The side that keeps the union nearer the plate's proportions, compared without division.
    if ((B.width() + size.x) * m_frameDepth >= (B.height() + size.y) * m_frameWidth)
        at.x = B.centerX();
    else
        at.y = B.centerY();
    return at;
}

void ModelLayout::getOptimalPos(cwmesh::Vector3& offset, const ModelPtrs& existing, const ModelPtrs& added,
                                float spacing) const
{
    const float s = spacing;
    // The added models are treated as one box and get one offset, so they keep their places
    // relative to each other.
    const cwmesh::AABB G = editGroupBox(added);
    if (!isValidBox(G))
    {
        offset = cwmesh::Vector3::zero;
        return;
    }
    const Rectangle R = footprintOf(G);
    const cwmesh::Vector3 c = G.getCenter();
    std::vector<Rectangle> placed;
    for (const ModelPtr& model : existing)
        if (model && isValidBox(model->allAABB()))
            placed.push_back(footprintOf(model->allAABB()));
    if (placed.empty())
    {
        offset = cwmesh::Vector3(-c.x, -c.y, -G.min.z);
        return;
    }
    // Starting from a real footprint keeps the bounds to what the models cover, wherever on the
    // plate they stand.
    Rectangle B = placed.front();
    for (const Rectangle& p : placed)
        B = merged(B, p);
    // freeSpot does not look at the plate's limits; sideOnPlate replaces its answer when the group
    // would stick out.
    const cwmesh::Vector2 at = sideOnPlate(freeSpot(placed, B, R, s, lessSquare), B, G, s);
    offset = cwmesh::Vector3(at.x - c.x, at.y - c.y, -G.min.z);
}

cwmesh::Vector2 ModelLayout::sideOnPlate(const cwmesh::Vector2& chosen, const Rectangle& B,
                                         const cwmesh::AABB& group, float s) const
{
    const cwmesh::Vector3 size = group.getSize();
    if (isOnPlate(footprintAt(size, chosen)))
        return chosen;
    // Beside the existing models on each side, slid along that side onto the plate where
    // it can be; each keeps clear of every existing footprint.
    const Rectangle p = plate();
    // std::clamp requires lo <= hi, which fails when the group is larger than the plate; the
    // wanted value is then returned and isOnPlate rejects it later. On a plate 200 wide a group 50
    // wide may have its centre in -75..75, so 90 slides to 75.
    const auto slide = [](float want, float lo, float hi)
    { return lo <= hi ? std::clamp(want, lo, hi) : want; };
    const float y = slide(B.centerY(), p.minY + size.y / 2.0f, p.maxY - size.y / 2.0f);
    const float x = slide(B.centerX(), p.minX + size.x / 2.0f, p.maxX - size.x / 2.0f);
    const cwmesh::Vector2 sides[] = {{B.maxX + s + size.x / 2.0f, y},
                                     {B.minX - s - size.x / 2.0f, y},
                                     {x, B.maxY + s + size.y / 2.0f},
                                     {x, B.minY - s - size.y / 2.0f}};
    // Of the sides that lie on the plate the one with its centre nearest the origin wins. The
    // comparison is strict, so a tie keeps the earlier entry, in the order right, left, above,
    // below.
    const cwmesh::Vector2* best = nullptr;
    for (const cwmesh::Vector2& side : sides)
        if (isOnPlate(footprintAt(size, side)) &&
            (!best || side.x * side.x + side.y * side.y < best->x * best->x + best->y * best->y))
            best = &side;
    if (best)
        return *best;
    // The caller still gets the first choice, which lies partly off the plate; the message is the
    // only sign of it.
    std::printf("getOptimalPos: the models do not fit beside the others on the build plate\n");
    return chosen;
}

// Returns the index of the fitting rectangle with the smallest minY, the first one on a tie, or -1
// when none fits. The gap is not considered here.
int ModelLayout::insertRemainingRectangle(const Rectangle& r, const std::vector<Rectangle>& free)
{
    int chosen = -1;
    for (std::size_t i = 0; i < free.size(); ++i)
    {
        const Rectangle& f = free[i];
        if (f.width() < r.width() - kTolerance || f.height() < r.height() - kTolerance)
            continue;
        if (chosen < 0 || f.minY < free[static_cast<std::size_t>(chosen)].minY)
            chosen = static_cast<int>(i);
    }
    return chosen;
}

void ModelLayout::splitRemainingRectangle(std::vector<Rectangle>& free, std::vector<Rectangle>& out,
                                          const Rectangle& U)
{
    // Rectangles that U misses stay in the free list; each one it hits is replaced by up to four
    // strips appended to out. The strips run the full height or width of F and so share corners:
    // cutting 40..60 both ways out of 0..100 leaves 0..40 and 60..100 at full height, and the same
    // two ranges at full width. Strips no thicker than the tolerance are dropped.
    std::vector<Rectangle> kept;
    for (const Rectangle& F : free)
    {
        if (!F.overlaps(U))
        {
            kept.push_back(F);
            continue;
        }
        if (U.minX - F.minX > kTolerance)
            out.push_back({F.minX, F.minY, U.minX, F.maxY});
        if (U.maxX - F.maxX < -kTolerance)
            out.push_back({U.maxX, F.minY, F.maxX, F.maxY});
        if (U.minY - F.minY > kTolerance)
            out.push_back({F.minX, F.minY, F.maxX, U.minY});
        if (U.maxY - F.maxY < -kTolerance)
            out.push_back({F.minX, U.maxY, F.maxX, F.maxY});
    }
    free.swap(kept);
}

// Adds free pieces while avoiding needless entries: a piece inside an existing one is dropped, one
// that covers an existing one takes its slot, and one that extends it along a shared range is
// merged. The first entry that settles the piece ends the search.
void ModelLayout::updateRemainingRectangle(std::vector<Rectangle>& free, const std::vector<Rectangle>& added)
{
    for (const Rectangle& S : added)
    {
        if (free.empty())
        {
            free.push_back(S);
            continue;
        }
        bool done = false;
        for (Rectangle& P : free)
        {
            if (!P.overlaps(S))
                continue;
            if (contains(P, S))
            {
                done = true;
                break;
            }
            if (contains(S, P))
            {
                P = S;
                done = true;
                break;
            }
            // Two overlapping rectangles with the same range on one axis form an exact rectangle,
            // so widening adds no space that was not free: 0..10 by 0..10 and 0..10 by 5..20
            // become 0..10 by 0..20. Other partial overlaps stay as separate entries.
            bool merged = false;
            if (near(P.minX, S.minX) && near(P.maxX, S.maxX))
                merged = widen(P.minY, P.maxY, S.minY, S.maxY);
            else if (near(P.minY, S.minY) && near(P.maxY, S.maxY))
                merged = widen(P.minX, P.maxX, S.minX, S.maxX);
            if (merged)
            {
                done = true;
                break;
            }
        }
        if (!done)
            free.push_back(S);
    }
}

void ModelLayout::removeSmallRectangle(std::vector<Rectangle>& free, const Rectangle& A, const Rectangle& B,
                                       float s)
{
    // A piece must pass in both directions, either by size or by touching the boundary on that
    // axis. At the edge a footprint can reach out over the boundary, so a piece 8 wide on the left
    // edge stays even where an inner one needs 10 plus a gap of 5.
    const auto keep = [&](const Rectangle& F)
    {
        const bool wide =
            F.width() >= A.width() + s - kTolerance || near(F.minX, B.minX) || near(F.maxX, B.maxX);
        const bool tall =
            F.height() >= A.height() + s - kTolerance || near(F.minY, B.minY) || near(F.maxY, B.maxY);
        return wide && tall;
    };
    free.erase(std::remove_if(free.begin(), free.end(), [&](const Rectangle& F) { return !keep(F); }),
               free.end());
}

void ModelLayout::getValidRectangle(std::vector<Rectangle>& valid, std::vector<Rectangle>& edge,
                                    const std::vector<Rectangle>& free, const Rectangle& R,
                                    const Rectangle& B, float s)
{
    valid.clear();
    edge.clear();
    for (const Rectangle& F : free)
    {
        // Too small pieces are kept as edge candidates only if they touch the boundary; small
        // inner ones end up in neither list.
        if (F.width() >= R.width() + s - kTolerance && F.height() >= R.height() + s - kTolerance)
            valid.push_back(F);
        else if (near(F.minX, B.minX) || near(F.minY, B.minY) || near(F.maxX, B.maxX) || near(F.maxY, B.maxY))
            edge.push_back(F);
    }
}

cwmesh::Vector2 ModelLayout::getOptimalPosition(const std::vector<Rectangle>& candidates, const Rectangle& R,
                                                const Rectangle& B, float s)
{
    cwmesh::Vector2 best(0.0f, 0.0f);
    float bestDistance = 0.0f;
    bool found = false;
    for (const Rectangle& C : candidates)
    {
        // A candidate on the boundary's lower edge is filled from its far side, so that any excess
        // reaches outwards; others are filled from their lower side. With a gap of 5 and a
        // footprint 10 wide, 0..30 on a boundary starting at 0 gives the centre 20, and 40..70
        // gives 50.
        const float x = near(B.minX, C.minX) ? C.maxX - s - R.width() / 2.0f : C.minX + s + R.width() / 2.0f;
        const float y =
            near(B.minY, C.minY) ? C.maxY - s - R.height() / 2.0f : C.minY + s + R.height() / 2.0f;
        // The squared distance of the centre from the origin; the first candidate wins a tie. An
        // empty list gives the origin, so freeSpot checks for that before it calls.
        const float d = x * x + y * y;
        if (!found || d < bestDistance)
        {
            best = cwmesh::Vector2(x, y);
            bestDistance = d;
            found = true;
        }
    }
    return best;
}

// The union of r and the box around centre, without any gap, so that freeSpot can compare the
// shapes two places would lead to.
Rectangle ModelLayout::expendRectangle(const Rectangle& r, const cwmesh::Vector3& halfSize,
                                       const cwmesh::Vector2& centre)
{
    return merged(
        r, {centre.x - halfSize.x, centre.y - halfSize.y, centre.x + halfSize.x, centre.y + halfSize.y});
}

} // namespace graph
