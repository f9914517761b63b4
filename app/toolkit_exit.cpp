#include "app/toolkit_exit.h"

#include <glib.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "app/system_signals.h"

// Last: Xlib's header defines macros (Bool, Status, None) that other headers use as names.
#include <X11/Xlib.h>

namespace app {

namespace {

XIOErrorHandler g_previous_io_handler = nullptr;

// Xlib calls this when a display connection breaks; the handler must not return, and the
// one handed on to does not (GDK's calls _exit(1), Qt's and Xlib's own exit(1)).
int SaveBeforeXlibEnds(Display* display) {
    SaveBetweenCommands(kStuckLoop);
    if (g_previous_io_handler != nullptr) {
        return g_previous_io_handler(display);
    }
    return 0;  // Xlib then ends the process itself
}

std::string_view FieldText(const GLogField& field) {
    if (field.value == nullptr) {
        return {};
    }
    const char* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<size_t>(field.length));
}

// True for the messages after which GDK's Wayland backend calls _exit(1): its connection to
// the compositor broke.
bool EndsGdksWaylandConnection(std::string_view domain, std::string_view message) {
    if (domain != "Gdk") {
        return false;
    }
    for (std::string_view start : {"Error reading events from display", "Error flushing display",
                                   "Lost connection to Wayland compositor"}) {
        if (message.substr(0, start.size()) == start) {
            return true;
        }
    }
    return message.starts_with("Error ") &&
           message.find("dispatching to Wayland display") != std::string_view::npos;
}

// GLib's one log writer for the process: writes as GLib's default writer does, then saves
// when the message is one of GDK's last words.
GLogWriterOutput WriteLogMessage(GLogLevelFlags level, const GLogField* fields, gsize count,
                                 gpointer data) {
    const GLogWriterOutput written = g_log_writer_default(level, fields, count, data);
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
            domain = FieldText(fields[i]);
        } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            message = FieldText(fields[i]);
        }
    }
    if (EndsGdksWaylandConnection(domain, message)) {
        SaveBetweenCommands(kStuckLoop);
    }
    return written;
}

}  // namespace

void SaveBeforeGdkEndsTheProgram() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        g_previous_io_handler = XSetIOErrorHandler(SaveBeforeXlibEnds);
        g_log_set_writer_func(WriteLogMessage, nullptr, nullptr);
    });
}

}  // namespace app
