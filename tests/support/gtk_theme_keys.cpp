// Tells whether Qt loaded a platform theme with GNOME's keys: exits 0 when the keyboard
// scheme binds Ctrl+Q to Quit (the GNOME scheme does, the Windows one does not), 1 otherwise.
// Run before the window tests under Qt's GTK 3 theme, so that a theme that silently failed to
// load never lets them pass for the wrong reason.
#include <QGuiApplication>
#include <QKeySequence>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool gnome_keys = !QKeySequence::keyBindings(QKeySequence::Quit).isEmpty();
    std::printf("%s\n", gnome_keys ? "GNOME keyboard scheme" : "no GNOME keyboard scheme");
    return gnome_keys ? 0 : 1;
}
