/*
 * Finds the window that a new modal window belongs to, ties the two together and runs the dialog's
 * event loop. The owner is set before the dialog is shown, so the window system knows of it from
 * the start.
 */
#include "platform/modal.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

#include "platform/guard.h"
#include "platform/keyboard.h"

namespace platform {

QWidget* OwnerWindow(const QWidget* except) {
    const auto usable = [except](QWidget* window) {
        return window && window != except && window->isVisible() ? window : nullptr;
    };
    if (QWidget* modal = usable(QApplication::activeModalWidget())) {
        return modal;
    }
    if (QWidget* active = usable(QApplication::activeWindow())) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The exact type test passes over dialogs, popups and tool tips, which are top-level
        // widgets too.
        if (usable(window) && window->windowType() == Qt::Window) {
            return window;
        }
    }
    return nullptr;
}

int ExecModal(QDialog& dialog) {
    if (QWidget* owner = OwnerWindow(&dialog)) {
        dialog.winId();  // its native window, which the owner is set on
        if (QWindow* window = dialog.windowHandle()) {
            window->setTransientParent(owner->window()->windowHandle());
        }
    }
    // The gate wrapper is the inner one, so it has finished before the focus is given back.
    return GivingTheFocusBack(
        [&dialog] { return WithoutCommandGate([&dialog] { return dialog.exec(); }); });
}

}  // namespace platform
