#include "app/system_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <csignal>

#include "storage/save_at_process_exit.h"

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

QtMessageHandler g_previous_handler = nullptr;

// How many more messages, counting this one, a debugging variable lets pass before Qt
// makes one fatal: QT_FATAL_WARNINGS=N (or any other text, for N = 1) for warnings and
// criticals, QT_FATAL_CRITICALS=N for criticals; 0 when it is not set.
int FatalCountdown(const char* variable) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(variable, &ok);
    return ok ? n : qEnvironmentVariableIsEmpty(variable) ? 0 : 1;
}

// True when Qt aborts the program after handing this message on, as Qt itself counts.
bool EndsTheProgram(QtMsgType type) {
    static int warnings = FatalCountdown("QT_FATAL_WARNINGS");
    static int criticals = FatalCountdown("QT_FATAL_CRITICALS");
    const auto turn = [](int& countdown) { return countdown > 0 && --countdown == 0; };
    switch (type) {
        case QtFatalMsg:
            return true;
        case QtCriticalMsg:
            return turn(criticals) || turn(warnings);
        case QtWarningMsg:
            return turn(warnings);
        default:
            return false;
    }
}

void HandleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (EndsTheProgram(type)) {
        catalogue::RunSaveAtProcessExit();  // once only, and it raises nothing
    }
    g_previous_handler(type, context, text);
}

}  // namespace

void SaveOnFatalMessage() {
    if (g_previous_handler == nullptr) {
        g_previous_handler = qInstallMessageHandler(HandleMessage);
    }
}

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
