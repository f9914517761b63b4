#include "platform/icon_name.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

namespace platform {

namespace {

// Writes WM_ICON_NAME of the window's X11 window; nothing on another window system.
void SetX11IconName(QWidget* window, const QString& name) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window->internalWinId()) {
        return;
    }
    // The property holds Latin-1 text (type STRING); the Freedesktop one holds UTF-8.
    const QByteArray latin1 = name.toLatin1();
    xcb_connection_t* connection = x11->connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->internalWinId()), XCB_ATOM_WM_ICON_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(latin1.size()),
                        latin1.constData());
    xcb_flush(connection);
}

class IconNamer : public QObject {
public:
    IconNamer(QWidget* window, const QString& name) : QObject(window), name_(name) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The native window exists once the window is shown; it may be made anew later.
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) {
            SetX11IconName(static_cast<QWidget*>(watched), name_);
        }
        return false;
    }

private:
    QString name_;
};

}  // namespace

void SetIconName(QWidget* window, const QString& name) {
    window->setWindowIconText(name);
    window->installEventFilter(new IconNamer(window, name));
    SetX11IconName(window, name);
}

}  // namespace platform
