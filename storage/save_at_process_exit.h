// The save of last resort: the catalogue saved when the process ends through exit() before
// the normal shutdown has saved it. A graphical toolkit that loses its display (the X
// server killed, the connection broken) ends the process so, from inside its event loop,
// and the windows are never destroyed; without this the session's changes would be lost.
//
// While armed, the process's exit runs (through the runner set, when there is one) the
// session's SaveAtExit over the list once, by the
// session's own rules (a load that did not finish is never overwritten, another program's
// version is kept), and tells the user what happened through the reporter. The handler
// touches nothing but the session, the list and the reporter: no window, no display. Every
// error is caught there; an exit handler must not raise. The same save can be run at once
// from any thread or a message handler (RunSaveAtProcessExit): it runs once only, and a
// disarm waits for a save that is running.
// Part of the storage layer's door: the program includes it through storage.h.
#pragma once

#include <string>

#include "catalogue/catalogue_list.h"
#include "storage/catalogue_session.h"

namespace storage {

// Receives a French text in Windows-1252, ready to be shown or printed.
using ExitReporter = void (*)(const std::string& message);

// Arms the save over `session` and `list`, which must live until DisarmSaveAtProcessExit
// or the end of the process. The first call registers the handler with std::atexit.
// Raises nothing; when the handler cannot be registered, nothing is armed and false is
// returned, else true.
bool ArmSaveAtProcessExit(CatalogueSession& session, const catalogue::CatalogueList& list,
                          ExitReporter report) noexcept;

// Disarms the save, if it is armed over `session`: the normal shutdown saves by itself, or
// the session goes away. Waits for a save that another thread is running. Raises nothing.
void DisarmSaveAtProcessExit(const CatalogueSession& session) noexcept;

// How the exit handler runs the save: through `runner`, which runs RunSaveAtProcessExit
// only when no command can be changing the list (the frame's command gate), so that an
// exit() from another thread never reads a list in the middle of a change. Without one the
// handler runs RunSaveAtProcessExit itself. Raises nothing.
using ExitSaveRunner = bool (*)();
void RunExitSaveThrough(ExitSaveRunner runner) noexcept;

// What the handler does at exit, callable directly from any thread: when armed, disarms,
// runs the save and reports; else does nothing (also while another thread runs it, once
// that one is done). Returns true when a save was run and succeeded. Raises nothing.
bool RunSaveAtProcessExit() noexcept;

}  // namespace storage
