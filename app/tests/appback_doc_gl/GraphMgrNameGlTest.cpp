// The names the document gives its models, by which every message about a model tells it.
#include "DocTestSupport.h"

#include "back/TextMgr.h"

#include "MeshModel.h"
#include "Model.h"
#include "PublicFunc.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace doctest;

namespace {

class GraphMgrName : public DocTest
{
protected:
    graph::ModelPtrs models() const
    {
        graph::ModelPtrs all;
        g->getModelList(all);
        return all;
    }
    // The models' names from the lowest up, those standing alike in the order of the names.
    QStringList namesByPlace() const
    {
        std::vector<std::pair<float, QString>> placed;
        for (const graph::ModelPtr& model : models())
            placed.emplace_back(std::round(model->aabb().min.z * 100.0f), g->modelName(model));
        std::sort(placed.begin(), placed.end());
        QStringList names;
        for (const auto& entry : placed)
            names << entry.second;
        return names;
    }
    // Cuts the picked models level, through the middle of the selection or at a height, the
    // pieces moved apart.
    void cutPicked(std::optional<float> height = std::nullopt)
    {
        graph::ModelPtrs picked;
        g->getPickedModelList(picked);
        ASSERT_FALSE(picked.empty());
        g->addCutPlane(graph::CPT_AXIS_Z);
        if (height)
            g->setCutPlaneDist(*height);
        int code = -1;
        onTaskThread([&] { code = g->cutPickedModel(picked, false, nullptr, nullptr); });
        g->removeCutPlane();
        ASSERT_EQ(code, 0);
        ASSERT_EQ(g->getPickedModelCnt(), 0);
    }
    void relief(const QString& picturePath)
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        graph::AnaglyphParam plate;
        plate.width = plate.depth = 20;
        plate.reliefHeight = 2;
        plate.baseThickness = 1;
        int code = -1;
        onTaskThread([&] { code = g->loadAnaglyphImage(picture, picturePath, plate); });
        ASSERT_EQ(code, 0);
    }
    // Saves the document as a project and opens it again, as after a restart.
    void reopen()
    {
        const QString path = files.path(QStringLiteral("names.vxp"));
        bool saved = false;
        onTaskThread([&] { saved = g->saveProj(path, QImage(), nullptr, nullptr) == 0; });
        ASSERT_TRUE(saved);
        g->newProj();
        int code = -1;
        onTaskThread([&] { code = g->loadProj(path, nullptr, nullptr); });
        ASSERT_EQ(code, 0);
    }
};

// What a cut, a copy, a repair or a picture makes is named after its source: the piece of
// a cut on the side the plane faces (the top one) with "-1", the other with "-2". The names
// are the models' own, so a project keeps them.
TEST_F(GraphMgrName, EveryModelIsNamedAfterItsSourceAlsoInAProjectOpenedAgain)
{
    const struct
    {
        const char* name;
        std::function<void()> make;
        QStringList expected; // from the lowest up
    } cases[] = {
        {"a loaded file", [&] { ASSERT_EQ(load(files.cubeStl(QStringLiteral("box.stl"))), 0); }, {"box"}},
        {"a cut",
         [&] {
             ASSERT_EQ(load(files.cubeStl(QStringLiteral("box.stl"))), 0);
             cutPicked();
         },
         {"box-2", "box-1"}},
        {"a cut of a piece",
         [&] {
             ASSERT_EQ(load(files.cubeStl(QStringLiteral("box.stl"))), 0);
             cutPicked();
             g->pickAll();
             cutPicked(7.5f); // through the top piece alone
         },
         {"box-2", "box-1-2", "box-1-1"}},
        {"a copy",
         [&] {
             ASSERT_EQ(load(files.cubeStl(QStringLiteral("box.stl"))), 0);
             g->duplicatePickedModel();
             ASSERT_EQ(g->getModelCnt(), 2);
         },
         {"box", "box"}},
        {"a repair",
         [&] {
             ASSERT_EQ(load(files.cubeStl(QStringLiteral("open.stl"), 11)), 0);
             graph::ModelPtrs picked;
             g->getPickedModelList(picked);
             int code = -1;
             onTaskThread([&] { code = g->repairModel(picked, nullptr, nullptr); });
             ASSERT_EQ(code, 0);
             ASSERT_FALSE(g->isModelError(picked.at(0)));
         },
         {"open"}},
        {"a relief", [&] { relief(files.path(QStringLiteral("photo.png"))); }, {"photo"}},
        {"a cut of a relief's copy",
         [&] {
             relief(files.path(QStringLiteral("photo.png")));
             g->pickAll();
             g->duplicatePickedModel();
             cutPicked(); // the copy is picked
         },
         {"photo", "photo-2", "photo-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g->newProj();
        c.make();
        EXPECT_EQ(namesByPlace(), c.expected);
        reopen();
        EXPECT_EQ(namesByPlace(), c.expected) << "in the project opened again";
    }
}

// A new document is named after the file its newest model came from: each piece of a cut came
// from the file of the model cut, also when the file of a model gone since was noted before.
TEST_F(GraphMgrName, EachPieceOfACutCameFromTheFileOfTheModelCut)
{
    const QString earlier = files.cubeStl(QStringLiteral("earlier.stl"));
    const QString box = files.cubeStl(QStringLiteral("box.stl"));
    for (const bool modelGoneBefore : {false, true}) {
        SCOPED_TRACE(modelGoneBefore ? "a model gone before" : "the first model");
        g->newProj();
        if (modelGoneBefore) {
            ASSERT_EQ(load(earlier), 0);
            g->newProj();
        }
        ASSERT_EQ(load(box), 0);
        cutPicked();
        ASSERT_EQ(models().size(), 2u);
        for (const graph::ModelPtr& piece : models())
            EXPECT_EQ(g->getSceneName({piece}), box) << g->modelName(piece).toStdString();
    }
}

// A project saved by a version that left pieces without a name still names them: by the
// size the Scale pop-up shows.
TEST_F(GraphMgrName, AModelWithoutANameIsToldByItsSize)
{
    ASSERT_EQ(load(files.cubeStl()), 0);
    graph::PublicFunc::modelToMeshModel(models().at(0))->mesh()->name.clear();
    g->pickAll();
    g->scalePickedModel(2.0f, 1.0f, 0.5f);
    reopen();
    EXPECT_EQ(namesByPlace(), QStringList{TextMgr::ts(TextId{767}).arg("20.00", "10.00", "5.00")});
}

} // namespace
