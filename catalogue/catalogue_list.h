// The catalogue list and the search's result list: ordered lists of lines, indexed from 0,
// that hold each line as a view of bytes that never change or move. A list's lines lie in
// a LineStorage shared by every copy of the list: the bytes of the file it was loaded from,
// and an arena for the lines put in later. A copy of a list copies only its index, and a
// result list refers to the catalogue lines it was made from instead of holding a text of
// its own for each result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/large_array.h"
#include "catalogue/text.h"

namespace catalogue {

// Bytes of lines that stay where they are for as long as the storage lives: a block given
// at the start (a file's bytes) and an arena that only grows. Never shared across threads.
class LineStorage {
public:
    LineStorage() = default;
    explicit LineStorage(ByteBlock block) : block_(std::move(block)) {}
    LineStorage(const LineStorage&) = delete;
    LineStorage& operator=(const LineStorage&) = delete;

    // The block given at the start.
    std::string_view Block() const noexcept { return block_.View(); }

    // Copies the line into the arena and returns its stored bytes. Raises std::bad_alloc.
    std::string_view Store(std::string_view line);

    // `digest(Block())`, taken once however many threads ask (a second one waits for the
    // first): the callers all pass the same function. Raises what `digest` raises.
    template <typename Digest>
    std::uint64_t BlockDigest(Digest&& digest) const {
        std::call_once(digest_once_, [&] { digest_ = digest(Block()); });
        return digest_;
    }

private:
    ByteBlock block_;
    mutable std::once_flag digest_once_;
    mutable std::uint64_t digest_ = 0;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;  // the unused end of the last chunk
    std::size_t room_ = 0;
};

// A line of a list in one word: the address of its stored bytes and its length (at most
// 255, as every list line) share 64 bits, so that the index of a million lines costs 8 MB,
// not the 16 MB of a view. It reads as the view of the line and is made from one; the line
// must lie below 2^56, as every user-space address of Linux does, and only its first 255
// bytes are kept.
class LineRef {
public:
    LineRef() = default;
    LineRef(std::string_view line) noexcept  // NOLINT(google-explicit-constructor)
        : word_(reinterpret_cast<std::uintptr_t>(line.data()) << 8 |
                std::min<std::size_t>(line.size(), kMaxTextLength)) {}

    const char* data() const noexcept { return reinterpret_cast<const char*>(word_ >> 8); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(word_ & 0xFF); }
    std::string_view View() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return View(); }  // NOLINT

    // The same bytes, as for two views.
    friend bool operator==(LineRef a, std::string_view b) noexcept { return a.View() == b; }

private:
    static_assert(sizeof(std::uintptr_t) == 8 && kMaxTextLength == 0xFF);
    std::uintptr_t word_ = 0;
};

// The lines of a list in their order.
using LineIndex = std::vector<LineRef, LargeAllocator<LineRef>>;

// The catalogue list. Add inserts a line at its sorted place by TextLess (after the lines
// that compare equal to it); Replace puts a line in place without sorting it in. Every line
// is cut to its first 255 bytes on the way in.
class CatalogueList {
public:
    // The number of lines the list can take before Add raises ListInsertError.
    static constexpr std::size_t kDefaultCapacity = 16'000'000;

