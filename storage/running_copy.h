// What a later start of the program and the copy that holds the catalogue's lock say to
// each other over the lock's socket (directory_lock.h), so that a second start brings the
// running window forward instead of refusing. The later start writes one fixed request,
// "SHOW\n" or "SHOW <token>\n" with the token the desktop gave it to bring a window
// forward; the running copy answers one byte, '1' when it asked the desktop to bring its
// window forward, '0' when it could not. The running copy reads requests only from its
// own user (the connection's credentials), never more than one short line, and takes
// nothing from it but the token's printable characters.
// Part of the storage layer's door: the program includes it through storage.h.
#pragma once

#include <cstddef>
#include <string>

namespace storage {

// The longest token handed on; a longer one is not sent.
inline constexpr std::size_t kMaxForwardToken = 512;

// The later start: sends the request over `connection` (DirectoryLock::HolderConnection)
// with `token` (left out when empty or not printable ASCII without spaces, or too long) and
// waits up to `timeout_ms` for the answer. Returns true when the running copy answered
// that it asked the desktop to bring its window forward. Raises nothing.
bool AskToComeForward(int connection, const std::string& token, int timeout_ms);

// The running copy: accepts one pending connection on `listening` without waiting and
// returns it (non-blocking) when its peer is this same user; a connection of anyone else is
// closed at once. Returns -1 and sets `more` to false when none is pending. Raises nothing.
int AcceptFromSameUser(int listening, bool& more);

// The running copy, as a request arrives on `connection`: reads what has come into
// `received` and tells whether the request is whole (its token, possibly empty, in
// `token`), still coming, or refused (not the request, too long, or the connection
// closed). Raises nothing.
enum class ForwardRequest { kWhole, kComing, kRefused };
ForwardRequest ReadForwardRequest(int connection, std::string& received, std::string& token);

// The running copy: writes the answer on `connection`. Raises nothing.
void AnswerForwardRequest(int connection, bool came_forward);

}  // namespace storage
