// The catalogue list and the search's result list: ordered lists of lines, indexed from 0,
// that hold each line as a view of bytes that never change or move. A list's lines lie in
// a LineStorage shared by every copy of the list: the bytes of the file it was loaded from,
// and an arena for the lines put in later. A copy of a list copies only its views, and a
// result list refers to the catalogue lines it was made from instead of holding a text of
// its own for each result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

private:
    ByteBlock block_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;  // the unused end of the last chunk
    std::size_t room_ = 0;
};

// The lines of a list in their order, as views of their stored bytes.
using LineIndex = std::vector<std::string_view, LargeAllocator<std::string_view>>;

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
    // Clear), so that a caller can tell whether the list changed since it last looked.
    std::uint64_t Revision() const noexcept { return revision_; }

    // True when the lines stand in the order of TextLess: always, but after a Replace that
    // put a line out of it (until the next Clear). Lets a reader search by halves.
    bool InOrder() const noexcept { return in_order_; }

    // Every line, in order.
    const LineIndex& Lines() const noexcept { return lines_; }

    // The storage that holds the lines, shared with the copies of the list (null while
    // nothing was put in since the list was made or cleared).
    std::shared_ptr<const LineStorage> Storage() const noexcept { return storage_; }

private:
    // The storage that new lines go to, made on first use. Raises std::bad_alloc.
    LineStorage& Arena();

    std::shared_ptr<LineStorage> storage_;
    LineIndex lines_;
    std::size_t capacity_;
    std::uint64_t revision_ = 0;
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

// The order of a batch of entry lines: any, or that of a catalogue list in order (the
// lines of such a list, or some of them, in its order).
enum class EntryOrder { kAny, kCatalogue };

// True when every line's media code is a number (see MediaCodeIsNumber). Raises
// std::bad_alloc.
bool MediaCodesAreNumbers(const LineIndex& lines);

// The search's result list: result lines sorted by TextLess, duplicates kept, each held as
// the entry line it was made from. Copies share the entry lines' bytes.
class ResultList {
public:
    std::size_t Count() const noexcept { return entries_.size(); }

    // The entry line that result `index` was made from; `index` must be below Count().
    std::string_view EntryLine(std::size_t index) const { return entries_[index]; }
    // The result line at `index`, built. Raises ListIndexError outside the list.
    Text Get(std::size_t index) const;

    // Every entry line, in the order of their result lines.
    const LineIndex& EntryLines() const noexcept { return entries_; }

    // The storages that hold the entry lines.
    const std::vector<std::shared_ptr<const LineStorage>>& Owners() const noexcept {
        return owners_;
    }

    // Adds the result lines of the entry lines, which lie in the bytes of `owners`, as if
    // each were added in turn at its sorted place after the equal ones. `order` tells what
    // order the entry lines come in (not checked). Lines beyond the capacity of a catalogue
    // list are not added and ListInsertError is raised after the others are in.
    void AddBatch(LineIndex entry_lines,
                  const std::vector<std::shared_ptr<const LineStorage>>& owners,
                  EntryOrder order = EntryOrder::kAny);

    // True when the media code of every entry line is a number, so that a reader need not
    // convert them one by one to know it. Raises nothing.
    bool MediaCodesAreNumbers() const noexcept { return codes_not_numbers_ == 0; }

    // Removes every result. Raises nothing.
    void Clear() noexcept;

private:
    std::vector<std::shared_ptr<const LineStorage>> owners_;
    LineIndex entries_;
    std::size_t codes_not_numbers_ = 0;
};

}  // namespace catalogue
