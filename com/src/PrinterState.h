#pragma once

#include <string>
#include <utility>

namespace com
{
// What the printer is doing, as one reading of its machine status, move mode and print
// progress tells it. Every decision that acts on the printer's files or prints asks this one
// definition: only Idle may be acted on; a state this program does not know is no idle one.
class PrinterState
{
public:
    enum class Doing
    {
        Idle,             // ready, no print selected
        Selected,         // ready, a print file selected and not done
        PrintingHost,     // printing what a host streams to it
        PrintingStorage,  // printing a file from its storage
        PrintingOnboard,  // running a job of its own (its panel, a built-in routine)
        Heating,          // a print waits for a tool or the platform to heat
        Paused,
        Error,
        Unread,           // not read, or read as nothing known
    };

    // Pure: the card and the status line read it too. `file`: the print file the printer named
    // with its status, where it names one (most do not).
    static PrinterState classify(const std::string& machineStatus, const std::string& moveMode,
                                 int done, int total, const std::string& file = std::string());
    static PrinterState unread() { return PrinterState(Doing::Unread); }

    Doing doing() const { return m_doing; }
    // The print file the printer named with this state; empty where it named none.
    const std::string& file() const { return m_file; }
    // Whether a print of the printer's file `path` runs (heats, prints or is paused) as far as
    // the printer named it: by that whole path or by its last part.
    bool runs(const std::string& path) const;
    // Only an idle printer may have a print selected, a file opened or a file settled.
    bool idle() const { return m_doing == Doing::Idle; }
    const char* name() const;

private:
    explicit PrinterState(Doing doing, std::string file = std::string())
        : m_doing(doing), m_file(std::move(file))
    {
    }
    Doing m_doing;
    std::string m_file;
};

} // namespace com
