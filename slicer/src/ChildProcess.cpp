#include "ChildProcess.h"

#include "FailureReason.h"
#include "SliceError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace cwslicer
{

namespace
{

struct Pipe
{
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (::pipe2(fd, O_CLOEXEC) != 0)
            throw SliceError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i)
    {
        if (fd[i] >= 0)
            ::close(fd[i]);
        fd[i] = -1;
    }
};

// The child's standard output. Programs buffer their output in large blocks when it goes to a
// pipe and flush it line by line only on a terminal, so through a pipe the backend's progress
// would arrive all at once when it ends. A pseudo-terminal in raw mode passes the bytes
// unchanged (no carriage returns added, no echo) as they are written.
struct Terminal
{
    int master = -1, slave = -1;
    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof(name)) != 0 ||
            (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        {
            const int error = errno;
            closeAll();
            throw SliceError(std::string("cannot create a terminal for the child's output: ") + std::strerror(error));
        }
        termios mode;
        if (::tcgetattr(slave, &mode) == 0)
        {
            ::cfmakeraw(&mode);
            ::tcsetattr(slave, TCSANOW, &mode);
        }
    }
    ~Terminal() { closeAll(); }
    void closeSlave()
    {
        if (slave >= 0)
            ::close(slave);
        slave = -1;
    }
    void closeAll()
    {
        closeSlave();
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};

// Processor time the process has used so far, in clock ticks, together with that of its
// children which have ended and been waited for: a shell script does most of its work in
// short-lived commands, which are gone from the process tree by the next look; -1 once the
// process is gone.
long ownCpuTicks(pid_t pid)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return -1;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof(text) - 1, stat);
    std::fclose(stat);
    text[n] = '\0';
    // The name in parentheses may hold spaces; the fields after it do not.
    const char* p = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    long childrenUser = 0, childrenSystem = 0;
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu %ld %ld", &user, &system,
                          &childrenUser, &childrenSystem) != 4)
        return -1;
    return static_cast<long>(user + system) + std::max(0L, childrenUser) + std::max(0L, childrenSystem);
}

// The same for the process with all its descendants: a backend started through a wrapper
// script does its work in a child of the child.
long cpuTicks(pid_t pid, int depth = 0)
{
    long total = ownCpuTicks(pid);
    if (total < 0 || depth > 8)
        return total;
    const std::string list = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    if (std::FILE* children = std::fopen(list.c_str(), "r"))
    {
        long child = 0;
        while (std::fscanf(children, "%ld", &child) == 1)
            total += std::max(0L, cpuTicks(static_cast<pid_t>(child), depth + 1));
        std::fclose(children);
    }
    return total;
}

// A child counts as hung once it has written nothing and used no processor time for the
// limit: a busy backend may stay silent for long, but it keeps computing.
class IdleWatch
{
public:
    IdleWatch(pid_t child, double limitSeconds) : m_child(child), m_limit(limitSeconds), m_cpu(cpuTicks(child)) {}
    void activity() { m_since = Clock::now(); }
    bool hung()
    {
        const long cpu = cpuTicks(m_child);
        if (cpu != m_cpu)
        {
            m_cpu = cpu;
            activity();
        }
        return std::chrono::duration<double>(Clock::now() - m_since).count() >= m_limit;
    }
    double limit() const { return m_limit; }

private:
    using Clock = std::chrono::steady_clock;
    pid_t m_child;
    double m_limit;
    long m_cpu;
    Clock::time_point m_since = Clock::now();
};

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args, Terminal& out,
                            Pipe& err, Pipe& status, pid_t parent)
{
    // Dies with the engine, also when the engine is killed; a parent already gone by now
    // would never send the signal, so that case ends here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(out.slave, STDOUT_FILENO);
    ::dup2(err.fd[1], STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0)
        ::dup2(devNull, STDIN_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    const int error = errno;
    (void)!::write(status.fd[1], &error, sizeof(error));
    ::_exit(127);
}

// Splits a stream into lines as its bytes arrive.
class LineSplitter
{
public:
    template <typename F> void feed(const char* data, std::size_t n, F&& onLine)
    {
        m_pending.append(data, n);
        std::size_t start = 0, end;
        while ((end = m_pending.find('\n', start)) != std::string::npos)
        {
            std::string line = m_pending.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            onLine(line);
            start = end + 1;
        }
        m_pending.erase(0, start);
    }
    template <typename F> void finish(F&& onLine)
    {
        if (!m_pending.empty())
            onLine(m_pending);
        m_pending.clear();
    }

private:
    std::string m_pending;
};

// The lines a failure may be explained by: the error stream as far as it is short, its last
// lines beyond that, and the first output line that states a failure.
class FailureLines
{
public:
    void error(const std::string& line)
    {
        if (m_errors.size() >= kKept)
            m_errors.erase(m_errors.begin() + kKept / 2);
        m_errors.push_back(line);
    }
    void output(const std::string& line)
    {
        if (m_output.empty() && !isTraceLine(line) && statesFailure(line))
            m_output.push_back(line);
    }
    std::string reason() const { return failureReason(m_errors, m_output); }

private:
    static constexpr std::size_t kKept = 200;
    std::vector<std::string> m_errors, m_output;
};

} // namespace

