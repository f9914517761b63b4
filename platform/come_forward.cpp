/*
 * Brings an existing window to the front on X or Wayland, using the credentials a launcher passes
 * in the environment. KeepActivationToken copies them into two file-level variables,
 * ActivationToken picks the one that suits the running platform, and BringForward spends a token
 * on a window. On X the request is a client message sent to the root window through Qt's own
 * connection; on Wayland it goes through Qt's requestActivate. The capture has to come before the
 * application object exists, while the other two calls need that object, because they depend on
 * the platform name.
 */
#include "platform/come_forward.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

QByteArray g_activation_token;
QByteArray g_startup_id;

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    // The intern request creates a name the server does not know yet, so XCB_ATOM_NONE here means
    // the request itself failed.
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// True when the window manager on `root` lists `atom` among what it supports.
bool WindowManagerSupports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 16384),
            nullptr),
        &std::free);
    // A property that is not set comes back with format 0, so this also covers a root window
    // without the list.
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each atom takes 4, so 40 bytes are 10 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (atoms[i] == atom) {
            return true;
        }
    }
    return false;
}

// The time of the launcher's click in a startup id ("..._TIME<time>"), or 0 (the current
// time) when it has none.
uint32_t LaunchTime(const QByteArray& startup_id) {
    // The last occurrence counts, since the text before it may hold the same letters. "_TIME" is 5
    // characters long, so "pc-7_TIME1234" gives 1234, while "pc-7_TIME12x" fails to convert and
    // gives 0.
    const qsizetype at = startup_id.lastIndexOf("_TIME");
    if (at < 0) {
        return XCB_CURRENT_TIME;
    }
    bool ok = false;
    const uint32_t time = startup_id.mid(at + 5).toUInt(&ok);
    return ok ? time : XCB_CURRENT_TIME;
}

// Tells the launcher that the start of `startup_id` is over (the startup notification's
// "remove" message, sent in pieces of 20 bytes to the root window), so that its busy
// cursor or spinner stops.
void EndStartupNotification(xcb_connection_t* connection, xcb_window_t root, xcb_window_t from,
                            const QByteArray& startup_id) {
    QByteArray message = "remove: ID=";
    for (const char c : startup_id) {
        if (c == '"' || c == '\\' || c == ' ') {
            message += '\\';
        }
        message += c;
    }
    // The terminating zero is part of the message and tells the receiver where the pieces end.
    message += '\0';
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    // A 30-character id with nothing to escape makes 11 + 30 + 1 = 42 bytes, sent as pieces of 20,
    // 20 and 2. Receivers join the pieces by the sending window, and only the first carries the
    // BEGIN type.
    for (qsizetype at = 0; at < message.size(); at += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = from;
        event.type = at == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + at,
                    static_cast<std::size_t>(std::min<qsizetype>(20, message.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

bool ActivateOnX(QWidget* window, const QByteArray& startup_id) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // internalWinId does not create a native window; it is 0 when there is none yet.
    if (!x11 || !x11->connection() || !window->internalWinId()) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE || !WindowManagerSupports(connection, root, active)) {
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->internalWinId());
    event.type = active;
    event.data.data32[0] = 2;  // on the user's behalf: the user started the program again
    event.data.data32[1] = LaunchTime(startup_id);
    event.data.data32[2] = XCB_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    if (!startup_id.isEmpty()) {
        EndStartupNotification(connection, root, event.window, startup_id);
    }
    // xcb only queues the events, and nothing after them waits for a reply, so without the flush
    // they could stay in the buffer.
    xcb_flush(connection);
    return true;
}

}  // namespace

void KeepActivationToken() {
    g_activation_token = qgetenv("XDG_ACTIVATION_TOKEN");
    g_startup_id = qgetenv("DESKTOP_STARTUP_ID");
}

QByteArray ActivationToken() {
    if (OnWayland() && !g_activation_token.isEmpty()) {
        return g_activation_token;
    }
    return g_startup_id;
}

bool BringForward(QWidget* window, const QByteArray& token) {
    if (!window || !window->isVisible() || !window->windowHandle()) {
        return false;
    }
    const bool wayland = OnWayland();
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // An empty token is refused only on Wayland; on X the request then goes out with time 0 and no
    // startup notification is ended.
    if ((!wayland && !x11) || (wayland && token.isEmpty())) {
        return false;
    }
    if (window->isMinimized()) {
        // Only the minimized bit is cleared, so a maximized window comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->raise();
    if (x11) {
        return ActivateOnX(window, token);
    }
    // Qt's Wayland plugin activates a window with the token it finds in this variable.
    qputenv("XDG_ACTIVATION_TOKEN", token);
    window->windowHandle()->requestActivate();
    return true;
}

}  // namespace platform
