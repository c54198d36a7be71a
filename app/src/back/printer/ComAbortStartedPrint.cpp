#include "back/printer/ComAbortStartedPrint.h"

#include "utils/WaitEvent.h"

ComAbortStartedPrint::ComAbortStartedPrint() : m_done(std::make_shared<WaitEvent>(false)) {}

// The connection deletes every command it has run or dropped, so the end of the command is
// the one point that tells its sender in every case.
ComAbortStartedPrint::~ComAbortStartedPrint()
{
    m_done->set(true);
}
