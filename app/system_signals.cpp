#include "system_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <csignal>

namespace app {

namespace {

int g_pipe[2] = {-1, -1};

void HandleSignal(int) {
    const char byte = 1;
    // Nothing else is safe here; the event loop reads the byte.
    [[maybe_unused]] const ssize_t wrote = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

SystemSignals::SystemSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemSignals::OnSignal);
    struct sigaction action {};
    action.sa_handler = HandleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

SystemSignals::~SystemSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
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
    char bytes[16];
    [[maybe_unused]] const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
    Request();
}

void SystemSignals::Request() {
    requested_ = true;
    emit quitRequested();
}

}  // namespace app
