#pragma once

#include "back/tasks/ModelListTask.h"

// Cuts the given models by the current cut plane; the pieces replace them on the GUI
// thread as one undoable step.
class TaskCut : public ModelListTask
{
public:
    TaskCut();

    void setArgs(const graph::ModelPtrs& models, bool keepPosition);
    void run() override;

private:
    bool m_keepPosition = false;
};