    explicit CatalogueList(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    std::size_t Count() const noexcept { return lines_.size(); }
    std::size_t Capacity() const noexcept { return capacity_; }

    // The line at `index`; the view stays valid while this list or a copy of it lives.
    // Raises ListIndexError outside 0 .. Count() - 1.
    std::string_view Get(std::size_t index) const;

    // Inserts the line at its sorted place, after the lines equal to it, and returns its
    // index. Raises ListInsertError when the list is full, leaving it unchanged.
    std::size_t Add(std::string_view line);

    // Inserts a batch as if each line were added by Add in turn, in one merge. When
    // `owner` is given the lines lie in its bytes and are kept there; otherwise each is
    // copied into the list's storage. Lines beyond the capacity are not added and
    // ListInsertError is raised after the others are in.
    void AddBatch(LineIndex lines, std::shared_ptr<LineStorage> owner = nullptr);
    // The same for a batch of lines of at most 255 bytes in the order that SortAsAdded
    // gives, neither of which is checked.
    void AddSorted(LineIndex lines, std::shared_ptr<LineStorage> owner = nullptr);

    // Puts the line at `index` without sorting it in. Raises ListIndexError outside
    // 0 .. Count() - 1 before anything changes.
    void Replace(std::size_t index, std::string_view line);

    // Removes the line at `index`; an index outside the list does nothing.
    void Delete(std::size_t index) noexcept;

    // Removes every line. Raises nothing.
    void Clear() noexcept;

    // A number that changes with every change of the list (Add, AddBatch, Replace, Delete,
    // Clear), so that a caller can tell whether the list changed since it last looked. No two
    // lists get the same number from a change: lists of one revision hold the same lines at
    // the same places (one is a copy of the other, or both are empty and never changed).
    std::uint64_t Revision() const noexcept { return revision_; }

    // True when the lines stand in the order of TextLess: always, but after a Replace that
    // put a line out of it (until the next Clear). Lets a reader search by halves.
    bool InOrder() const noexcept { return in_order_; }

    // Every line, in order.
    const LineIndex& Lines() const noexcept { return lines_; }

    // The storage that holds the lines, shared with the copies of the list (null while
    // nothing was put in since the list was made or cleared).
    std::shared_ptr<const LineStorage> Storage() const noexcept { return storage_; }

    // The list's lines, each followed by CR LF, when they are its storage's block as it is:
    // a file loaded as it was saved, not changed since. None otherwise. Raises nothing.
    std::optional<std::string_view> FileBytes() const noexcept {
        if (storage_ && block_revision_ == revision_) {
            return storage_->Block();
        }
        return std::nullopt;
    }
    // Tells the list that its lines, each followed by CR LF, are its storage's block as it
    // is, until its next change; the caller has checked it. Raises nothing.
    void NoteLinesAreBlock() noexcept { block_revision_ = revision_; }

private:
    // The storage that new lines go to, made on first use. Raises std::bad_alloc.
    LineStorage& Arena();

    std::shared_ptr<LineStorage> storage_;
    LineIndex lines_;
    std::size_t capacity_;
    std::uint64_t revision_ = 0;
    std::uint64_t block_revision_ = static_cast<std::uint64_t>(-1);  // see NoteLinesAreBlock
    bool in_order_ = true;
};

// Sorts the lines by TextLess, lines that compare equal kept in the order they came: the
// order that adding them one by one with Add gives. Lines in order already cost one pass.
void SortAsAdded(LineIndex& lines);

// True when some line has the same entry key as `text` (its first 51 bytes, exact).
bool EntryExists(const CatalogueList& list, std::string_view text);

// Index of the last line whose entry key equals `key`, or -1.
long LastIndexOfKey(const CatalogueList& list, std::string_view key);

// Index of the last line equal to `line`, or -1.
long LastIndexOf(const CatalogueList& list, std::string_view line);

// Appends to `target` the distinct artist fields (bytes 1-20) of the list without their
// trailing blanks, each one where its artist field first differs from the line before.
void FillArtistList(const CatalogueList& list, std::vector<Text>& target);

// The indexes, ascending, of the lines whose artist field is `artist_field` (exact, so the
// caller passes an artist fitted to 20 bytes); a list in order is searched by halves.
// Raises nothing.
std::vector<std::size_t> LinesOfArtist(const CatalogueList& list, std::string_view artist_field);

// Negative, zero or positive as the result line of entry line a (see ResultLine) sorts
// before, with, or after that of b by TextLess, without building either.
int CompareResultLines(std::string_view a, std::string_view b);

// One result in 16 bytes: a number that orders it among results keyed against the same
// search source (see ResultList::Add), and the entry line it was made from, held as a
// LineRef. A million results of a fresh process so cost a third less memory to fault in
// than with a view of the line.
class ResultEntry {
public:
    ResultEntry() = default;
    // Only the line's first 255 bytes are kept (see LineRef).
    ResultEntry(std::uint64_t key, LineRef line) : key(key), line_(line) {}

    std::string_view Line() const noexcept { return line_; }

