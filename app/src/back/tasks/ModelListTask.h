#pragma once

#include "back/tasks/TaskBase.h"
#include "back/TextId.h"

#include "GraphTypes.h"

#include <functional>

// A task that runs one document operation on a list of models, with one progress text and
// one error. The list is released after every run: the models are the document's, and
// holding them would keep them alive.
class ModelListTask : public TaskBase
{
public:
    bool changesScene() const override;
    QString description() const override;

    static void updateCall(int percent, void* user);

protected:
    ModelListTask(TextId text, int errorCode, TextId errorText);

    // `work` returns the document's result code; anything but 0 becomes the task's error.
    void runOnModels(const std::function<int()>& work);

    graph::ModelPtrs m_models;

private:
    TextId m_text;
    int m_errorCode;
    TextId m_errorText;
};
