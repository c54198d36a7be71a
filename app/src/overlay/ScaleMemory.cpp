/*
 * Keeps the size a selection's percentages count from, and for each model whether it holds a
 * conversion, both filed under history step and linear placement. A call to follow() reads the
 * placements once, drops the frames if the selection is another, then settles the base and after
 * it the units. Both kinds of list hold the present state last, where base() and the next call
 * read it, so a state seen again is moved to the end.
 */
#include "overlay/ScaleMemory.h"

#include "Model.h"

#include <algorithm>
#include <cmath>

namespace {

// Drags record a state at every step of the mouse: the oldest are forgotten past this many,
// and an undo that far back counts as a state not seen.
constexpr std::size_t kRemembered = 1024;

// `key` is a predicate matching the state of `entry`: older entries it matches go before the new
// one is appended, so a state is held once and the last entry is the present one.
template <class List, class Key>
void remember(List& list, const Key& key, typename List::value_type entry)
{
    list.erase(std::remove_if(list.begin(), list.end(), key), list.end());
    list.push_back(std::move(entry));
    if (list.size() > kRemembered)
        list.erase(list.begin());
}

} // namespace

void ScaleMemory::follow(const graph::ModelPtrs& picked, const void* step, const std::array<float, 3>& size,
                         Change change)
{
    const Linears state = linearsOf(picked);
    if (!pickedAsBefore(picked)) {
        m_picked.assign(picked.begin(), picked.end());
        m_frames.clear();
        // Another selection has no base to keep, so its box becomes the whole whatever `change`
        // says; the units below still get the real change.
        followBase(step, state, size, Change::Turned);
    } else {
        followBase(step, state, size, change);
    }
    followUnits(picked, step, state, change);
}

void ScaleMemory::rebase(const std::array<float, 3>& size)
{
    // There is a frame to take: the list starts with one, and follow() refills it right after
    // clearing.
    Frame& now = m_frames.back();
    now.base = size;
    now.baseState = now.state;
}

ScaleMemory::Linears ScaleMemory::linearsOf(const graph::ModelPtrs& models)
{
    Linears out;
    for (const graph::ModelPtr& model : models) {
        const cwmesh::Matrix4& m = model->transformedMatrix();
        // Only the 3x3 part counts, so a plain move leaves the state equal.
        out.push_back({m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]});
    }
    return out;
}

bool ScaleMemory::stretchedOnly(const Linears& now, const Linears& then)
{
    if (now.size() != then.size() || now.empty())
        return false;
    // The float steps of many edits stay far inside these; a turn of a hundredth of a degree
    // does not.
    constexpr double kParallel = 1e-9;
    constexpr double kSameStretch = 1e-4;
    // Scaling along a plate axis multiplies one row. From (1,0,0) to (2,0,0), ab is 2, aa 4 and bb
    // 1: no deviation, stretch 2. A mirrored row gives a negative ab and fails.
    for (int row = 0; row < 3; ++row) {
        double stretch = 0.0;
        for (std::size_t k = 0; k < now.size(); ++k) {
            double ab = 0.0, aa = 0.0, bb = 0.0;
            for (int col = 0; col < 3; ++col) {
                const double a = now[k][3 * row + col];
                const double b = then[k][3 * row + col];
                ab += a * b;
                aa += a * a;
                bb += b * b;
            }
            // The subtraction leaves the squared sine of the angle between the rows: a hundredth
            // of a degree gives about 3e-8, well over the limit. The negated test also refuses
            // NaN.
            if (!(aa > 0.0 && bb > 0.0 && ab > 0.0) || 1.0 - ab * ab / (aa * bb) > kParallel)
                return false;
            const double f = ab / bb;
            if (k == 0)
                stretch = f;
            else if (std::abs(f - stretch) > kSameStretch * stretch)
                return false;
        }
    }
    return true;
}

bool ScaleMemory::pickedAsBefore(const graph::ModelPtrs& picked) const
{
    // Lengths and order count too: the same models picked in another order are another selection.
    // A model gone since locks to null and matches no live one.
    return std::equal(picked.begin(), picked.end(), m_picked.begin(), m_picked.end(),
                      [](const graph::ModelPtr& now, const std::weak_ptr<graph::Model>& then) {
                          return now == then.lock();
                      });
}

void ScaleMemory::followBase(const void* step, const Linears& state, const std::array<float, 3>& size,
                             Change change)
{
    const auto same = [step, &state](const Frame& f) { return f.step == step && f.state == state; };
    if (change == Change::Refreshed) {
        const auto seen = std::find_if(m_frames.rbegin(), m_frames.rend(), same);
        if (seen != m_frames.rend()) {
            // A copy, because remember() erases the found frame before appending it again.
            const Frame found = *seen;
            remember(m_frames, same, found);
            return;
        }
    }
    Frame now{step, state, {0.0f, 0.0f, 0.0f}, state};
    // Even a change told as scaled starts a new base if the placement did more than stretch since
    // the base was taken. Otherwise the base stays: a box of 20 scaled to 30 still counts from 20.
    const bool newFrame = m_frames.empty() || change == Change::Turned || change == Change::SizeReset ||
                          !stretchedOnly(state, m_frames.back().baseState);
    if (newFrame) {
        now.base = size;
    } else {
        now.base = m_frames.back().base;
        now.baseState = m_frames.back().baseState;
    }
    remember(m_frames, same, now);
}

void ScaleMemory::followUnits(const graph::ModelPtrs& picked, const void* step, const Linears& state,
                              Change change)
{
    m_units.erase(std::remove_if(m_units.begin(), m_units.end(),
                                 [](const ModelUnits& u) { return u.model.expired(); }),
                  m_units.end());
    // Starts true for a selection that is not empty; one unconverted model then clears it.
    m_converted = !picked.empty();
    for (std::size_t k = 0; k < picked.size(); ++k) {
        // Good for this pass only: unitsOf() may append to m_units and so move its entries.
        auto& seen = unitsOf(picked[k]).seen;
        const Linear& linear = state[k];
        using Seen = ModelUnits::Seen;
        const auto same = [step, &linear](const Seen& s) { return s.step == step && s.linear == linear; };
        bool converted = !seen.empty() && seen.back().converted;
        // A conversion that left the placement as it was does not change the flag.
        const bool changed = seen.empty() || seen.back().linear != linear;
        if (change == Change::Refreshed) {
            // Where the model was not picked at this step, the same placement at another tells.
            auto found = std::find_if(seen.rbegin(), seen.rend(), same);
            if (found == seen.rend())
                found = std::find_if(seen.rbegin(), seen.rend(), [&linear](const Seen& s) { return s.linear == linear; });
            if (found != seen.rend())
                converted = found->converted;
        } else if (change == Change::SizeReset) {
            converted = false;
        } else if (changed && (change == Change::ConvertedToMm || change == Change::ConvertedToInches)) {
            converted = change == Change::ConvertedToMm;
        }
        remember(seen, same, {step, linear, converted});
        m_converted = m_converted && converted;
    }
}

ScaleMemory::ModelUnits& ScaleMemory::unitsOf(const graph::ModelPtr& model)
{
    const auto found = std::find_if(m_units.begin(), m_units.end(),
                                    [&model](const ModelUnits& u) { return u.model.lock() == model; });
    if (found != m_units.end())
        return *found;
    m_units.push_back({model, {}});
    return m_units.back();
}
