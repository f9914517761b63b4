// The application frame: the title, the four windows created hidden in their order and
// destroyed in reverse order at exit, the event loop between, and the exit code. The main
// window loads the catalogue while it is created and saves it while it is destroyed; one
// copy of the program at a time works on the catalogue of a directory.
#pragma once

#include <memory>

#include "storage/storage.h"

class QApplication;

namespace app {

inline constexpr const char* kApplicationTitle = "Phonodex";
// The application's id: the name of its installed desktop entry (without ".desktop") and the
// software centre's id. A Wayland compositor shows the icon and name of the entry of this
// name for the program's windows.
inline constexpr const char* kDesktopId = "io.github.phonodex.Phonodex";

// Sets the title, the French translations of Qt's own texts, the hints and the icon.
void SetUpApplication(QApplication& app);

// Creates Form1 to Form4, hidden, in this order, Form1 over `session` (a session of its
// own when none is given), with the save at process exit armed over that session and
// Form1's list as Form1 binds them; Form1's creation hook runs guarded, so a failed load is
// shown in the error box and the start goes on.
void CreateWindows(std::unique_ptr<storage::CatalogueSession> session = nullptr);
// The same with Form1 over a load begun before (its creation hook waits for it).
void CreateWindows(std::unique_ptr<storage::CataloguePreload> preload);

// Hides the pop-ups and destroys Form4, Form3, Form2 and last Form1, which is hidden
// before its destruction hook saves the catalogue (the save at process exit disarmed first) (an
// error there goes to the error box).
void DestroyWindows();

// The whole run: the catalogue's directory locked, windows created, the main window shown,
// the event loop until the main window is closed or the system asks the program to quit,
// then the windows destroyed. Returns 0, also after a failed save; an error that no hook or
// handler covers is shown in the "Erreur de l'application" box and gives 1. When another
// copy of the program holds the directory, a warning box says so and 0 is returned at once,
// without a window created or the catalogue file read. `preload`, when given, is the session
// opened before the application and its load (Main); else Run opens both.
int Run(QApplication& app, std::unique_ptr<storage::CataloguePreload> preload = nullptr);

// The program: the system's signals and Qt's own ways of ending the program taken care of
// first, then the catalogue's load begun on a thread of its own, then the application, GDK's
// ways of ending it (under Qt's GTK theme), and its run. Returns the exit code: that of Run, or
// 2, with a line on standard error, when there is no graphical session to show windows in.
int Main(int argc, char** argv);

}  // namespace app
