// A second start of the program on a catalogue that a running copy holds. The second start
// asks the running copy of the same user, over the lock's socket, to bring its window
// forward (running_copy.h, come_forward.h) and ends with no box when it did; where it
// cannot (another user's copy, a copy that does not answer within two seconds, a desktop
// that offers no way), the second start says in a box who holds the catalogue and ends.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QWidget;

namespace storage {
class DirectoryLock;
}

namespace app {

// How long a second start waits for the running copy's answer.
inline constexpr int kForwardAnswerTimeoutMs = 2000;

// The running copy's side: accepts the requests of later starts on `listening` (the lock's
// listening socket; -1 takes none) for as long as it lives, and brings forward the window
// that `window_to_show` names (null: none shown, the answer is no). The descriptor must
// outlive this object.
class ForwardRequests : public QObject {
public:
    ForwardRequests(int listening, std::function<QWidget*()> window_to_show);

private:
    void AcceptPending();
    void Exchange(int connection);

    int listening_;
    std::function<QWidget*()> window_to_show_;
};

// The second start's side: true when the running copy that holds `lock` (busy, of this
// user) brought its window forward. Raises nothing.
bool AskRunningCopyToComeForward(const storage::DirectoryLock& lock);

// The warning, in Windows-1252, that a second start shows when the running copy could not
// come forward: who holds the catalogue's lock, as far as the system tells.
std::string BusyMessage(const storage::DirectoryLock& lock);

}  // namespace app
