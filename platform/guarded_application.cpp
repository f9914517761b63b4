/*
 * Wraps Qt's event delivery in a catch-all, behind the handlers that Guarded already covers.
 */
#include "platform/guarded_application.h"

#include "platform/guard.h"

namespace platform {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(std::current_exception());
        // The sender sees the event as handled, though its handler stopped partway.
        return true;
    }
}

}  // namespace platform
