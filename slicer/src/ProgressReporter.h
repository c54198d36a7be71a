#pragma once

#include <cstdio>
#include <string>

namespace cwslicer
{

// The progress protocol on standard output: "progress:<fraction>" lines that only rise, and
// "<step> finished" lines. Each line is flushed at once because the caller reads them live.
class ProgressReporter
{
public:
    explicit ProgressReporter(std::FILE* out = stdout) : m_out(out) {}

    // Reports fraction (clamped to 0..1) when it rose by a visible step since the last line.
    void report(double fraction);
    void stepFinished(const std::string& step);
    double last() const { return m_last; }

private:
    std::FILE* m_out;
    double m_last = -1.0;
};

} // namespace cwslicer
