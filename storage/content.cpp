/*
 * Hashes bytes fed in pieces, and hands the bytes of a list, a memory block or an open file to a
 * sink in pieces of at most kPiece. The hash runs full 32-byte blocks through four lanes and holds
 * the remainder in `pending_` until more bytes come or Value folds it in. The list's content
 * either passes its existing block on or builds the lines with their CR LF in a buffer that it
 * reuses, so a sink must be done with a piece before it returns.
 */
#include "storage/content.h"

#include <endian.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "catalogue/errors.h"
#include "storage/posix_io.h"

namespace storage {

using namespace catalogue;

namespace {

// Changing any of these three changes every hash, so one already kept on the disk would no longer
// match.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::size_t kPiece = 256 * 1024;

// `r` must stay between 1 and 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotate(std::uint64_t x, int r) noexcept {
    return (x << r) | (x >> (64 - r));
}

// The eight bytes as a little-endian word, so that a hash kept on the disk (the journal's)
// is the same on every machine.
std::uint64_t Word(const unsigned char* at) noexcept {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, as a block in the caller's bytes may start
    // at any address.
    std::memcpy(&word, at, sizeof word);
    return le64toh(word);
}

std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) noexcept {
    return Rotate(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

ContentHash::ContentHash() noexcept
    : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1}, pending_{} {}

void ContentHash::Round(const unsigned char* block) noexcept {
    lanes_[0] = Mix(lanes_[0], Word(block));
    lanes_[1] = Mix(lanes_[1], Word(block + 8));
    lanes_[2] = Mix(lanes_[2], Word(block + 16));
    lanes_[3] = Mix(lanes_[3], Word(block + 24));
}

// Between calls `pending_size_` stays below 32. Adding 40 bytes runs one round and holds 8; adding
// 30 more takes 24 to complete the block, runs it and holds 6.
void ContentHash::Update(std::string_view bytes) noexcept {
    auto at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    total_ += left;
    if (pending_size_ > 0) {
        const std::size_t take = std::min(left, sizeof pending_ - pending_size_);
        std::memcpy(pending_ + pending_size_, at, take);
        pending_size_ += take;
        at += take;
        left -= take;
        // Without this return the copy at the end would set `pending_size_` to 0 and lose the
        // bytes held.
        if (pending_size_ < sizeof pending_) {
            return;
        }
        Round(pending_);
        pending_size_ = 0;
    }
    for (; left >= 32; at += 32, left -= 32) {
        Round(at);
    }
    std::memcpy(pending_, at, left);
    pending_size_ = left;
}

// Changes no member, so more bytes may be added afterwards. With 13 bytes pending, one word and
// then five single bytes are mixed in.
std::uint64_t ContentHash::Value() const noexcept {
    std::uint64_t h =
        Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) + Rotate(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) {
        h = (h ^ Mix(0, lane)) * kPrime1 + kPrime3;
    }
    h += total_;
    std::size_t i = 0;
    for (; i + 8 <= pending_size_; i += 8) {
        h = Rotate(h ^ Mix(0, Word(pending_ + i)), 27) * kPrime1 + kPrime3;
    }
    for (; i < pending_size_; ++i) {
        h = Rotate(h ^ (pending_[i] * kPrime3), 11) * kPrime1;
    }
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    return h ^ (h >> 32);
}

std::uint64_t HashOf(std::string_view bytes) noexcept {
    ContentHash hash;
    hash.Update(bytes);
    return hash.Value();
}

std::uint64_t HashOfBlock(const LineStorage& storage) noexcept {
    return storage.BlockDigest(HashOf);
}

ListContent::ListContent(const CatalogueList& list) noexcept
    : list_(list), file_bytes_(list.FileBytes()) {
    if (file_bytes_) {
        size_ = file_bytes_->size();
        return;
    }
    // Must count as WriteTo writes: the lines "AB" and "" make 4 + 2 = 6 bytes.
    for (const std::string_view line : list.Lines()) {
        size_ += line.size() + 2;
    }
}

void ListContent::WriteTo(const ContentSink& sink) const {
    if (file_bytes_) {
        BytesContent(*file_bytes_).WriteTo(sink);
        return;
    }
    // A line holds at most 255 bytes: a piece always has room for one more with its CR LF.
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    std::size_t used = 0;
    for (const std::string_view line : list_.Lines()) {
        if (used + line.size() + 2 > kPiece) {
            sink({piece.get(), used});
            used = 0;
        }
        if (!line.empty()) {  // an empty line may have no bytes at all to copy from
            std::memcpy(piece.get() + used, line.data(), line.size());
            used += line.size();
        }
        piece[used++] = '\r';
        piece[used++] = '\n';
    }
    if (used > 0) {
        sink({piece.get(), used});
    }
}

void BytesContent::WriteTo(const ContentSink& sink) const {
    // substr shortens the last piece: 600000 bytes go out as 262144, 262144 and 75712.
    for (std::size_t at = 0; at < bytes_.size(); at += kPiece) {
        sink(bytes_.substr(at, kPiece));
    }
}

void FileContent::WriteTo(const ContentSink& sink) const {
    if (!WriteWholeTo(sink)) {
        throw FileError(failure::kReadFault);
    }
}

bool FileContent::WriteWholeTo(const ContentSink& sink) const {
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    for (std::uint64_t at = 0; at < size_; at += kPiece) {
        // The minimum is taken in 64 bits before the cast, so a large remainder is not cut down
        // first.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - at));
        if (!ReadExactlyAt(fd_, piece.get(), length, at)) {
            return false;
        }
        sink({piece.get(), length});
    }
    return true;
}

}  // namespace storage
