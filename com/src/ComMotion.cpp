// The record of the motion this program asked of the printer: what a homing or moving reading
// may be excused as, and for how long.
#include "Com.h"
#include "ComEnv.h"

#include <algorithm>
#include <cmath>

namespace com
{
namespace
{
// What a move needs beyond its length at its feed: the acceleration, and the command's way
// through the printer's queue to the motors.
constexpr int64_t kMarginMs = 1000;
constexpr int64_t kMarginPercent = 10;
// A feed the command does not name is whatever the printer last used: a slow one bounds it.
constexpr float kUntoldFeed = 300;  // mm/min
// A distance that is not known (a move to a coordinate) on a machine whose reach went untold.
constexpr float kUntoldReach = 1000;  // mm
// Homing runs each axis to its switch in turn, slowly.
constexpr float kHomingFeed = 1200;  // mm/min
constexpr int64_t kUntoldHomingMs = 60000;

int64_t with_margin(double ms) { return static_cast<int64_t>(std::ceil(ms)) * (100 + kMarginPercent) / 100 + kMarginMs; }
} // namespace

int64_t motion_time()
{
    const auto clock = com_env().motion_clock;
    return clock ? clock() : get_time();
}

// A motion asked while an earlier one may still run is queued behind it by the printer.
void Com::note_asked(int kind, int64_t ms)
{
    const int64_t now = motion_time();
    m_motionUntil = (m_askedMotion != 0 ? std::max(m_motionUntil, now) : now) + ms;
    m_askedMotion |= kind;
}

int64_t Com::move_ms(float length, float feed)
{
    return with_margin(std::fabs(length) / (feed > 0 ? feed : kUntoldFeed) * 60000.0);
}

int64_t Com::reach_ms(float feed) const
{
    const float reach = std::sqrt(m_reach[0] * m_reach[0] + m_reach[1] * m_reach[1] + m_reach[2] * m_reach[2]);
    return move_ms(reach > 0 ? reach : kUntoldReach, feed);
}

int64_t Com::homing_ms() const
{
    const float travel = m_reach[0] + m_reach[1] + m_reach[2];
    return travel > 0 ? with_margin(travel / kHomingFeed * 60000.0) : kUntoldHomingMs;
}

int Com::motion_shown(const std::string& status, const std::string& moveMode)
{
    if (status != "READY")
        return 0;
    return moveMode == "HOMING" ? kAskedHoming : moveMode == "MOVING" ? kAskedMoving : 0;
}

// Only a reading of the very motion asked, within the time it needs, excuses it; any other
// reading shows it over: a homing or a move that follows is one the printer began on its own,
// and so is one still read once the time of ours has passed.
void Com::note_motion(const std::string& status, const std::string& moveMode)
{
    const int showing = motion_shown(status, moveMode);
    m_ownMotion = showing != 0 && (m_askedMotion & showing) != 0 && motion_time() <= m_motionUntil;
    if (!m_ownMotion)
        m_askedMotion = 0;
}

Com::AskedMotion Com::asked_motion() const
{
    if (m_askedMotion == 0 || motion_time() > m_motionUntil)
        return {};
    return {m_askedMotion, m_motionUntil};
}

int Com::stop_left_motion(const AskedMotion& left, bool& stopped, int timeout)
{
    stopped = false;
    if (left.kinds == 0 || motion_time() > left.until)
        return COM_SUCCESS;
    int endX = 0, endY = 0, endZ = 0, s = 0, l = 0, j = 0, f = 0;
    std::string status, moveMode;
    int rc = get_machine_status(endX, endY, endZ, status, moveMode, s, l, j, f, timeout);
    if (rc != COM_SUCCESS || (motion_shown(status, moveMode) & left.kinds) == 0)
        return rc;
    log_fmt("%s: the printer still moves as a lost link asked it: stopped", "com_motion");
    stopped = true;
    return stop_jog(timeout);
}

} // namespace com
