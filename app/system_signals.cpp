#include "system_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace app {

namespace {

int g_pipe[2] = {-1, -1};

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void HandleSignal(int) {
    // The handler may interrupt any code between a failed call and its reading of errno
    // (the save deciding how to write, for one): errno must come back as it was.
    const int saved_errno = errno;
    const char byte = 1;
    // Nothing else is safe here; the event loop reads the byte. When the socket is full
    // (a burst of signals) the write fails, and one byte is enough.
    [[maybe_unused]] const ssize_t wrote = ::write(g_pipe[1], &byte, 1);
    errno = saved_errno;
}

void SetDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

// Reads every byte already waiting in the socket, without blocking.
void Drain() {
    char bytes[64];
    while (::recv(g_pipe[0], bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

void IgnoreWriteSignals() {
    for (int signal : {SIGXFSZ, SIGPIPE}) {
        SetDisposition(signal, SIG_IGN);
    }
}

SystemSignals::SystemSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    Drain();  // what an earlier run of the frame left behind
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemSignals::OnSignal);
    for (int signal : kQuitSignals) {
        SetDisposition(signal, HandleSignal);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

SystemSignals::~SystemSignals() {
    // Never back to the default: a late signal would kill the program with its catalogue
    // saved but an exit status that says otherwise.
    for (int signal : kQuitSignals) {
        SetDisposition(signal, SIG_IGN);
    }
}

bool SystemSignals::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        Request();
        return true;
    }
    return false;
}

void SystemSignals::OnSignal() {
    Drain();
    Request();
}

void SystemSignals::Request() {
    requested_ = true;
    emit quitRequested();
}

}  // namespace app
