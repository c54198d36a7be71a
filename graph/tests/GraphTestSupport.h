#pragma once

#include "Model.h"
#include "PublicFunc.h"
#include "Support.h"
#include "base/Maths.h"
#include "base/Mesh.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace graph::test
{

// Sets the default locale, in which the texts shown to the user write their numbers, and
// puts the old one back.
class LocaleScope
{
public:
    explicit LocaleScope(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

// A placeable model over a fixed data box; it counts the redraw and resave reports it
// sends so that bursts can be checked.
class BoxModel : public Model
{
public:
    explicit BoxModel(const cwmesh::AABB& data = {{-1, -1, 0}, {1, 1, 2}}) : m_data(data)
    {
        m_aabb = data;
        m_allAABB = data;
    }

    void render(ModelRenderMode, const cwmesh::AABB&, ClipType, float, float) override {}
    bool pointPick(PickInfo&, const cwmesh::Ray&) override { return false; }
    bool pointPickSupport(PickInfo&, const cwmesh::Ray&) override { return false; }
    bool rectanglePick(const cwmesh::Vector2&, const cwmesh::Vector2&, const cwmesh::Matrix4&, const double*,
                       const int*) override
    {
        return false;
    }
    bool rectanglePickSupport(std::vector<PickInfo>&, const cwmesh::Vector2&, const cwmesh::Vector2&,
                              const cwmesh::Matrix4&, const double*, const int*) override
    {
        return false;
    }
    cwmesh::Vector3 modelCenter() const override { return m_data.getCenter(); }
    const cwmesh::AABB& aabb() const override
    {
        if (m_aabbOutdated)
        {
            m_aabb = PublicFunc::transformBox(fullTransformedMatrix(false), m_data);
            m_aabbOutdated = false;
        }
        return m_aabb;
    }
    void needUpdate() override
    {
        ++updates;
        Model::needUpdate();
    }
    void needResave() override
    {
        ++resaves;
        Model::needResave();
    }

    int updates = 0;
    int resaves = 0;

private:
    cwmesh::AABB m_data;
};

// A flat square grid of 2 n^2 upward triangles over [0, n] x [0, n] at height z.
inline std::shared_ptr<cwmesh::Mesh> makeGrid(int n, float z = 0.0f)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh->vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), z);
    const auto at = [n](int x, int y) { return static_cast<std::uint32_t>(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mesh->indices.insert(mesh->indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y),
                                                       at(x + 1, y + 1), at(x, y + 1)});
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

// A mesh whose display list is marked as made, so that models and supports built over it
// need no OpenGL context; it must never be drawn.
inline std::shared_ptr<cwmesh::Mesh> withoutLists(std::shared_ptr<cwmesh::Mesh> mesh)
{
    mesh->displayLists = {0};
    return mesh;
}

// A support with one display part: the unit cube placed by matrix.
inline std::shared_ptr<Support> makeSupport(const cwmesh::Matrix4& matrix = cwmesh::Matrix4::identity)
{
    auto support = std::make_shared<Support>();
    auto cube = std::make_shared<cwmesh::Mesh>();
    cube->vertices = {{0, 0, 0}, {1, 1, 1}};
    cube->displayLists = {0}; // never drawn here: keeps the display-list compiler away
    support->addRenderMesh(cube, matrix);
    return support;
}

// Every bit of a model's placement and of its supports' matrices, children included.
inline std::vector<std::uint32_t> placementBits(const Model& model)
{
    std::vector<std::uint32_t> bits;
    const auto add = [&bits](const float* values, int count) {
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t b;
            std::memcpy(&b, &values[i], sizeof b);
            bits.push_back(b);
        }
    };
    add(&model.transformedMatrix()[0][0], 16);
    add(&model.rotation()[0][0], 9);
    const cwmesh::Vector3 t = model.translation(), s = model.scaleFactor();
    add(&t.x, 3);
    add(&s.x, 3);
    for (const auto& support : model.allSupports())
        add(&support->transform()[0][0], 16);
    return bits;
}

inline std::vector<std::uint32_t> placementBits(const ModelPtrs& models)
{
    std::vector<std::uint32_t> all;
    for (const ModelPtr& m : models)
    {
        const auto bits = placementBits(*m);
        all.insert(all.end(), bits.begin(), bits.end());
    }
    return all;
}

inline void expectNear(const cwmesh::Vector3& actual, const cwmesh::Vector3& expected, float tol = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

inline void expectNear(const cwmesh::Matrix4& actual, const cwmesh::Matrix4& expected, float tol = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], tol) << "row " << r << " column " << c;
}

} // namespace graph::test
