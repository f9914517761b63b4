#include "catalogue_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "collation.h"
#include "errors.h"
#include "line_reader.h"
#include "line_sort.h"
#include "safe_file.h"

namespace catalogue {

namespace {

// True when the line's entry key ranks equal to that of the line before it in the sorted
// order, given how many words of the sort the two lines share. Equal entry keys rank
// equal, so lines with the same entry key stand together among such neighbours.
bool KeyRanksEqualToPrevious(std::uint32_t shared_words, std::string_view previous,
                             std::string_view line) {
    constexpr std::size_t kWordBytes = LineSort::kWordBytes;
    if (shared_words >= (kEntryKeyLength + kWordBytes - 1) / kWordBytes) {
        return true;  // they share every byte of the key, or are equal
    }
    if ((shared_words + 1) * kWordBytes <= kEntryKeyLength) {
        return false;  // they differ within the key
    }
    return CompareText(EntryKey(previous), EntryKey(line)) == 0;
}

// Appends to `texts` the lines of the run, sorted neighbours whose entry keys rank equal,
// that came first of those with their entry key, in the run's order.
void AppendFirstOfEachKey(const LineSort& sort, std::span<const LineSort::Item> run,
                          std::vector<Text>& texts) {
    const auto key = [&sort, run](std::size_t i) { return EntryKey(sort.Line(run[i].position)); };
    std::vector<std::uint32_t> by_key(run.size());
    for (std::uint32_t i = 0; i < by_key.size(); ++i) {
        by_key[i] = i;
    }
    std::sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = key(a).compare(key(b));
        return c != 0 ? c < 0 : run[a].position < run[b].position;
    });
    std::vector<bool> first(run.size(), false);
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        first[by_key[i]] = i == 0 || key(by_key[i]) != key(by_key[i - 1]);
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (first[i]) {
            texts.emplace_back(sort.Line(run[i].position));
        }
    }
}

// The sorted lines as texts of their own, in their order, without those whose entry key
// came before. A line whose entry key came before stands among the neighbours whose keys
// rank equal to its own, and is dropped there.
//
// The texts are made in list order, so that they lie in memory in the order of the list
// and every later scan of the list reads the memory straight through.
std::vector<Text> FirstOfEachKey(const LineSort& sort, std::span<const LineSort::Item> sorted) {
    const auto line = [&sort, sorted](std::size_t i) -> const std::string_view& {
        return sort.Line(sorted[i].position);
    };
    std::vector<Text> texts;
    texts.reserve(sorted.size());
    std::size_t run = 0;  // where the run of keys that rank equal began
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The lines are read in a scattered order: each is fetched into the cache some places
        // ahead of its use, and where it stands some places before that. (Kept in the loop:
        // the compiler drops a helper that holds only prefetches, as having no effect.)
        constexpr std::size_t kAhead = 8;
        if (i + 2 * kAhead < sorted.size()) {
            __builtin_prefetch(&line(i + 2 * kAhead));
        }
        if (i + kAhead < sorted.size()) {
            const std::string_view& ahead = line(i + kAhead);
            __builtin_prefetch(ahead.data());
            __builtin_prefetch(ahead.data() + ahead.size());
        }
        if (i + 1 < sorted.size() &&
            KeyRanksEqualToPrevious(sorted[i + 1].shared_words, line(i), line(i + 1))) {
            continue;
        }
        if (i == run) {
            texts.emplace_back(line(i));
        } else {
            AppendFirstOfEachKey(sort, sorted.subspan(run, i + 1 - run), texts);
        }
        run = i + 1;
    }
    return texts;
}

// Adds to the empty list every line of the bytes whose entry key did not come before, in
// one sorted batch.
void AddDistinctLines(CatalogueList& list, std::string_view bytes) {
    std::vector<Text> texts;
    {
        LineSort sort(bytes.size() / kEntryLineLength + 16);
        for (LineReader reader(bytes); reader.HasMore();) {
            sort.Add(reader.NextLine());
        }
        texts = FirstOfEachKey(sort, sort.Sort());
    }
    list.AddBatch(std::move(texts));  // already in order: nothing is moved
}

}  // namespace

void LoadCatalogue(CatalogueList& list, const std::string& path) {
    LoadCatalogue(list, path, nullptr);
}

void LoadCatalogue(CatalogueList& list, const std::string& path, FileIdentity* identity) {
    list.Clear();
    try {
        const FileBytes file = ReadFileBytes(path, identity);
        std::string_view bytes = file.Bytes();
        if (file.failure) {
            // Only the lines whose break was read before the failure go in.
            const std::size_t last_break = bytes.find_last_of("\r\n\x1A");
            bytes = last_break == std::string_view::npos ? std::string_view()
                                                         : bytes.substr(0, last_break + 1);
        }
        AddDistinctLines(list, bytes);
        if (file.failure) {
            std::rethrow_exception(file.failure);
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

void LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes) {
    list.Clear();
    AddDistinctLines(list, bytes);
}

std::string SerializeCatalogue(const CatalogueList& list) {
    std::size_t size = 0;
    for (const Text& line : list.Lines()) {
        size += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(size);
    for (const Text& line : list.Lines()) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

void SaveCatalogue(const CatalogueList& list, const std::string& path) {
    ReplaceFileContent(path, SerializeCatalogue(list));
}

}  // namespace catalogue
