#include "ViewFixture.h"

#include "ModelManipulation.h"

#include <cmath>

namespace
{

// The point of the rotation gizmo's Y ring, which faces the home view, at `degrees` around
// its middle from the right.
cwmesh::Vector3 onYRing(float degrees)
{
    const graph::RotateCircle& rings = graph::Singleton<graph::Scene>::instance()->m_manipulation->rotateCircle();
    const float a = degrees * 3.14159265f / 180.0f;
    return rings.getPosition() + cwmesh::Vector3(std::cos(a), 0.0f, std::sin(a)) * rings.getRadius();
}

} // namespace

// While a drag runs, what lies under the pointer is not looked for; once it ends, the view
// shows what the pointer resting there shows: the rings placed around the turned models, the
// ring under the pointer highlighted, none else.
TEST_F(ViewTest, AfterADragTheViewShowsWhatThePointerRestingWhereItEndedShows)
{
    struct Row
    {
        const char* name;
        std::function<void()> enter;
        std::function<std::pair<QPoint, QPoint>()> path;
    };
    const std::vector<Row> rows = {
        {"a turn by the Y ring", [&] { ui->setModelEditMode(1, nullptr); },
         [&] { return std::make_pair(shownAt(onYRing(20)), shownAt(onYRing(60))); }},
        {"a move of the cube", [&] { ui->setModelEditMode(0, nullptr); },
         [&] { return std::make_pair(onCube(), onCube() + QPoint(40, 10)); }},
    };
    g->clearUndoStack();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.enter();
        const auto [from, to] = row.path();
        move(from);
        const QImage before = frame();
        drag(from, to);
        const QImage released = frame();
        EXPECT_GT(difference(released, before), 500) << "the drag changed the document";
        move(to);
        EXPECT_EQ(difference(released, frame()), 0);
        ASSERT_TRUE(g->canUndoEdit());
        g->undoEdit();
    }
}

// What follows the pointer over the view goes when the pointer leaves it: the view then shows
// what it showed before the pointer came.
TEST_F(ViewTest, WhatFollowsThePointerGoesWhenThePointerLeavesTheView)
{
    struct Row
    {
        const char* name;
        std::function<void()> enter;
        std::function<QPoint()> spot;
    };
    const std::vector<Row> rows = {
        {"the prime tower's ghost", [&] { ui->setUiMode(4, nullptr); },
         [&] { return shownAt(cwmesh::Vector3(-70.0f, -50.0f, 0.0f)); }},
        {"the highlight of the model under it",
         [&] {
             ui->setUiMode(0, nullptr);
             click(nowhere());
         },
         [&] { return onCube(); }},
        {"the highlight of the ring under it",
         [&] {
             ui->setModelEditMode(1, nullptr);
             click(onCube());
         },
         [&] { return shownAt(onYRing(20)); }},
        // Last: it replaces the cube.
        {"the line support a click would add, with its height", [&] { editLedgeSupports(1); },
         [&] { return ledgeUnderside(30); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.enter();
        const QImage before = frame();
        move(row.spot());
        EXPECT_GT(difference(frame(), before), 0) << "it follows the pointer";
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewport(), &leave);
        EXPECT_EQ(difference(frame(), before), 0);
    }
}
