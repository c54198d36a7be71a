#pragma once

#include "back/printer/ComCmd.h"

// Stores the distance between the two nozzles on the printer's board; an axis equal to
// ComCmd::invalidFlt is left out of the command.
class ComSetExtruderDist : public ComCmd
{
public:
    ComSetExtruderDist(float x, float y) : m_x(x), m_y(y) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    float m_x;
    float m_y;
};
