#include "ProgressReporter.h"

#include <algorithm>

namespace cwslicer
{

void ProgressReporter::report(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Steps of 0.005 keep the stream to a few hundred lines however finely callers report.
    if (fraction < m_last + 0.005 && !(fraction == 1.0 && m_last < 1.0))
        return;
    m_last = fraction;
    std::fprintf(m_out, "progress:%.3f\n", fraction);
    std::fflush(m_out);
}

void ProgressReporter::stepFinished(const std::string& step)
{
    std::fprintf(m_out, "%s finished\n", step.c_str());
    std::fflush(m_out);
}

} // namespace cwslicer
