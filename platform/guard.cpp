#include "platform/guard.h"

#include <mutex>
#include <new>

#include "catalogue/errors.h"
#include "platform/message_boxes.h"
#include "platform/text_bridge.h"

namespace platform {

namespace {

// Never destroyed, so that a thread still running at the process's exit never meets a
// destroyed gate.
std::timed_mutex& g_gate = *new std::timed_mutex;
// How deep the calling thread is in guarded calls; the gate is held while it is above 0.
thread_local int t_depth = 0;
// True once the calling thread's outermost command has changed the list.
thread_local bool t_changed = false;
// How deep the calling thread is in telling what its command did.
thread_local int t_telling = 0;

}  // namespace

CommandScope::CommandScope() noexcept {
    if (t_depth++ == 0) {
        g_gate.lock();
        t_changed = false;
    }
}

CommandScope::~CommandScope() {
    if (--t_depth == 0) {
        t_changed = false;
        g_gate.unlock();
    }
}

TellingScope::TellingScope() noexcept {
    ++t_telling;
}

TellingScope::~TellingScope() {
    --t_telling;
}

void CountTheChange() {
    if (t_changed) {
        throw CommandRuleError("Une commande ne change la liste du catalogue qu'une fois");
    }
    t_changed = true;
}

void CheckModalWait() {
    if (t_depth > 0 && t_changed && t_telling == 0) {
        throw CommandRuleError(
            "Une commande ne demande plus rien après avoir changé la liste du catalogue");
    }
}

// The depth and the command's change are put aside while the modal loop runs: the handlers
// it runs take the gate again as outermost calls, each with its own change.
ModalWaitScope::ModalWaitScope() noexcept
    : depth_(t_depth), changed_(t_changed), telling_(t_telling) {
    if (depth_ > 0) {
        t_depth = 0;
        t_changed = false;
        t_telling = 0;
        g_gate.unlock();
    }
}

ModalWaitScope::~ModalWaitScope() {
    if (depth_ > 0) {
        g_gate.lock();
        t_depth = depth_;
        t_changed = changed_;
        t_telling = telling_;
    }
}

bool InsideCommand() noexcept {
    return t_depth > 0;
}

bool TakeCommandGate(std::chrono::milliseconds patience) noexcept {
    return g_gate.try_lock_for(patience);
}

void LetGoOfCommandGate() noexcept {
    g_gate.unlock();
}

QString MessageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const catalogue::CatalogueError& e) {
        return BoxText(e.what());  // a carriage return starts a new line, as in every box
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Mémoire insuffisante");  // what() is not for the user
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erreur inconnue");
    }
}

QString KindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const catalogue::CatalogueError& e) {
        return ToQt(e.Kind());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Mémoire insuffisante");
    } catch (...) {
        return QStringLiteral("Erreur");
    }
}

void ReportError(const std::exception_ptr& error) {
    const TellingScope telling;
    try {
        Dialogs().ShowErrorBox(MessageOf(error) + ".");
    } catch (...) {
        // The box itself failed; nothing more can be shown.
    }
}

void ReportUncaughtError(const std::exception_ptr& error) {
    QString text = KindOf(error) + " : " + MessageOf(error);
    if (!text.endsWith('.')) {
        text += '.';
    }
    const TellingScope telling;
    try {
        Dialogs().ShowApplicationError(text);
    } catch (...) {
    }
}

}  // namespace platform
