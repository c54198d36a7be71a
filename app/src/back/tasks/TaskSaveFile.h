#pragma once

#include "back/tasks/TaskBase.h"

#include <QImage>
#include <QString>

// Writes the document: the project under its own name, or, under a chosen name, a project
// or one mesh file of all models, by the name's extension. The user's earlier file stays
// whole until the new one is complete.
class TaskSaveFile : public TaskBase
{
public:
    // The thumbnail is exchanged, not copied: the caller gets back what the task held.
    // An empty name with `saveAs` false saves the project under its current name.
    void setFileName(QImage& thumbnail, const QString& fileName, bool saveAs);

    // Reads the whole document on the task thread, though it changes nothing in it.
    bool usesDocument() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);

private:
    // 0 when written, else why not.
    int saveAs();
    int saveModelAside();

    QString m_fileName;
    QImage m_thumbnail;
    bool m_saveAs = false;
};
