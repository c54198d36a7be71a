/*
 * Turns a list of models into a print order, working from their bounding boxes alone. sort copies
 * the list into m_models, has calcSpace compare the pairs, sets aside the model findHighest
 * returns, then empties the rest through findNext. calcSpace, findHighest and findNext read
 * m_models, so outside sort they see what it left there: nothing after a success, the full list
 * after a refusal.
 */
#include "ModelSliceSort.h"

#include "BaseFrame.h"
#include "Model.h"
#include "Scene.h"
#include "Singleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace graph
{

namespace
{

cwmesh::Vector2 planCentre(const ModelPtr& model)
{
    const cwmesh::Vector3 c = model->allAABB().getCenter();
    return {c.x, c.y};
}

} // namespace

ModelSliceSort::ModelSliceSort(float spacingX, float spacingY, float heightLimit)
    : m_spacingX(spacingX), m_spacingY(spacingY), m_heightLimit(heightLimit)
{
}

int ModelSliceSort::sort(ModelPtrs& models, float& space)
{
    m_models = models;
    if (!calcSpace(space))
        return TooClose;
    int tall = 0;
    const ModelPtr highest = findHighest(tall);
    if (tall > 1)
        return TooManyTall;
    if (highest)
        m_models.erase(std::find(m_models.begin(), m_models.end(), highest));

    // Cleared only after both checks have passed, so a refused list keeps the caller's order.
    models.clear();
    const BaseFrame* frame = Singleton<Scene>::instance()->m_baseFrame;
    cwmesh::Vector2 point = frame ? cwmesh::Vector2{frame->width(), frame->depth()} : cwmesh::Vector2{};
    while (!m_models.empty())
    {
        const ModelPtr next = findNext(point);
        models.push_back(next);
        m_models.erase(std::find(m_models.begin(), m_models.end(), next));
        point = planCentre(next);
    }
    if (highest)
        models.push_back(highest);
    return Ordered;
}

bool ModelSliceSort::calcSpace(float& space) const
{
    // Stays FLT_MAX with fewer than two models, as there is no pair to measure; after a false
    // return it covers only the pairs compared so far.
    space = FLT_MAX;
    for (std::size_t i = 0; i < m_models.size(); ++i)
    {
        const cwmesh::AABB& a = m_models[i]->allAABB();
        for (std::size_t j = i + 1; j < m_models.size(); ++j)
        {
            const cwmesh::AABB& b = m_models[j]->allAABB();
            if (a.intersect(b) || !horizontalEnough(a, b))
                return false;
            space = std::min(space, a.space(b));
        }
    }
    return true;
}

ModelPtr ModelSliceSort::findHighest(int& count) const
{
    count = 0;
    ModelPtr highest;
    // Starting at the limit leaves the result null when no model rises above it. With a limit of
    // 100 and tops of 80, 120 and 110, count is 2 and the 120 model is returned.
    float top = m_heightLimit;
    for (const ModelPtr& model : m_models)
    {
        const float z = model->allAABB().max.z;
        if (z > m_heightLimit)
            ++count;
        if (z > top)
        {
            top = z;
            highest = model;
        }
    }
    return highest;
}

ModelPtr ModelSliceSort::findNext(cwmesh::Vector2 point) const
{
    ModelPtr best;
    float bestDistance = FLT_MAX;
    for (const ModelPtr& model : m_models)
    {
        const cwmesh::Vector2 c = planCentre(model);
        const float d = std::hypot(c.x - point.x, c.y - point.y);
        if (d < bestDistance)
        {
            // On a near tie, within 0.001, the centre with the larger y wins.
            best = model;
            bestDistance = d;
        }
        else if (best && std::fabs(d - bestDistance) <= 0.001f && c.y > planCentre(best).y)
        {
            best = model;
        }
    }
    return best;
}

bool ModelSliceSort::horizontalEnough(const cwmesh::AABB& a, const cwmesh::AABB& b) const
{
    // A gap counts only where the boxes are apart along that axis at all.
    const auto apartBy = [](float lowA, float highA, float lowB, float highB, float spacing) {
        if (lowA > highB)
            return lowA - highB > spacing;
        if (lowB > highA)
            return lowB - highA > spacing;
        return false;
    };
    // One axis with enough clearance will do. With a spacing of 30, x ranges 0 to 20 and 55 to 70
    // pass with a gap of 35; a gap of exactly 30 does not.
    return apartBy(a.min.x, a.max.x, b.min.x, b.max.x, m_spacingX) ||
           apartBy(a.min.y, a.max.y, b.min.y, b.max.y, m_spacingY);
}

} // namespace graph
