#pragma once

#include "GraphTypes.h"

#include <array>
#include <memory>
#include <vector>

// What the scale pop-up knows of the states the picked models went through, so that undo and
// redo bring back what it showed in each: the size its percentages count from, and whether a
// model holds a conversion from inches. A state is the step of the history the models are at
// and the linear part of each model's placement; undo puts placements back bit for bit, so a
// state seen before is found again exactly.
//
// The size counted from is the selection's box when it was picked, turned, mirrored, laid flat
// or reset: scaling keeps it, so a percentage says how the models compare with themselves in
// the same turn. A conversion from inches belongs to each model, whichever are picked with it;
// scaling and turning keep it, a reset of the size drops it.
class ScaleMemory
{
public:
    // How the picked models came to the state they are in.
    enum class Change
    {
        // Picked, or an undo or a redo: the state may be one seen before.
        Refreshed,
        // Scaled or moved: the turn stays.
        Scaled,
        Turned,
        SizeReset,
        ConvertedToMm,
        ConvertedToInches,
    };

    // Takes the picked models' state, in pick order, at the history's step `step`, and their
    // box now.
    void follow(const graph::ModelPtrs& picked, const void* step, const std::array<float, 3>& size,
                Change change);
    // The present size counts as the whole from now on.
    void rebase(const std::array<float, 3>& size);
    // 100 % on each axis.
    const std::array<float, 3>& base() const { return m_frames.back().base; }
    // Whether every picked model holds a conversion from inches to millimetres.
    bool converted() const { return m_converted; }

private:
    using Linear = std::array<float, 9>;
    using Linears = std::vector<Linear>;
    struct Frame
    {
        const void* step;
        Linears state;
        std::array<float, 3> base;
        // The state the base was taken in.
        Linears baseState;
    };
    struct ModelUnits
    {
        std::weak_ptr<graph::Model> model;
        struct Seen
        {
            const void* step;
            Linear linear;
            bool converted;
        };
        // Oldest first; the last is the model's present state.
        std::vector<Seen> seen;
    };

    static Linears linearsOf(const graph::ModelPtrs& models);
    // Whether `now` differs from `then` only by a positive stretch along the plate's axes,
    // the same for every model: what scaling does, where a turn or a mirror does more.
    static bool stretchedOnly(const Linears& now, const Linears& then);
    bool pickedAsBefore(const graph::ModelPtrs& picked) const;
    void followBase(const void* step, const Linears& state, const std::array<float, 3>& size, Change change);
    void followUnits(const graph::ModelPtrs& picked, const void* step, const Linears& state, Change change);
    ModelUnits& unitsOf(const graph::ModelPtr& model);

    std::vector<std::weak_ptr<graph::Model>> m_picked;
    // Oldest first; the last is the present state.
    std::vector<Frame> m_frames = {Frame{nullptr, {}, {0.0f, 0.0f, 0.0f}, {}}};
    std::vector<ModelUnits> m_units;
    bool m_converted = false;
};
