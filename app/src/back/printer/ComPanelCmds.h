#pragma once

#include "back/printer/ComCmd.h"

#include "Com.h"

#include <QColor>

// The commands of the control panel: each one transport operation with the values the
// panel filled in. A float that is ComCmd::invalidFlt leaves its word out of the line;
// every other value, 0 included, is sent.

// A G1 move: relative (jog) or to a coordinate (jog_to, which returns to relative mode).
template <int (com::Com::*Operation)(bool, bool, bool, bool, bool, float, float, float, float,
                                     float, int)>
class ComMoveCmd : public ComCmd
{
public:
    ComMoveCmd(float x, float y, float z, float e, float f) : m_x(x), m_y(y), m_z(z), m_e(e), m_f(f) {}

    ComRet* exec(com::Com* transport) override
    {
        m_ret.code = (transport->*Operation)(given(m_x), given(m_y), given(m_z), given(m_e),
                                             given(m_f), m_x, m_y, m_z, m_e, m_f, ComCmd::defTimeout);
        return &m_ret;
    }

    static bool given(float v) { return v != ComCmd::invalidFlt; }

private:
    ComRet m_ret;
    float m_x, m_y, m_z, m_e, m_f;
};

using ComJog = ComMoveCmd<&com::Com::jog>;
using ComJogTo = ComMoveCmd<&com::Com::jog_to>;

// One operation that takes a single flag.
template <int (com::Com::*Operation)(bool, int)>
class ComFlagCmd : public ComCmd
{
public:
    explicit ComFlagCmd(bool flag) : m_flag(flag) {}

    ComRet* exec(com::Com* transport) override
    {
        m_ret.code = (transport->*Operation)(m_flag, ComCmd::defTimeout);
        return &m_ret;
    }

private:
    ComRet m_ret;
    bool m_flag;
};

// absolute: G90, else G91.
using ComSetCoordMode = ComFlagCmd<&com::Com::set_coordinate_mode>;
// first: extruder T0 (the right one), else T1.
using ComSetExtruder = ComFlagCmd<&com::Com::set_current_extruder>;

// A pair of operations without values: one to switch on, one to switch off.
template <int (com::Com::*On)(int), int (com::Com::*Off)(int)>
class ComSwitchCmd : public ComCmd
{
public:
    explicit ComSwitchCmd(bool on) : m_on(on) {}

    ComRet* exec(com::Com* transport) override
    {
        m_ret.code = (transport->*(m_on ? On : Off))(ComCmd::defTimeout);
        return &m_ret;
    }

private:
    ComRet m_ret;
    bool m_on;
};

using ComTurnFan = ComSwitchCmd<&com::Com::start_fan, &com::Com::stop_fan>;
using ComTurnServo = ComSwitchCmd<&com::Com::open_servo, &com::Com::close_servo>;
using ComEnableMotor = ComSwitchCmd<&com::Com::enable_stepper_motor, &com::Com::disable_stepper_motor>;

class ComHoming : public ComCmd
{
public:
    ComHoming(bool x, bool y, bool z) : m_x(x), m_y(y), m_z(z) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    bool m_x, m_y, m_z;
};

// Declares the given values the current position (G92).
class ComSetCoord : public ComCmd
{
public:
    ComSetCoord(float x, float y, float z, float e) : m_x(x), m_y(y), m_z(z), m_e(e) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    float m_x, m_y, m_z, m_e;
};

class ComSetLedColor : public ComCmd
{
public:
    explicit ComSetLedColor(const QColor& color) : m_color(color) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    QColor m_color;
};

// Heater 0 extruder T0, 1 extruder T1, anything else the platform; the temperature is sent
// in whole degrees, truncated.
class ComSetTemp : public ComCmd
{
public:
    ComSetTemp(float heater, float temp) : m_heater(heater), m_temp(temp) {}
    ComRet* exec(com::Com* transport) override;

private:
    ComRet m_ret;
    float m_heater, m_temp;
};
