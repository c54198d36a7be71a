/*
 * Checks the exact text that each printer operation puts on the wire. A table pairs calls on the
 * abstract link with the command lines expected for them, and a checker runs the rows in order
 * against a simulated printer, comparing what it received after each one. Because the rows use
 * only the common interface, the same table serves any transport. The link must already be
 * connected to the printer that is passed in.
 */
#pragma once

#include "Com.h"
#include "Printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace comtest
{
// An operation and the command lines the printer must receive for it.
struct WireCase
{
    std::function<int(com::Com&)> op;
    std::vector<std::string> lines;
};

// The printer's record is emptied before the first row, so lines from connecting do not count, and
// again after each row. The whole list is compared, so an extra, missing or reordered line fails.
// A failing row is reported by its index and the rest still run.
inline void check_wire(com::Com& com, comsim::Printer& printer, const std::vector<WireCase>& cases)
{
    printer.clear_received();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(cases[i].op(com), 0) << "row " << i;
        EXPECT_EQ(printer.received(), cases[i].lines) << "row " << i;
        printer.clear_received();
    }
}

inline std::vector<WireCase> wire_table()
{
    using com::Com;
    // The lambdas use this without capturing it, which the language allows only because it is a
    // const int with a constant initialiser.
    const int T = 2000;
    // Flags pick the axes that are written, and values under a false flag are left out: jogging
    // only Z by -0.1 gives "Z-0.100", with three decimals. With no axis chosen, homing sends a
    // bare ~G28. An absolute move is wrapped in ~G90 and ~G91, so the printer is back in relative
    // mode afterwards. For the extruder, true means T0 and false T1.
    return {
        {[](Com& c) { return c.homing(false, false, false, T); }, {"~G28\r\n"}},
        {[](Com& c) { return c.homing(true, false, true, T); }, {"~G28 X Z\r\n"}},
        {[](Com& c) { return c.homing(true, true, true, T); }, {"~G28 X Y Z\r\n"}},
        {[](Com& c) { return c.jog(false, false, true, false, false, 0, 0, -0.1f, 0, 0, T); },
         {"~G1 Z-0.100\r\n"}},
        {[](Com& c) { return c.jog(true, true, true, true, true, 1, 2.5f, 3, -4, 1200, T); },
         {"~G1 X1.000 Y2.500 Z3.000 E-4.000 F1200.000\r\n"}},
        {[](Com& c) { return c.jog_to(true, false, false, false, true, 10, 0, 0, 0, 3000, T); },
         {"~G90\r\n", "~G1 X10.000 F3000.000\r\n", "~G91\r\n"}},
        {[](Com& c) { return c.set_coordinate_mode(true, T); }, {"~G90\r\n"}},
        {[](Com& c) { return c.set_coordinate_mode(false, T); }, {"~G91\r\n"}},
        {[](Com& c) { return c.set_coordinate(true, false, true, true, 1, 0, 2, 0.5f, T); },
         {"~G92 X1.000 Z2.000 E0.500\r\n"}},
        {[](Com& c) { return c.stop_jog(T); }, {"~M112\r\n"}},
        {[](Com& c) { return c.set_current_extruder(true, T); }, {"~M108 T0\r\n"}},
        {[](Com& c) { return c.set_current_extruder(false, T); }, {"~M108 T1\r\n"}},
        {[](Com& c) { return c.start_fan(T); }, {"~M106\r\n"}},
        {[](Com& c) { return c.stop_fan(T); }, {"~M107\r\n"}},
        {[](Com& c) { return c.set_led_color(255, 0, 17, 0, T); }, {"~M146 r255 g0 b17 F0\r\n"}},
        {[](Com& c) { return c.enable_stepper_motor(T); }, {"~M17\r\n"}},
        {[](Com& c) { return c.disable_stepper_motor(T); }, {"~M18\r\n"}},
        {[](Com& c) { return c.set_extruder_temp(true, 210, T); }, {"~M104 S210 T0\r\n"}},
        {[](Com& c) { return c.set_extruder_temp(false, 0, T); }, {"~M104 S0 T1\r\n"}},
        {[](Com& c) { return c.set_platform_temp(60, T); }, {"~M140 S60\r\n"}},
        {[](Com& c) { return c.pause_print(T); }, {"~M25\r\n"}},
        // The continue goes only after a reading that shows the print paused: its wire is in
        // FirmwareContinueGateTest.cpp, with a printer that holds one.
        {[](Com& c) { return c.abort_print(T); }, {"~M26\r\n"}},
        {[](Com& c) { return c.open_servo(T); }, {"~M116\r\n"}},
        {[](Com& c) { return c.close_servo(T); }, {"~M117\r\n"}},
        {[](Com& c) { return c.open_projector(T); }, {"~M901\r\n"}},
        {[](Com& c) { return c.close_projector(T); }, {"~M902\r\n"}},
        {[](Com& c) { return c.show_gray_picture(200, T); }, {"~M904 200\r\n"}},
        {[](Com& c) { return c.show_picture(3, T); }, {"~M905 3\r\n"}},
        {[](Com& c) { return c.check_size(100, 80, 60, 1, T); }, {"~M118 X100 Y80 Z60 T1\r\n"}},
        {[](Com& c) { return c.set_machine_name("Shop floor 2", T); }, {"~M610 Shop floor 2\r\n"}},
        {[](Com& c) { return c.set_machine_extrcnt(2, T); }, {"~M611 S2\r\n"}},
        {[](Com& c) { return c.set_machine_extrdist(true, true, 35, -0.25f, T); },
         {"~M612 X35.000 Y-0.250\r\n"}},
        {[](Com& c) { return c.set_machine_extrdist(false, true, 0, 1, T); }, {"~M612 Y1.000\r\n"}},
    };
}

} // namespace comtest
