#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include <memory>
#include <vector>

namespace graph
{

// Exchanges models for the ones made from them, as the cut does.
class ReplaceModelCommand : public Command
{
public:
    ReplaceModelCommand(const std::vector<std::shared_ptr<MeshModel>>& newModels,
                        const std::vector<std::shared_ptr<MeshModel>>& oldModels);
    void start() override;
    void cancel() override;

private:
    static void exchange(const std::vector<std::shared_ptr<MeshModel>>& out,
                         const std::vector<std::shared_ptr<MeshModel>>& in);

    std::vector<std::shared_ptr<MeshModel>> m_newModels;
    std::vector<std::shared_ptr<MeshModel>> m_oldModels;
};

} // namespace graph
