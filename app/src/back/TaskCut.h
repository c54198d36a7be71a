#pragma once

#include "back/TaskBase.h"

#include "GraphTypes.h"

// Cuts the given models by the current cut plane; the pieces replace them on the GUI
// thread as one undoable step.
class TaskCut : public TaskBase
{
public:
    void setArgs(const graph::ModelPtrs& models, bool keepPosition);

    bool changesScene() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);

private:
    graph::ModelPtrs m_models;
    bool m_keepPosition = false;
};
