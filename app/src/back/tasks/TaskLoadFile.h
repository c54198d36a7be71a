#pragma once

#include "back/tasks/TaskBase.h"

#include <QStringList>

// Opens files into the document: projects, meshes and contour stacks, print files. Each
// file is tried on its own; a failure is reported and the next file still loads.
class TaskLoadFile : public TaskBase
{
public:
    void setFileList(const QStringList& fileList);

    bool changesScene() const override;
    // Between files, and between the steps of a mesh file's load.
    bool stopsEarly() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);

private:
    // False when it stopped early.
    bool loadOne(const QStringList& projects, const QStringList& models,
                 const QStringList& prints);
    // Shows the preview of the print file `file`, loaded.
    void openPreview(const QString& file);
    // A failure is reported with the reason, when one is given, on a line of its own; a file
    // that was loaded in part (`partial`) is told as that, not as a failure.
    bool check(int result, const QString& reason = QString(), bool partial = false);

    QStringList m_fileList;
    int m_current = 0; // the file being loaded
};
