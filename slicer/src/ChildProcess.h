#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cwslicer
{

// Runs a helper program (the slicing backend, the x3g converter) as a child process and
// follows its standard output line by line as it is written. The child is bound to this
// process: it gets SIGKILL when this process dies, however it dies, so a killed engine leaves
// no child behind.
class ChildProcess
{
public:
    // The slicing backend: $CWSLICER_BACKEND when set, else the one on the PATH.
    static std::string backendProgram();

    // How long a child may sit without output and without using processor time before it
    // counts as hung: $CWSLICER_IDLE_LIMIT seconds when set, else five minutes.
    static double idleLimitSeconds();

    // Runs program with args; each output line goes to onLine. Returns normally only when the
    // program exited with code 0; otherwise throws SliceError "<task> failed: <its own reason>"
    // (see failureReason), or "cannot start ..." when it cannot be started. A hung child is killed.
    static void run(const std::string& task, const std::string& program, const std::vector<std::string>& args,
                    const std::function<void(const std::string&)>& onLine);
};

} // namespace cwslicer
