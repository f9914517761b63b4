#include "storage/save_at_process_exit.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>

#include "catalogue/errors.h"
#include "catalogue/windows1252.h"

namespace storage {

using namespace catalogue;

namespace {

// Owns nothing it points to; a null session means that no save is armed.
struct Armed {
    CatalogueSession* session = nullptr;
    const CatalogueList* list = nullptr;
    ExitReporter report = nullptr;
};

// Held while the armed state changes and for the whole of a save run by the handler.
std::mutex g_mutex;
Armed g_armed;
bool g_registered = false;
std::atomic<ExitSaveRunner> g_runner{nullptr};

void Report(ExitReporter report, const std::string& message) noexcept {
    if (report && !message.empty()) {
        try {
            report(message);
        } catch (...) {
            // Nothing more can be told at this point.
        }
    }
}

// True while a save is armed.
bool IsArmed() noexcept {
    const std::lock_guard<std::mutex> hold(g_mutex);
    return g_armed.session != nullptr;
}

void AtExit() {
    if (!IsArmed()) {
        return;  // the normal shutdown has saved
    }
    const ExitSaveRunner runner = g_runner.load();
    if (runner != nullptr) {
        runner();
    } else {
        RunSaveAtProcessExit();
    }
}

}  // namespace

bool ArmSaveAtProcessExit(CatalogueSession& session, const CatalogueList& list,
                          ExitReporter report) noexcept {
    const std::lock_guard<std::mutex> hold(g_mutex);
    if (!g_registered) {
        if (std::atexit(AtExit) != 0) {
            return false;
        }
        g_registered = true;
    }
    g_armed = {&session, &list, report};
    return true;
}

void DisarmSaveAtProcessExit(const CatalogueSession& session) noexcept {
    const std::lock_guard<std::mutex> hold(g_mutex);
    // A session that is no longer the armed one leaves its successor's save in place.
    if (g_armed.session == &session) {
        g_armed = {};
    }
}

void RunExitSaveThrough(ExitSaveRunner runner) noexcept {
    g_runner = runner;
}

bool RunSaveAtProcessExit() noexcept {
    const std::lock_guard<std::mutex> hold(g_mutex);
    const Armed armed = g_armed;
    g_armed = {};  // once only, also when the save raises
    if (!armed.session) {
        return false;
    }
    bool saved = false;
    std::string told;
    try {
        try {
            const ExitSave save = armed.session->SaveAtExit(*armed.list);
            saved = true;
            told = ExitSaveMessage(save);
            if (told.empty()) {
                told =
                    save.outcome == ExitSave::Outcome::kSaved
                        ? "Le catalogue a été enregistré dans "_cp1252 + armed.session->Path() + "."
                        : armed.session->Path() + " n'a pas été modifié."_cp1252;
            }
        } catch (const SessionKeptError& error) {
            told = std::string(error.what()) + ".";  // it tells what was and was not written
        } catch (const SessionLostError& error) {
            told = std::string(error.what()) + ".";
        } catch (const CatalogueError& error) {
            told = std::string("Le catalogue n'a pas pu être enregistré : "_cp1252) + error.what() +
                   ".";
        } catch (const std::bad_alloc&) {
            told = "Le catalogue n'a pas pu être enregistré : mémoire insuffisante."_cp1252;
        } catch (...) {
            told = "Le catalogue n'a pas pu être enregistré."_cp1252;
        }
        Report(armed.report, "Phonodex s'est arrêté avant la fin normale. "_cp1252 + told);
    } catch (...) {
        // No memory left even for the text: nothing more can be told.
    }
    return saved;
}

}  // namespace storage