    std::uint64_t key = 0;

private:
    LineRef line_;
};
using ResultEntries = std::vector<ResultEntry>;

// The key of a result of a search source in catalogue order (see Search): the place in the
// source of the first line of its artist's run, its year, and the place of the first line
// whose result compares equal to it, in 24, 14 and 24 bits.
inline constexpr unsigned kResultKeyPlaceBits = 24;
inline constexpr unsigned kResultKeyYearBits = 14;
inline constexpr std::size_t kResultKeyPlaces = std::size_t{1} << kResultKeyPlaceBits;
static_assert(CatalogueList::kDefaultCapacity <= kResultKeyPlaces);
constexpr std::uint64_t ResultKey(std::size_t run, int year, std::size_t group) {
    return (std::uint64_t{run} << (kResultKeyYearBits + kResultKeyPlaceBits)) |
           (static_cast<std::uint64_t>(year) << kResultKeyPlaceBits) | group;
}

// Whatever shows a copy of a result list and is refreshed from it after each search (the
// result grid).
class ResultViewer {
public:
    virtual ~ResultViewer() = default;
    // The list is about to change, and the refresh right after will show every result: the
    // viewer may let go of its copy until then, so that the list changes its results in
    // place. Raises nothing.
    virtual void LetGo() noexcept = 0;
};

// The search's result list: result lines sorted by TextLess, duplicates kept, each held as
// the entry line it was made from. A copy shares the results (and the entry lines' bytes)
// and keeps them as they are whatever the list does after: a list whose results are shared
// writes its next change to results of its own, one that holds them alone changes them in
// place.
class ResultList {
public:
    std::size_t Count() const noexcept { return entries_ ? entries_->size() : 0; }

    // The entry line that result `index` was made from; `index` must be below Count().
    std::string_view EntryLine(std::size_t index) const { return (*entries_)[index].Line(); }
    // The result line at `index`, built. Raises ListIndexError outside the list.
    Text Get(std::size_t index) const;

    // Adds a batch of results of entry lines that lie in the bytes of `owner`, as if each were
    // added in turn at its sorted place after the equal ones. When `keyed_by` is given, the
    // batch's keys (ResultKey) order its results as their result lines sort (equal keys for
    // results that compare equal), against the search source whose Revision it is: results
    // keyed against one source are then sorted and merged by their keys alone, others by
    // their result lines. A keyed batch is sorted fastest in catalogue order.
    // `codes_not_numbers` tells how many of the batch's entry lines have a media code that is
    // no number (see MediaCodeIsNumber), as the caller counted them while it read the lines.
    // Results beyond the capacity of a catalogue list are not added (those that come first in
    // the batch go in) and ListInsertError is raised after the others are in. Raises
    // std::bad_alloc.
    // When `shown_after` (the caller refreshes the viewer right after) and every result's
    // media code is a number, the viewer is told to LetGo first.
    void Add(ResultEntries batch, std::shared_ptr<const LineStorage> owner,
             std::optional<std::uint64_t> keyed_by, std::size_t codes_not_numbers,
             bool shown_after = false);

    // The viewer that shows this list (see ResultViewer); null for none. A copy of the list
    // has no viewer, and an assignment keeps the list's own. Raises nothing.
    void SetViewer(ResultViewer* viewer) noexcept { viewer_.viewer = viewer; }

    // Removes the results from index `first` to index `last`, both included, as far as they
    // exist; the others keep their order. Raises std::bad_alloc.
    void Remove(std::size_t first, std::size_t last);

    // True when the media code of every entry line is a number, so that a reader need not
    // convert them one by one to know it. Raises nothing.
    bool MediaCodesAreNumbers() const noexcept { return codes_not_numbers_ == 0; }

    // Removes every result. Raises nothing.
    void Clear() noexcept;

private:
    // The results, sorted; null while there are none. Shared with the copies of the list.
    std::shared_ptr<ResultEntries> entries_;
    std::vector<std::shared_ptr<const LineStorage>> owners_;
    std::size_t codes_not_numbers_ = 0;
    // The revision of the search source that every result's key refers to; none when the
    // keys mean nothing (results of several sources, or of a batch without keys).
    std::optional<std::uint64_t> keyed_by_;
    // Not copied: a copy is nobody's list.
    struct ViewerLink {
        ResultViewer* viewer = nullptr;
        ViewerLink() = default;
        ViewerLink(const ViewerLink&) noexcept {}
        ViewerLink& operator=(const ViewerLink&) noexcept { return *this; }
    } viewer_;
};

}  // namespace catalogue
