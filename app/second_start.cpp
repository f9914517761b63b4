/*
 * Serves both ends of a second start: the running copy listens for requests to show its window,
 * and the later start sends such a request or words the warning about who holds the lock. On the
 * running side, a socket notifier leads to accepting connections, and each accepted one gets its
 * own exchange object that reads, answers and deletes itself. Everything there runs on notifiers
 * and timers of the event loop, so requests are served only while it turns.
 */
#include "app/second_start.h"

#include <pwd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "catalogue/windows1252.h"
#include "platform/come_forward.h"
#include "storage/storage.h"

namespace app {

namespace {

using namespace catalogue::literals;

// How long the running copy waits for a connected start's request.
constexpr int kRequestTimeoutMs = 2000;

// "\r" starts a new line.
constexpr const char* kAlreadyOpen =
    "Phonodex est déjà ouvert sur le catalogue de ce dossier.\r"
    "Fermez l'autre fenêtre Phonodex avant d'en ouvrir une autre ..."_cp1252;
constexpr const char* kOpenByUserStart =
    "Phonodex est déjà ouvert sur le catalogue de ce "
    "dossier par l'utilisateur « "_cp1252;
constexpr const char* kOpenByUserEnd =
    " ».\rAttendez qu'il ferme sa fenêtre Phonodex avant d'ouvrir ce catalogue ..."_cp1252;
constexpr const char* kLockedByOther =
    "Un autre programme tient le verrou du catalogue de ce dossier.\r"
    "Fermez-le avant d'ouvrir Phonodex ..."_cp1252;

// The login name of `uid`, or its number where the system names none.
std::string UserName(uid_t uid) {
    // The strings in `entry` point into this buffer, so the name is copied out on return. An
    // unknown uid gives 0 with `found` null, and an entry too large for the buffer gives an error;
    // both end in the number.
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// The exchange with one connected start: its request, the window brought forward, the
// answer; the connection closes with this object.
class OneExchange : public QObject {
public:
    OneExchange(int connection, const std::function<QWidget*()>& window_to_show, QObject* parent)
        : QObject(parent),
          connection_(connection),
          window_to_show_(window_to_show),
          readable_(connection, QSocketNotifier::Read, this) {
        connect(&readable_, &QSocketNotifier::activated, this, &OneExchange::Read);
        // Bounds the whole exchange, so a start that connects and sends nothing, or only part of a
        // request, does not keep its descriptor open.
        QTimer::singleShot(kRequestTimeoutMs, this, &QObject::deleteLater);
    }
    ~OneExchange() override { ::close(connection_); }

private:
    void Read() {
        std::string token;
        // A request may arrive in pieces: `received_` keeps them between calls, and kComing leaves
        // the notifier on for the next one.
        switch (storage::ReadForwardRequest(connection_, received_, token)) {
            case storage::ForwardRequest::kComing:
                return;
            case storage::ForwardRequest::kWhole:
                storage::AnswerForwardRequest(
                    connection_,
                    platform::BringForward(window_to_show_(), QByteArray::fromStdString(token)));
                break;
            case storage::ForwardRequest::kRefused:
                break;
        }
        // deleteLater() acts only back in the event loop; a socket still readable until then would
        // call Read again.
        readable_.setEnabled(false);
        deleteLater();
    }

    int connection_;
    std::function<QWidget*()> window_to_show_;
    QSocketNotifier readable_;
    std::string received_;
};

}  // namespace

ForwardRequests::ForwardRequests(int listening, std::function<QWidget*()> window_to_show)
    : listening_(listening), window_to_show_(std::move(window_to_show)) {
    if (listening_ < 0) {
        return;
    }
    auto* pending = new QSocketNotifier(listening_, QSocketNotifier::Read, this);
    connect(pending, &QSocketNotifier::activated, this, &ForwardRequests::AcceptPending);
}

void ForwardRequests::AcceptPending() {
    bool more = true;
    // A negative result skips one connection without ending the loop; only `more` does.
    while (more) {
        const int connection = storage::AcceptFromSameUser(listening_, more);
        if (connection >= 0) {
            Exchange(connection);
        }
    }
}

void ForwardRequests::Exchange(int connection) {
    // Owned by this object, so exchanges still open end with it.
    new OneExchange(connection, window_to_show_, this);
}

bool AskRunningCopyToComeForward(const storage::DirectoryLock& lock) {
    return storage::AskToComeForward(lock.HolderConnection(),
                                     platform::ActivationToken().toStdString(),
                                     kForwardAnswerTimeoutMs);
}

std::string BusyMessage(const storage::DirectoryLock& lock) {
    const auto holder = lock.HolderUser();
    if (!holder) {
        return kLockedByOther;
    }
    if (*holder == ::geteuid()) {
        return kAlreadyOpen;
    }
    std::string name = UserName(*holder);
    // A name the code page cannot hold is given by its number.
    std::string converted(name.size(), '\0');
    // The output never outgrows the input: "é" takes two bytes in UTF-8 and one in Windows-1252,
    // so "Zoé" goes from 4 bytes to 3 and is cut to that size.
    const std::size_t size = catalogue::Windows1252Of(name, converted.data());
    converted =
        size == catalogue::kNotWindows1252 ? std::to_string(*holder) : converted.substr(0, size);
    return kOpenByUserStart + converted + kOpenByUserEnd;
}

}  // namespace app
