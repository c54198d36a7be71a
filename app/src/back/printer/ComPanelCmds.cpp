/*
 * Turns the values held by each panel command into one transport call with the default timeout,
 * and returns the command's own result record carrying the code.
 */
#include "back/printer/ComPanelCmds.h"

ComRet* ComHoming::exec(com::Com* transport)
{
    m_ret.code = transport->homing(m_x, m_y, m_z, ComCmd::defTimeout);
    return &m_ret;
}

ComRet* ComSetCoord::exec(com::Com* transport)
{
    // Shares the move commands' test, so a left-out value is judged alike in both.
    const auto given = ComJog::given;
    m_ret.code = transport->set_coordinate(given(m_x), given(m_y), given(m_z), given(m_e), m_x, m_y,
                                           m_z, m_e, ComCmd::defTimeout);
    return &m_ret;
}

ComRet* ComSetLedColor::exec(com::Com* transport)
{
    m_ret.code = transport->set_led_color(static_cast<unsigned char>(m_color.red()),
                                          static_cast<unsigned char>(m_color.green()),
                                          static_cast<unsigned char>(m_color.blue()), 0,
                                          ComCmd::defTimeout);
    return &m_ret;
}

ComRet* ComSetTemp::exec(com::Com* transport)
{
    const int t = static_cast<int>(m_temp);
    // Exact comparison works because 0 and 1 have exact float forms; a heater of 0.5 would go to
    // the platform.
    if (m_heater == 0.0f)
        m_ret.code = transport->set_extruder_temp(true, t, ComCmd::defTimeout);
    else if (m_heater == 1.0f)
        m_ret.code = transport->set_extruder_temp(false, t, ComCmd::defTimeout);
    else
        m_ret.code = transport->set_platform_temp(t, ComCmd::defTimeout);
    return &m_ret;
}
