// The program's load at start and save at exit on their own, for the fault-injection
// tests that kill it in the middle of the save:
//   core_save_child <catalogue> grow|shrink [cut]
// loads the catalogue through the session, changes the list (grow: adds 20,000 lines;
// shrink: drops every third line), writes one byte to its standard output to tell that
// the save begins, then saves at exit. Exits 0 after the save, 1 when the load failed,
// 2 when the save failed. With "cut", the system kills it (SIGSYS) as its save first cuts
// a file to a length (ftruncate): on the road in place, right before the journal is cut off.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "storage/catalogue_session.h"

namespace {

// From here on the process is killed when it calls ftruncate; false when the system takes
// no such filter.
bool KillAtTheCut() {
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace catalogue;
    using storage::CatalogueSession;
    const bool cut = argc == 4 && std::strcmp(argv[3], "cut") == 0;
    if (argc != 3 && !cut) {
        std::fprintf(stderr, "usage: %s <catalogue> grow|shrink [cut]\n", argv[0]);
        return 64;
    }
    CatalogueSession session(argv[1]);
    CatalogueList list;
    try {
        session.Load(list);
    } catch (const CatalogueError& e) {
        std::fprintf(stderr, "load: %s\n", e.what());
        return 1;
    }
    std::vector<Text> lines;
    if (std::strcmp(argv[2], "grow") == 0) {
        lines.assign(list.Lines().begin(), list.Lines().end());
        for (int i = 0; i < 20'000; ++i) {
            lines.push_back(BuildEntryLine("ZZ NOUVEL ARTISTE", "NOUVEL ALBUM " + std::to_string(i),
                                           "2024", i % 5));
        }
    } else {
        for (std::size_t i = 0; i < list.Count(); ++i) {
            if (i % 3 != 0) {
                lines.emplace_back(list.Get(i));
            }
        }
    }
    list.Clear();
    list.AddBatch({lines.begin(), lines.end()});
    if (cut && !KillAtTheCut()) {
        return 4;
    }
    if (::write(STDOUT_FILENO, "S", 1) != 1) {
        return 3;
    }
    try {
        session.SaveAtExit(list);
    } catch (const CatalogueError& e) {
        std::fprintf(stderr, "save: %s\n", e.what());
        return 2;
    }
    return 0;
}
