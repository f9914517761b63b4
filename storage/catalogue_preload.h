// The catalogue read while the program sets up its windows: the session over liste_cd.txt is
// opened (its lock taken) and, when it may read, the load runs on a thread of its own,
// so that a large catalogue costs the start
// little more than the toolkit's own set-up. The window takes the result when it is created
// (Finish), which waits for the thread; what the load raised comes back there, to be shown
// as a load on the window's own thread would be. No load runs when the name is a link placed
// by another user or another copy of the program holds the lock: the start ends then without
// reading anything. Plain C++, no Qt: it can start before the toolkit does.
// Part of the storage layer's door: the program includes it through storage.h.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_list.h"
#include "catalogue/text.h"
#include "storage/catalogue_session.h"

namespace storage {

class CataloguePreload {
public:
    // Opens the session over `path` and starts the load when the session may read (see
    // above); when no thread can be had, Finish loads instead. Raises std::bad_alloc.
    static std::unique_ptr<CataloguePreload> Start(std::string path = kCatalogueFileName);

    // Waits for the thread, when one runs. Raises nothing.
    ~CataloguePreload();
    CataloguePreload(const CataloguePreload&) = delete;
    CataloguePreload& operator=(const CataloguePreload&) = delete;

    // The session; it is being read while the load runs: only its lock and location may be
    // asked before Finish.
    CatalogueSession& Session() noexcept { return *session_; }

    // Waits for the load and puts what it read into `list` (cleared first). Returns what the
    // load raised (as CatalogueSession::Load raises it), or null. Call once.
    std::exception_ptr Finish(catalogue::CatalogueList& list);

    // Hands the session over, after Finish or when no load ran. Raises nothing.
    std::unique_ptr<CatalogueSession> TakeSession() noexcept { return std::move(session_); }

private:
    explicit CataloguePreload(std::unique_ptr<CatalogueSession> session) noexcept;
    // What the thread runs. Raises nothing.
    void Work() noexcept;

    std::unique_ptr<CatalogueSession> session_;
    // Set once the load is done; the thread then takes the hash of the
    // file's bytes that the save at exit compares (HashOfBlock), which nobody waits for.
    std::promise<void> loaded_;
    std::future<void> loaded_seen_ = loaded_.get_future();
    catalogue::CatalogueList list_;
    std::exception_ptr error_;
    std::thread thread_;
    bool ran_ = false;
};

// The artists that the artist combo lists for `list`: FillArtistList, in the order of
// TextLess (a stable sort; a list in order gives them so already). Raises std::bad_alloc.
std::vector<catalogue::Text> SortedArtistList(const catalogue::CatalogueList& list);

// The first of SortedArtistList(list), told without a pass over the list, when the list is in
// order and its first line, not empty, has an artist field of blanks and bytes that sort after
// the blank (no control character): then no artist sorts before that line's, since the artist
// of a line that sorts after it could sort first only where that line's padding blank meets a
// byte of the first line's artist that sorts before the blank. None otherwise (also for an
// empty list): the list must then be made. Raises std::bad_alloc.
std::optional<catalogue::Text> FirstSortedArtist(const catalogue::CatalogueList& list);

}  // namespace storage
