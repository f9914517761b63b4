// The program's load at start and save at exit on their own, for the fault-injection
// tests that kill it in the middle of the save:
//   core_save_child <catalogue> grow|shrink
// loads the catalogue through the store, changes the list (grow: adds 20,000 lines;
// shrink: drops every third line), writes one byte to its standard output to tell that
// the save begins, then saves at exit. Exits 0 after the save, 1 when the load failed,
// 2 when the save failed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/errors.h"
#include "catalogue/text.h"
#include "storage/catalogue_session.h"

int main(int argc, char** argv) {
    using namespace catalogue;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <catalogue> grow|shrink\n", argv[0]);
        return 64;
    }
    CatalogueSession store(argv[1]);
    CatalogueList list;
    try {
        store.Load(list);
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
    if (::write(STDOUT_FILENO, "S", 1) != 1) {
        return 3;
    }
    try {
        store.SaveAtExit(list);
    } catch (const CatalogueError& e) {
        std::fprintf(stderr, "save: %s\n", e.what());
        return 2;
    }
    return 0;
}
