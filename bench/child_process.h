// Running other programs from the benchmark: the benchmark itself again with a hidden flag
// (so that a figure is taken in a fresh process), and shell commands through /bin/sh.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct ChildResult {
    std::string output;  // everything the child wrote to its standard output
    int status = -1;     // its exit code, or -1 when it ended by a signal or did not start
};

// Reads what the child `pid` writes to `output_fd` until it closes it, closes `output_fd`,
// and waits for the child. Returns the output and the exit code. Raises nothing but
// std::bad_alloc.
ChildResult ReadAndWait(pid_t pid, int output_fd);

// The path of the benchmark's own executable. Raises std::runtime_error when it cannot be
// found.
std::string SelfPath();

// Runs the benchmark's own executable with `args`, standard error shared with this process,
// and waits for it. Raises std::runtime_error when no process can be started.
ChildResult RunSelf(const std::vector<std::string>& args);

// Runs `command` through /bin/sh -c and waits for it. Raises std::runtime_error when no
// process can be started.
ChildResult RunShell(const std::string& command);

// `text` in single quotes for /bin/sh.
std::string ShellQuoted(const std::string& text);

// The value of the line "name value" in a child's output, or the empty text when the
// child wrote no such line.
std::string ValueOf(const std::string& output, const std::string& name);

// The peak resident memory of this process so far, in MiB (VmHWM, else ru_maxrss).
double PeakRssMb();

}  // namespace bench
