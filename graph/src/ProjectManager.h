#pragma once

#include "GraphTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace graph
{

using ProgressCallback = void (*)(int percent, void* user);

// The document's interface to project files.
class ProjectManager
{
public:
    // A save answers 0 when the file was written, else why not: the system's error number, or
    // kNoCause when there is none to give.
    static constexpr int kNoCause = -1;

    virtual ~ProjectManager() = default;

    virtual int newProject() = 0;
    virtual int openProject(ProjectPtr& project, const QString& path, ProgressCallback progress,
                            void* user) = 0;
    virtual int applyProject(const ProjectPtr& project) = 0;
    virtual int saveProject(const QImage& thumbnail1, const QImage& thumbnail2, ProgressCallback progress,
                            void* user) = 0;
    virtual int saveProject(const QString& path, const QImage& thumbnail1, const QImage& thumbnail2,
                            ProgressCallback progress, void* user) = 0;
    virtual int clearProject() = 0;
    virtual bool isNewProject() = 0;
    // Never true while the print preview is shown.
    virtual bool isDirty() = 0;
    // Whether the document holds edits not yet saved, whatever the scene shows.
    virtual bool hasUnsavedChanges() = 0;
    virtual QString getProjectName() = 0;
    virtual QStringList getSupprotedProjectExt() = 0;
};

} // namespace graph