std::string ChildProcess::backendProgram()
{
    const char* chosen = std::getenv("CWSLICER_BACKEND");
    return chosen && *chosen ? chosen : "prusa-slicer";
}

double ChildProcess::idleLimitSeconds()
{
    const char* chosen = std::getenv("CWSLICER_IDLE_LIMIT");
    char* end = nullptr;
    const double seconds = chosen ? std::strtod(chosen, &end) : 0.0;
    return chosen && end != chosen && seconds > 0.0 ? seconds : 300.0;
}

void ChildProcess::run(const std::string& task, const std::string& program, const std::vector<std::string>& args,
                       const std::function<void(const std::string&)>& onLine)
{
    Terminal out;
    Pipe err, status;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        throw SliceError("cannot start " + task + ": " + std::strerror(errno));
    if (child == 0)
        execChild(program, args, out, err, status, parent);
    out.closeSlave();
    err.closeEnd(1);
    status.closeEnd(1);

    int execError = 0;
    if (::read(status.fd[0], &execError, sizeof(execError)) == static_cast<ssize_t>(sizeof(execError)))
    {
        ::waitpid(child, nullptr, 0);
        throw SliceError("cannot start " + task + " (" + program + "): " + std::strerror(execError));
    }

    LineSplitter outLines, errLines;
    FailureLines failure;
    auto takeOut = [&](const std::string& line) {
        failure.output(line);
        onLine(line);
    };
    auto takeErr = [&](const std::string& line) { failure.error(line); };
    IdleWatch idle(child, idleLimitSeconds());
    bool hung = false;
    pollfd fds[2] = {{out.master, POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && !hung)
    {
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
        {
            hung = ready == 0 && idle.hung();
            continue;
        }
        idle.activity();
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0)
            {
                if (i == 0)
                    outLines.feed(buffer, static_cast<std::size_t>(n), takeOut);
                else
                    errLines.feed(buffer, static_cast<std::size_t>(n), takeErr);
            }
            // A terminal reports the end of its last writer as EIO, a pipe as 0 bytes.
            else if (n == 0 || errno != EINTR)
            {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    outLines.finish(takeOut);
    errLines.finish(takeErr);

    // A child may close its output and still not end.
    int wstatus = 0;
    pid_t ended = 0;
    while (!hung)
    {
        ended = ::waitpid(child, &wstatus, WNOHANG);
        if (ended != 0 && !(ended < 0 && errno == EINTR))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        hung = idle.hung();
    }
    if (hung)
    {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR)
        {
        }
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%g", idle.limit());
        throw SliceError(task + " failed: no output and no work for " + seconds + " s");
    }
    if (ended < 0)
        throw SliceError(task + " failed: its end could not be observed: " + std::strerror(errno));
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        return;
    std::string cause = failure.reason();
    if (WIFSIGNALED(wstatus))
        cause = "killed by signal " + std::to_string(WTERMSIG(wstatus));
    else if (cause.empty())
        cause = "exit code " + std::to_string(WEXITSTATUS(wstatus));
    throw SliceError(task + " failed: " + cause);
}

} // namespace cwslicer
