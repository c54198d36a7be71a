#include "back/printer/ComSetName.h"

#include "Com.h"

#include <string>

ComRet* ComSetName::exec(com::Com* transport)
{
    // The printer's line ends at a NUL, so the name does too.
    const QByteArray utf8 = m_name.toUtf8();
    const std::string name(utf8.constData());
    m_ret.code = transport->set_machine_name(name, ComCmd::defTimeout);
    return &m_ret;
}
