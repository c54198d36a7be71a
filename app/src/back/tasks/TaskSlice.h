#pragma once

#include "back/tasks/TaskBase.h"

#include "front/SliceProfile.h"

#include "GraphTypes.h"

#include <QImage>
#include <QString>

// Slices the models into a printer file. The run reads the models on the task thread, so
// the document must hold still meanwhile.
class TaskSlice : public TaskBase
{
public:
    // The thumbnails are exchanged, not copied: the caller gets back what the task held.
    // A null thumbnail is left out of the next run.
    void setArgs(graph::ModelPtrs models, const engine::SliceProfile& profile,
                 const QString& outPath, QImage* thumb1, QImage* thumb2);

    // Any thread: only raises the running slice's stop request.
    void abort() override;
    bool canAbort() const override;
    bool usesDocument() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);
    // A refusal of the engine's (its reason key, one of config/Refusal.h) told in the program's own
    // words with the models' names, saying what to change in the dialog in use; empty for a
    // reason the program has no words for.
    static QString refusalText(const QString& reason, const QString& models, bool expert);

private:
    graph::ModelPtrs m_models;
    engine::SliceProfile m_profile;
    QString m_outPath;
    bool m_useThumb1 = false;
    bool m_useThumb2 = false;
    QImage m_thumb1;
    QImage m_thumb2;
    bool m_expert = false; // sliced from the expert dialog: its refusals name its settings
};
