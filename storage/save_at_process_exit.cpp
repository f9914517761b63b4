#include "storage/save_at_process_exit.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "catalogue/errors.h"

namespace catalogue {

namespace {

struct Armed {
    CatalogueStore* store = nullptr;
    const CatalogueList* list = nullptr;
    ExitReporter report = nullptr;
};

Armed g_armed;
bool g_registered = false;

void Report(ExitReporter report, const std::string& message) noexcept {
    if (report && !message.empty()) {
        try {
            report(message);
        } catch (...) {
            // Nothing more can be told at this point.
        }
    }
}

void AtExit() {
    RunSaveAtProcessExit();
}

}  // namespace

bool ArmSaveAtProcessExit(CatalogueStore& store, const CatalogueList& list,
                          ExitReporter report) noexcept {
    if (!g_registered) {
        if (std::atexit(AtExit) != 0) {
            return false;
        }
        g_registered = true;
    }
    g_armed = {&store, &list, report};
    return true;
}

void DisarmSaveAtProcessExit(const CatalogueStore& store) noexcept {
    if (g_armed.store == &store) {
        g_armed = {};
    }
}

bool SaveAtProcessExitArmed() noexcept {
    return g_armed.store != nullptr;
}

bool RunSaveAtProcessExit() noexcept {
    const Armed armed = g_armed;
    g_armed = {};  // once only, also when the save raises
    if (!armed.store) {
        return false;
    }
    bool saved = false;
    std::string told;
    try {
        try {
            const ExitSave save = armed.store->SaveAtExit(*armed.list);
            saved = true;
            told = ExitSaveMessage(save);
            if (told.empty()) {
                told =
                    save.outcome == ExitSave::Outcome::kSaved
                        ? "Le catalogue a \xE9t\xE9 enregistr\xE9 dans " + armed.store->Path() + "."
                        : armed.store->Path() + " n'a pas \xE9t\xE9 modifi\xE9.";
            }
        } catch (const CatalogueError& error) {
            told = std::string("Le catalogue n'a pas pu \xEAtre enregistr\xE9 : ") + error.what() +
                   ".";
        } catch (const std::bad_alloc&) {
            told = "Le catalogue n'a pas pu \xEAtre enregistr\xE9 : m\xE9moire insuffisante.";
        } catch (...) {
            told = "Le catalogue n'a pas pu \xEAtre enregistr\xE9.";
        }
        Report(armed.report, "Phonodex s'est arr\xEAt\xE9 avant la fin normale. " + told);
    } catch (...) {
        // No memory left even for the text: nothing more can be told.
    }
    return saved;
}

}  // namespace catalogue
