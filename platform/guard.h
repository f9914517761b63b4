// Guarded hooks and handlers: an error raised inside one ends it at that point and is
// shown in the error box (its message followed by "."), after which the program goes on.
// No error ever reaches Qt's event loop.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace platform {

// The message of an error, as shown to the user.
QString MessageOf(const std::exception_ptr& error);

// The kind of an error, for the box of an error that nothing caught.
QString KindOf(const std::exception_ptr& error);

// Shows the error box for the error.
void ReportError(const std::exception_ptr& error);

// Shows the system-modal box "Erreur de l'application" for an error that no hook or
// handler covers: its kind and its message, followed by "." where it has none.
void ReportUncaughtError(const std::exception_ptr& error);

// Runs `handler`; whatever it raises goes to the error box.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// A handler for a Qt connection that runs `handler` guarded.
template <typename Handler>
auto GuardedSlot(Handler handler) {
    return [handler = std::move(handler)](auto&&...) mutable { Guarded(handler); };
}

}  // namespace platform
