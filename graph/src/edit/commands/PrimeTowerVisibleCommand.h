#pragma once

#include "PrimeTowerCommand.h"

namespace graph
{

// Shows or hides the prime tower; the tower keeps its size, thickness and position.
class PrimeTowerVisibleCommand : public PrimeTowerCommand
{
public:
    PrimeTowerVisibleCommand(std::shared_ptr<PrimeTower> tower, bool visible);
    ~PrimeTowerVisibleCommand() override = default;

    void start() override;
    void cancel() override;

private:
    void show(bool visible);

    bool m_visible;
};

} // namespace graph
