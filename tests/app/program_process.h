// One run of the real phonodex program as a process on the offscreen platform, in a given
// directory, with its output kept in a scratch directory of its own; optionally under
// resource limits and as another user (the tests then run as root). No box can be answered
// there: SIGTERM, sent again and again, ends whatever box is open and then the program, so
// a test checks the exit status and what is left on the disk, within a time limit.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_load.h"
#include "catalogue/text.h"
#include "storage/catalogue_file.h"
#include "tests/core/scratch_files.h"

namespace program_test {

using Clock = std::chrono::steady_clock;

inline constexpr auto kTimeLimit = std::chrono::seconds(10);

struct Limit {
    int resource;
    rlim_t value;
};

// A user the program runs as: its numbers only, no entry in the user database is needed.
struct User {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

class Program {
public:
    explicit Program(const std::string& dir, std::vector<Limit> limits = {},
                     std::optional<User> user = std::nullopt,
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     const char* executable = PHONODEX_PROGRAM) {
        const std::string home = out_.File("home");
        const std::string runtime = out_.File("run");
        ::mkdir(home.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        std::string program = executable;
        if (user) {
            // The user reaches its home and runtime folders, and nothing else of ours. The
            // build tree may lie where the user cannot reach (a clone in a private folder):
            // the user runs a copy of the executable kept beside them.
            ::chmod(out_.Path().c_str(), 0711);
            if (::chown(home.c_str(), user->uid, user->gid) != 0 ||
                ::chown(runtime.c_str(), user->uid, user->gid) != 0) {
                std::perror("chown");
            }
            program = out_.File("phonodex");
            catalogue_test::WriteBytes(program, catalogue_test::ReadBytes(executable));
            ::chmod(program.c_str(), 0755);
        }
        const std::string output = out_.File("output");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::unsetenv("XDG_STATE_HOME");  // the state folder lies in the home given
            for (const auto& [name, value] : env) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            for (const Limit& limit : limits) {
                const rlimit value{limit.value, limit.value};
                ::setrlimit(limit.resource, &value);
            }
            if (user && (::setgroups(user->groups.size(), user->groups.data()) != 0 ||
                         ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
                ::_exit(126);
            }
            if (::chdir(dir.c_str()) == 0) {
                ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
    }
    ~Program() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // True once the program takes SIGTERM and SIGHUP (blocked in every thread, a watcher
    // thread of its own waits for them: from then on they quit it).
    bool CatchesQuitSignals() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0) {
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                const unsigned long long wanted = (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
                return (caught & wanted) == wanted;
            }
        }
        return false;
    }

    // Waits until the program catches its quit signals; false when it ended or the time
    // limit passed first.
    bool WaitUntilListening() {
        const auto end = Clock::now() + kTimeLimit;
        while (Clock::now() < end) {
            if (CatchesQuitSignals()) {
                return true;
            }
            if (Ended()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Sends `signal` every `pause` until the program ends; returns its wait status, or
    // nothing when the time limit passed (the program is then killed by the destructor).
    std::optional<int> SignalUntilEnded(int signal, std::chrono::microseconds pause) {
        const auto end = Clock::now() + kTimeLimit;
        while (Clock::now() < end) {
            ::kill(pid_, signal);
            if (Ended()) {
                return status_;
            }
            std::this_thread::sleep_for(pause);
        }
        return std::nullopt;
    }

    // Ends the program as the system's quit does (SIGTERM until it has gone) and returns
    // its wait status.
    std::optional<int> Quit() { return SignalUntilEnded(SIGTERM, std::chrono::milliseconds(50)); }

    bool Ended() {
        if (status_) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return status_.has_value();
    }

    std::string Output() const { return catalogue_test::ReadBytes(out_.File("output")); }

    // A file of the program's own scratch directory, for what a test hands it.
    std::string File(const std::string& name) const { return out_.File(name); }

    // Waits until the program ends or `time` has passed; its wait status, or nothing.
    std::optional<int> WaitFor(std::chrono::milliseconds time) {
        const auto end = Clock::now() + time;
        while (!Ended() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

private:
    catalogue_test::ScratchDir out_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The wait status of a normal end with code 0; what the test prints for any other.
inline std::string Describe(const std::optional<int>& status) {
    if (!status) {
        return "still running at the time limit";
    }
    if (WIFSIGNALED(*status)) {
        return "killed by signal " + std::to_string(WTERMSIG(*status));
    }
    return "exit code " + std::to_string(WEXITSTATUS(*status));
}
#define EXPECT_EXIT_0(status) EXPECT_EQ(program_test::Describe(status), "exit code 0")

// `count` distinct lines as the program builds them, in reverse order, so that only a
// whole save gives the file in catalogue order.
inline std::string ReversedCatalogue(int count) {
    std::string bytes;
    for (int i = count - 1; i >= 0; --i) {
        bytes += catalogue::BuildEntryLine("ARTISTE " + std::to_string(i % 4999),
                                           "ALBUM " + std::to_string(i),
                                           std::to_string(1950 + i % 70), i % 6 - 1) +
                 "\r\n";
    }
    return bytes;
}

// What a save of the file's bytes writes.
inline std::string Saved(const std::string& bytes) {
    catalogue::CatalogueList list;
    catalogue::LoadCatalogueFromBytes(list, bytes);
    return catalogue_test::SavedBytes(list);
}

}  // namespace program_test
