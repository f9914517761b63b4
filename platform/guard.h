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
//
// The command rule, which makes that true: a command asks its last question before it
// changes the catalogue list, and changes it in one call. Every change of the list goes
// through ChangeList, which holds the rule for the command it runs in: a second change in
// the same command, or a box or modal window after its change, raises CommandRuleError
// before anything happens, so that a half-changed list is never left for a save that runs
// while the command waits. What the command tells after its change goes through
// TellAfterTheChange; the error box of an error tells too (ReportError).
#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace platform {

// The message of an error, as shown to the user.
QString MessageOf(const std::exception_ptr& error);

// The kind of an error, for the box of an error that nothing caught.
QString KindOf(const std::exception_ptr& error);

// Shows the error box for the error; the box tells, so it may follow a command's change of
// the list (the rule below).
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

// A command that breaks the command rule: a programming error, raised before the change or
// the wait that would break it.
class CommandRuleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Marks the start and the end of what a command tells after its change; a box or modal
// window may then wait. Raises nothing.
class TellingScope {
public:
    TellingScope() noexcept;
    ~TellingScope();
    TellingScope(const TellingScope&) = delete;
    TellingScope& operator=(const TellingScope&) = delete;
};

// Runs `handler` holding the command gate; whatever it raises goes to the error box, which
// tells what happened and may follow the command's change.
template <typename Handler>
void Guarded(Handler&& handler) noexcept {
    const CommandScope command;
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// Before a change of the list by the calling command: raises CommandRuleError when the
// command has changed the list already, else counts this change as its one change.
void CountTheChange();

// Before a box or a modal window waits: raises CommandRuleError when the calling command has
// changed the list and is not telling what it did.
void CheckModalWait();

// The one door for a change of the catalogue list: runs `change` (one call that changes the
// list) as the one change of the calling command, holding the command gate (a call outside
// any command is a command of its own). Raises CommandRuleError by the rule above, else what
// `change` raises (the change counts all the same: a failed load leaves what it read).
template <typename Change>
void ChangeList(Change&& change) {
    const CommandScope command;
    CountTheChange();
    std::forward<Change>(change)();
}

// Runs `tell` (boxes that tell what the command did) where a modal wait may follow the
// command's change. Raises what `tell` raises.
template <typename Tell>
void TellAfterTheChange(Tell&& tell) {
    const TellingScope telling;
    std::forward<Tell>(tell)();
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
    bool changed_;
    int telling_;
};

// Runs `wait` (a modal window's event loop) with the calling thread's hold of the command
// gate let go, and takes it back before returning what `wait` returned. Raises
// CommandRuleError as CheckModalWait does, else what `wait` raises. Every modal window and
// box of the program runs through it (modal.h).
template <typename Wait>
auto WithoutCommandGate(Wait&& wait) {
    CheckModalWait();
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
