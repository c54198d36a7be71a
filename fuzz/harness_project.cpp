// Project files: every stored version through the manager's open, then applying the result.
#include "FuzzTarget.h"

#include "ProjectManagerImpl.h"

CW_FUZZ_TARGET(project)
{
    const std::string path = cwfuzz::writeInput(data, size, "input.vxp");
    graph::ProjectManagerImpl manager;
    graph::ProjectPtr project;
    manager.openProject(project, QString::fromStdString(path), nullptr, nullptr);
    return 0;
}
