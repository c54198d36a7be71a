#pragma once

#include "GcodeModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace graph::test
{

// How far down and up the drawn boxes of one kind of path of a preview layer reach.
struct KindReach
{
    bool drawn = false;
    float bottom = 0.0f;
    float top = 0.0f;
};

// Of each preview layer: the model's reach, then the supports'.
inline std::vector<std::array<KindReach, 2>> reachOf(const GcodeModel& model)
{
    std::vector<std::array<KindReach, 2>> out(model.layerCount());
    for (std::size_t i = 0; i < model.layerCount(); ++i)
    {
        const std::vector<GcodeLayer::PathSet>* kinds[2] = {&model.layer(i).modelPaths(),
                                                            &model.layer(i).supportPaths()};
        for (int k = 0; k < 2; ++k)
            for (const GcodeLayer::PathSet& set : *kinds[k])
                for (const GcodePath& p : set.paths)
                {
                    if (p.isHidden())
                        continue;
                    KindReach& r = out[i][k];
                    r.bottom = r.drawn ? std::min(r.bottom, p.aabb().min.z) : p.aabb().min.z;
                    r.top = r.drawn ? std::max(r.top, p.aabb().max.z) : p.aabb().max.z;
                    r.drawn = true;
                }
    }
    return out;
}

// Each kind laid as printed: from the plate up, every layer of it on the one before with
// neither gap nor overlap, none thicker than `thickest` nor without height.
inline void expectStacked(const GcodeModel& model, float thickest)
{
    const auto reach = reachOf(model);
    for (int k = 0; k < 2; ++k)
    {
        float below = 0.0f;
        for (std::size_t i = 0; i < reach.size(); ++i)
        {
            const KindReach& r = reach[i][k];
            if (!r.drawn)
                continue;
            EXPECT_NEAR(r.bottom, below, 2e-3f) << (k == 0 ? "model" : "supports") << " at layer " << i;
            EXPECT_GT(r.top - r.bottom, 0.01f) << i;
            EXPECT_LE(r.top - r.bottom, thickest + 2e-3f) << i;
            below = r.top;
        }
    }
}

} // namespace graph::test
