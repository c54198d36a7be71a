#include "PrimeTowerCommand.h"

#include "PrimeTower.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace graph
{

PrimeTowerCommand::PrimeTowerCommand(std::shared_ptr<PrimeTower> tower) : m_tower(std::move(tower))
{
    // Kept in release builds: a step without its tower would silently do nothing.
    if (m_tower)
        return;
    std::fprintf(stderr, "src/EditCommand: Assertion `m_primeTower' failed.\n");
    std::abort();
}

void PrimeTowerCommand::swapValue(float& kept, float (PrimeTower::*get)() const, void (PrimeTower::*set)(float))
{
    const float previous = (m_tower.get()->*get)();
    (m_tower.get()->*set)(kept);
    kept = previous;
}

} // namespace graph
