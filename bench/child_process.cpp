/*
 * Starts child processes, gathers what they print, and reads figures out of that text or out of
 * /proc. RunSelf and RunShell build an argument list for Run, which forks with a pipe as the
 * child's standard output and leaves the rest to ReadAndWait. That reads to the end before it
 * waits, because a child with more output than the pipe holds would block on its write and never
 * exit.
 */
#include "bench/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

// Starts argv[0] with its arguments and collects its standard output.
ChildResult Run(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // The pointers borrow argv's strings, and execv needs the null at the end.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw std::runtime_error("cannot start a process");
    }
    // A return from execv means the start failed. _exit then ends the copy without flushing
    // inherited stdio buffers, which would print the parent's pending text twice; the caller sees
    // status 127.
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    // The parent's write end has to be closed by now, or the read would never meet the end of the
    // output.
    return ReadAndWait(pid, pipe_fds[0]);
}

}  // namespace

std::string SelfPath() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length it returns bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        throw std::runtime_error("cannot find the benchmark's own executable");
    }
    return std::string(path, static_cast<std::size_t>(n));
}

ChildResult ReadAndWait(pid_t pid, int output_fd) {
    ChildResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output_fd, buffer, sizeof buffer);
        // An interrupted read is tried again; any other error ends the loop like the end of the
        // output, keeping what came so far.
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(output_fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildResult RunSelf(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SelfPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

ChildResult RunShell(const std::string& command) {
    return Run({"/bin/sh", "-c", command});
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A quote closes the quoted text, adds an escaped quote and opens it again: it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ValueOf(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The space must follow directly, so "load" does not match "load_ms 5". The first match
        // wins.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == ' ') {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

double PeakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;  // the figure is in kB
        }
    }
    // Reached when /proc gives no VmHWM line; Linux counts ru_maxrss in kB too.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench
