/*
 * Runs a session's load on a background thread and passes the resulting list, with any exception,
 * to the thread that asks for it. Start settles the lock and location before launching Work; Work
 * fills list_ and error_, then fulfils a promise that Finish waits on before moving both out. Two
 * helpers derive sorted artists from a list, one of them from its first line alone.
 */
#include "storage/catalogue_preload.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "catalogue/collation.h"
#include "catalogue/errors.h"
#include "storage/content.h"

namespace storage {

using namespace catalogue;

std::vector<Text> SortedArtistList(const CatalogueList& list) {
    std::vector<Text> artists;
    FillArtistList(list, artists);
    const auto less = [](const Text& a, const Text& b) { return TextLess(a, b); };
    if (!std::is_sorted(artists.begin(), artists.end(), less)) {
        std::stable_sort(artists.begin(), artists.end(), less);
    }
    return artists;
}

std::optional<Text> FirstSortedArtist(const CatalogueList& list) {
    if (list.Count() == 0 || !list.InOrder() || list.Get(0).empty()) {
        return std::nullopt;
    }
    const std::string_view artist = ReadField(list.Get(0), kEntryLine.artist);
    const auto& ranks = CollationRanks();
    const std::uint8_t blank = ranks[static_cast<unsigned char>(' ')];
    for (const char byte : artist) {
        // Blanks are let through, so padding and inner blanks, as in "A B", do not force the full
        // list; another byte ranking equal to the blank does.
        if (byte != ' ' && ranks[static_cast<unsigned char>(byte)] <= blank) {
            return std::nullopt;
        }
    }
    return RightTrim(artist);
}

CataloguePreload::CataloguePreload(std::unique_ptr<CatalogueSession> session) noexcept
    : session_(std::move(session)) {}

std::unique_ptr<CataloguePreload> CataloguePreload::Start(std::string path) {
    std::unique_ptr<CataloguePreload> preload(
        new CataloguePreload(std::make_unique<CatalogueSession>(std::move(path))));
    CatalogueSession& session = *preload->session_;
    // Only a busy lock forbids reading; a lock that is merely unavailable still lets the load run.
    bool may_read = session.Lock() != CatalogueSession::LockState::kBusy;
    try {
        session.CheckLocation();
    } catch (const ForeignLinkError&) {
        may_read = false;
    }
    if (may_read) {
        try {
            preload->thread_ = std::thread([raw = preload.get()] { raw->Work(); });
            preload->ran_ = true;
        } catch (const std::system_error&) {
            // No thread to be had: Finish loads on the caller's thread.
        }
    }
    return preload;
}

CataloguePreload::~CataloguePreload() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CataloguePreload::Work() noexcept {
    try {
        session_->Load(list_);
    } catch (...) {
        error_ = std::current_exception();
        loaded_.set_value();
        return;
    }
    // Taken before the promise is fulfilled, because Finish may move list_ away right after; this
    // reference keeps the block alive while it is hashed.
    const std::shared_ptr<const LineStorage> bytes = list_.Storage();
    loaded_.set_value();
    if (bytes) {
        HashOfBlock(*bytes);
    }
}

std::exception_ptr CataloguePreload::Finish(CatalogueList& list) {
    if (ran_) {
        // Waits on the promise rather than joining, so the hash may still be running when Finish
        // returns; the destructor joins.
        loaded_seen_.wait();
    } else {
        // Nothing was read: the window loads as it would without a preload.
        try {
            session_->Load(list_);
        } catch (...) {
            error_ = std::current_exception();
        }
        ran_ = true;
    }
    // Moved even after a failure, so the lines read before it reach the caller.
    list = std::move(list_);
    return std::exchange(error_, nullptr);
}

}  // namespace storage
