#pragma once

// Scenes, contact points and forest walks for the tree planner's tests and benchmark.

#include "ModelInfo.h"
#include "ModelSliceData.h"
#include "PathNode.h"
#include "Polygon.h"
#include "Simple3DObject.h"
#include "SupportParam.h"
#include "SupportPath.h"

#include <clipper.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace treeplan
{

// A closed box mesh from (x0, y0, z0) to (x1, y1, z1) in millimetres.
inline std::shared_ptr<cwmesh::Mesh> box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(1.0f);
    for (cwmesh::Vector3& v : mesh->vertices)
        v = cwmesh::Vector3(x0 + (v.x + 0.5f) * (x1 - x0), y0 + (v.y + 0.5f) * (y1 - y0), z0 + v.z * (z1 - z0));
    mesh->updateBoundingBox();
    return mesh;
}

inline support::ModelInfo sceneOf(const std::vector<std::shared_ptr<cwmesh::Mesh>>& meshes)
{
    support::ModelInfo info;
    for (const auto& mesh : meshes)
    {
        support::MeshInfo m;
        m.mesh = mesh;
        m.aabb = mesh->aabb;
        info.models.push_back(m);
    }
    return info;
}

// A post carrying a bar 30 mm long: two arms of 13 mm hang over the plate at 20 mm.
inline support::ModelInfo tShape()
{
    return sceneOf({box(18, 8, 0, 22, 12, 20), box(5, 8, 20, 35, 12, 24)});
}

// Two legs and a lintel over a 20 mm gap at 15 mm.
inline support::ModelInfo arch()
{
    return sceneOf({box(0, 0, 0, 5, 10, 15), box(25, 0, 0, 30, 10, 15), box(0, 0, 15, 30, 10, 20)});
}

// A ball of 10 mm radius resting on the plate.
inline support::ModelInfo sphere()
{
    auto mesh = cwmesh::Simple3DObject::makeSphere(10.0f, 48, 24);
    for (cwmesh::Vector3& v : mesh->vertices)
        v += cwmesh::Vector3(20.0f, 20.0f, 10.0f);
    mesh->updateBoundingBox();
    return sceneOf({mesh});
}

// A 40 x 40 mm slab at 15 mm on one leg off its centre, the leg on a low pedestal that
// branches under that corner of the slab stand on.
inline support::ModelInfo slabOnLeg()
{
    return sceneOf({box(4, 4, 0, 20, 20, 2), box(8, 8, 2, 14, 14, 15), box(0, 0, 15, 40, 40, 18)});
}

inline ClipperLib::Paths layerOutline(const support::ModelSliceData& cache, int layer)
{
    ClipperLib::Paths all;
    for (const support::ModelData& model : cache.sliceData().layers[layer].models)
        all.insert(all.end(), model.polygons.begin(), model.polygons.end());
    ClipperLib::Paths out;
    support::Polygon::union_(all, out);
    return out;
}

// Contact points under every part of a layer that the layer below does not carry within
// the overhang angle: along the outline and on a grid inside, stationSpace apart, each a
// single-point path facing straight down, as the support layout hands them over.
inline std::vector<support::SupportPath> contactsOf(const support::ModelSliceData& cache,
                                                    const support::SupportParam& param)
{
    const double spacing = param.stationSpace * 1000.0;
    const int reach =
        static_cast<int>(std::tan(param.overhangAngle * 0.017453292) * param.layerHeight * 1000.0);
    std::vector<support::SupportPath> out;
    const auto add = [&](const ClipperLib::IntPoint& p, int layer) {
        support::SupportPath path;
        path.points.push_back({p.X, p.Y, layer});
        path.normal[2] = -1.0f;
        int model = 0;
        cache.isPointInPolygon(p, layer, false, model);
        path.modelIndex = model;
        out.push_back(path);
    };
    const int layers = static_cast<int>(cache.sliceData().layers.size());
    for (int e = 1; e < layers; ++e)
    {
        ClipperLib::Paths carried, overhang, inner;
        support::Polygon::offset(layerOutline(cache, e - 1), reach, carried);
        support::Polygon::difference(layerOutline(cache, e), carried, overhang);
        support::Polygon::offset(overhang, -100, inner);
        for (const ClipperLib::Path& ring : inner)
        {
            if (!ClipperLib::Orientation(ring))
                continue;
            double carry = 0.0;
            for (std::size_t i = 0; i < ring.size(); ++i)
            {
                const ClipperLib::IntPoint& a = ring[i];
                const ClipperLib::IntPoint& b = ring[(i + 1) % ring.size()];
                const double len = std::hypot(double(b.X - a.X), double(b.Y - a.Y));
                for (double t = carry; t < len; t += spacing)
                    add({a.X + static_cast<ClipperLib::cInt>((b.X - a.X) * t / len),
                         a.Y + static_cast<ClipperLib::cInt>((b.Y - a.Y) * t / len)},
                        e);
                carry = std::fmod(carry - len, spacing);
                if (carry < 0)
                    carry += spacing;
            }
        }
        const support::AABB2i bounds = support::Polygon::aabb(inner);
        if (bounds.isEmpty())
            continue;
        const auto grid = static_cast<ClipperLib::cInt>(spacing);
        for (ClipperLib::cInt x = (bounds.minX / grid + 1) * grid; x < bounds.maxX; x += grid)
            for (ClipperLib::cInt y = (bounds.minY / grid + 1) * grid; y < bounds.maxY; y += grid)
                if (support::Polygon::isPointInPolygons(inner, {x, y}))
                    add({x, y}, e);
    }
    return out;
}

// Every node of a forest once, roots first, each tree top-down.
inline void forEachNode(const std::vector<std::shared_ptr<support::PathNode>>& roots,
                        const std::function<void(const support::PathNode&, const support::PathNode& root)>& visit)
{
    for (const auto& root : roots)
    {
        std::vector<const support::PathNode*> pending{root.get()};
        while (!pending.empty())
        {
            const support::PathNode* node = pending.back();
            pending.pop_back();
            if (!node)
                continue;
            visit(*node, *root);
            pending.push_back(node->rightChild.get());
            pending.push_back(node->leftChild.get());
        }
    }
}

} // namespace treeplan
