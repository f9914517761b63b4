// The program's state folder, where a session is kept when it cannot go beside the
// catalogue, lies in a scratch folder of the test process while the tests run, never in the
// home of whoever runs them: XDG_STATE_HOME is set, before any test, to a fresh folder that
// is removed with everything in it when the process ends. Included once per test program.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

class PrivateStateFolder {
public:
    PrivateStateFolder() {
        const char* tmp = ::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/phonodex-state-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            owner_ = ::getpid();
            ::setenv("XDG_STATE_HOME", path_.c_str(), 1);
        }
    }
    // Removed by the process that made it, not by a child that it forked.
    ~PrivateStateFolder() {
        if (!path_.empty() && ::getpid() == owner_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    PrivateStateFolder(const PrivateStateFolder&) = delete;
    PrivateStateFolder& operator=(const PrivateStateFolder&) = delete;

    // The folder's path, empty when it could not be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    pid_t owner_ = 0;
};

// The one folder of the test process.
inline PrivateStateFolder& StateFolderOfTheTests() {
    static PrivateStateFolder folder;
    return folder;
}
// Made before main runs.
inline const bool kStateFolderOfTheTestsMade = !StateFolderOfTheTests().Path().empty();

}  // namespace testing_support
