// Phonodex: the catalogue of a music collection, kept in liste_cd.txt in the current
// directory.
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/system_signals.h"
#include "platform/guarded_application.h"

namespace {

// True when there is a display to show windows on, or a platform was chosen explicitly.
bool HasGraphicalSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    app::IgnoreWriteSignals();
    app::SaveOnFatalMessage();
    if (!HasGraphicalSession()) {
        std::fputs(
            "Phonodex : aucune session graphique (ni DISPLAY ni WAYLAND_DISPLAY). "
            "Lancez Phonodex depuis un bureau.\n",
            stderr);
        return 2;
    }
    platform::GuardedApplication application(argc, argv);
    app::SetUpApplication(application);
    return app::Run(application);
}
