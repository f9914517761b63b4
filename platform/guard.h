// Guarded hooks and handlers: an error raised inside one ends it at that point and is
// shown in the error box (its message followed by "."), after which the program goes on.
// No error ever reaches Qt's event loop.
//
// The command gate: the catalogue list changes only inside hooks and handlers on the UI
// thread, and every one of them runs through Guarded, which holds the gate while its code
// runs (a nested handler inherits it) and lets it go only while the handler waits in a
// modal window's own event loop (WithoutCommandGate), where nothing of the handler runs.
// Another thread that holds the gate therefore knows that no command is changing the
// list, and that none starts until it lets go.
#pragma once

#include <QString>
#include <chrono>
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

// The calling thread's hold of the command gate for one guarded call: taken unless the
// thread holds it already, let go at the end of the outermost call. Raises nothing.
class CommandScope {
public:
    CommandScope() noexcept;
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
};

// Runs `handler` holding the command gate; whatever it raises goes to the error box.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    const CommandScope command;
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// The calling thread's hold of the command gate let go for as long as it lives, and taken
// back at its end; nothing when the thread held none. Raises nothing.
class ModalWaitScope {
public:
    ModalWaitScope() noexcept;
    ~ModalWaitScope();
    ModalWaitScope(const ModalWaitScope&) = delete;
    ModalWaitScope& operator=(const ModalWaitScope&) = delete;

private:
    int depth_;
};

// Runs `wait` (a modal window's event loop) with the calling thread's hold of the command
// gate let go, and takes it back before returning what `wait` returned. Raises what `wait`
// raises. Every modal window and box of the program runs through it (modal.h).
template <typename Wait>
auto WithoutCommandGate(Wait&& wait) {
    const ModalWaitScope waiting;
    return std::forward<Wait>(wait)();
}

// True when the calling thread holds the command gate (it is inside a guarded call).
bool InsideCommand() noexcept;

// Takes the command gate for a thread that runs no command, waiting at most `patience`
// for the running command to end; true when taken. The gate is kept until
// LetGoOfCommandGate. Raises nothing.
bool TakeCommandGate(std::chrono::milliseconds patience) noexcept;
void LetGoOfCommandGate() noexcept;

// A handler for a Qt connection that runs `handler` guarded.
template <typename Handler>
auto GuardedSlot(Handler handler) {
    return [handler = std::move(handler)](auto&&...) mutable { Guarded(handler); };
}

}  // namespace platform
