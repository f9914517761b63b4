#include "storage/catalogue_preload.h"

#include <algorithm>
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

CataloguePreload::CataloguePreload(std::unique_ptr<CatalogueSession> session) noexcept
    : session_(std::move(session)) {}

std::unique_ptr<CataloguePreload> CataloguePreload::Start(std::string path) {
    std::unique_ptr<CataloguePreload> preload(
        new CataloguePreload(std::make_unique<CatalogueSession>(std::move(path))));
    CatalogueSession& session = *preload->session_;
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
    try {
        artists_ = SortedArtistList(list_);
    } catch (...) {
        artists_.reset();  // the window makes them itself, and meets the same error there
    }
    const std::shared_ptr<const LineStorage> bytes = list_.Storage();
    loaded_.set_value();
    if (bytes) {
        HashOfBlock(*bytes);
    }
}

std::exception_ptr CataloguePreload::Finish(CatalogueList& list,
                                            std::optional<std::vector<Text>>* artists) {
    if (ran_) {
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
    list = std::move(list_);
    if (artists != nullptr) {
        *artists = std::move(artists_);
    }
    return std::exchange(error_, nullptr);
}

}  // namespace storage
