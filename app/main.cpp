// Phonodex: the catalogue of a music collection, kept in liste_cd.txt in the current
// directory.
#include <QtGlobal>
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

QtMessageHandler g_previous_handler = nullptr;

// Handles Qt's messages while the application object is made, when Qt opens the display
// through a platform plugin ("wayland;xcb" when WAYLAND_DISPLAY and DISPLAY are set, Wayland
// first). When no plugin can open one, Qt says so in a fatal message and aborts; on a Wayland
// session without Qt's Wayland plugin and without X, that is all that can happen. This ends
// the program instead with exit code 2 and a French line (which names the missing package
// when there is a Wayland session), as when there is no graphical session at all: nothing
// was read or written yet. Every message is handed on first, so Qt's own explanation stays
// on the standard error. Never returns from a fatal message.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previous_handler) {
        g_previous_handler(type, context, message);
    }
    if (type == QtFatalMsg) {
        std::fputs("Phonodex : aucun module d'affichage de Qt n'a pu ouvrir la session graphique.",
                   stderr);
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland) {
            std::fputs(" Sur une session Wayland, installez le paquet qt6-wayland.", stderr);
        }
        std::fputs("\n", stderr);
        std::_Exit(2);
    }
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
    g_previous_handler = qInstallMessageHandler(EndWithoutDisplay);
    platform::GuardedApplication application(argc, argv);
    qInstallMessageHandler(g_previous_handler);
    app::SetUpApplication(application);
    return app::Run(application);
}
