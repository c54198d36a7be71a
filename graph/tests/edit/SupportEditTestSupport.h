#pragma once

#include "CommandManager.h"
#include "EditTestSupport.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportGeneratorImpl.h"

#include <gtest/gtest.h>

#include <functional>

namespace graph::test
{

inline SupportCache* supportCache()
{
    return Singleton<SupportCache>::instance();
}

// Each support of the list and every branch below it, with the root it hangs from.
inline void forEachNode(const SupportPtrs& roots,
                        const std::function<void(const Support&, const Support& root)>& fn)
{
    std::function<void(const Support&, const Support&)> walk = [&](const Support& s, const Support& root)
    {
        fn(s, root);
        for (const auto& child : s.children())
            walk(*child, root);
    };
    for (const auto& root : roots)
        walk(*root, *root);
}

// Every test starts and ends on an empty document in model editing, with empty histories, a
// support-editing cache as new and no failure hook in the generator.
class SupportDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        support::SupportGeneratorImpl::setFailureHook(nullptr);
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearModel();
        commands()->clearAllCommand();
        SupportCache* cache = supportCache();
        cache->clearCachedSupport();
        cache->clearUnattachedSupport();
        cache->setSupportParam(support::SupportParam());
        cache->setSupportParam(support::SupportParam());
    }
};

} // namespace graph::test
