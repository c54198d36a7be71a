#include "ChildProcess.h"

#include "SliceError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

[[noreturn]] void execChild(const std::string& program, const std::vector<std::string>& args, Pipe& out, Pipe& err,
                            Pipe& status, pid_t parent)
{
    // Dies with the engine, also when the engine is killed; a parent already gone by now
    // would never send the signal, so that case ends here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    ::dup2(out.fd[1], STDOUT_FILENO);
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

bool isErrorLine(const std::string& line)
{
    return line.find("rror") != std::string::npos || line.find("fatal") != std::string::npos ||
           line.find("could not") != std::string::npos || line.find("Could not") != std::string::npos;
}

// Log lines may start with bracketed time, thread and level fields.
std::string withoutLogPrefix(std::string line)
{
    while (!line.empty() && line[0] == '[')
    {
        const std::size_t close = line.find(']');
        if (close == std::string::npos)
            break;
        line.erase(0, line.find_first_not_of(' ', close + 1) == std::string::npos ? line.size()
                                                                                  : line.find_first_not_of(' ', close + 1));
    }
    return line;
}

} // namespace

std::string ChildProcess::backendProgram()
{
    const char* chosen = std::getenv("CWSLICER_BACKEND");
    return chosen && *chosen ? chosen : "prusa-slicer";
}

void ChildProcess::run(const std::string& task, const std::string& program, const std::vector<std::string>& args,
                         const std::function<void(const std::string&)>& onLine)
{
    Pipe out, err, status;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        throw SliceError("cannot start " + task + ": " + std::strerror(errno));
    if (child == 0)
        execChild(program, args, out, err, status, parent);
    out.closeEnd(1);
    err.closeEnd(1);
    status.closeEnd(1);

    int execError = 0;
    if (::read(status.fd[0], &execError, sizeof(execError)) == static_cast<ssize_t>(sizeof(execError)))
    {
        ::waitpid(child, nullptr, 0);
        throw SliceError("cannot start " + task + " (" + program + "): " + std::strerror(execError));
    }

    LineSplitter outLines, errLines;
    std::string lastError, lastOutput;
    auto takeOut = [&](const std::string& line) {
        if (!line.empty())
            lastOutput = line;
        if (isErrorLine(line))
            lastError = line;
        onLine(line);
    };
    auto takeErr = [&](const std::string& line) {
        if (isErrorLine(line))
            lastError = line;
    };
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0)
    {
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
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
            else if (n == 0 || errno != EINTR)
            {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    outLines.finish(takeOut);
    errLines.finish(takeErr);

    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
        return;
    std::string cause = !lastError.empty() ? lastError : lastOutput;
    if (WIFSIGNALED(wstatus))
        cause = "killed by signal " + std::to_string(WTERMSIG(wstatus));
    else if (cause.empty())
        cause = "exit code " + std::to_string(WEXITSTATUS(wstatus));
    throw SliceError(task + " failed: " + withoutLogPrefix(cause));
}

} // namespace cwslicer
