/*
 * Carries a one-line request and a one-byte answer between a later start of the program and the
 * copy already running. The asker sends its line and waits for the byte until a deadline. The
 * other side takes a connection only from its own user, gathers the line over as many reads and
 * calls as it needs, then answers. No connection passed in is closed here, nor one handed back, so
 * closing them is left to the caller.
 */
#include "storage/running_copy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace storage {

namespace {

constexpr const char kRequest[] = "SHOW";

// True when `token` may be handed on: printable ASCII without spaces, not too long.
bool Printable(const std::string& token) {
    return !token.empty() && token.size() <= kMaxForwardToken &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

bool AskToComeForward(int connection, const std::string& token, int timeout_ms) {
    if (connection < 0) {
        return false;
    }
    std::string request = kRequest;
    // A token that fails the check is dropped rather than refused: the request still goes out, as
    // the bare "SHOW" line.
    if (Printable(token)) {
        request += ' ' + token;
    }
    request += '\n';
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE could end
    // the process.
    if (::send(connection, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return false;  // a short line fits the socket's buffer at once, or never
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so an interrupted wait resumes with what is left: of 500 ms, a
    // signal after 200 leaves 300, not 500 again.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready{connection, POLLIN, 0};
        const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char answer = 0;
        const ssize_t got = polled > 0 ? ::recv(connection, &answer, 1, 0) : -1;
        if (got < 0 && polled > 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got != 1) {
            // Given up: the running copy, should it read the request later, finds the
            // connection closed and leaves it.
            ::shutdown(connection, SHUT_RDWR);
        }
        return got == 1 && answer == '1';
    }
}

int AcceptFromSameUser(int listening, bool& more) {
    more = true;
    for (;;) {
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            more = false;
            return -1;
        }
        ucred credentials{};
        socklen_t size = sizeof credentials;
        // The kernel supplies these credentials, not the peer's own bytes. A failed lookup counts
        // as another user.
        if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
            credentials.uid == ::geteuid()) {
            return connection;
        }
        ::close(connection);  // another user (its copy asking who holds the lock): no request
    }
}

ForwardRequest ReadForwardRequest(int connection, std::string& received, std::string& token) {
    // The size of kRequest counts its closing NUL, which stands in for the space before the token:
    // 5 + 512 + 1 = 518 bytes, the longest valid line with its newline.
    constexpr std::size_t kLongest = sizeof kRequest + kMaxForwardToken + 1;
    char buffer[kLongest + 1];
    for (;;) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The bytes so far stay in `received`, so the caller must pass the same string again when
        // more arrives.
        if (got < 0 && errno == EAGAIN) {
            return ForwardRequest::kComing;
        }
        if (got <= 0) {
            return ForwardRequest::kRefused;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        const std::size_t end = received.find('\n');
        if (end == std::string::npos) {
            if (received.size() > kLongest) {
                return ForwardRequest::kRefused;
            }
            continue;
        }
        const std::string line = received.substr(0, end);
        pollfd hung_up{connection, POLLRDHUP, 0};
        if (::poll(&hung_up, 1, 0) > 0 && (hung_up.revents & (POLLRDHUP | POLLHUP)) != 0) {
            return ForwardRequest::kRefused;  // a request its sender gave up
        }
        if (line == kRequest) {
            token.clear();
            return ForwardRequest::kWhole;
        }
        const std::string prefix = std::string(kRequest) + ' ';
        if (line.compare(0, prefix.size(), prefix) == 0 && Printable(line.substr(prefix.size()))) {
            token = line.substr(prefix.size());
            return ForwardRequest::kWhole;
        }
        return ForwardRequest::kRefused;
    }
}

void AnswerForwardRequest(int connection, bool came_forward) {
    const char answer = came_forward ? '1' : '0';
    [[maybe_unused]] const ssize_t sent = ::send(connection, &answer, 1, MSG_NOSIGNAL);
}

}  // namespace storage
