// What a save writes and how a file's content is recognised again. A Content hands its
// bytes over in pieces of bounded size, so that a catalogue is written straight from the
// list's own lines, never first copied whole into memory. ContentHash is the fast check of
// a file's bytes: read at start, read again before the save at exit, so that an edit by
// another program is seen even when it kept the size and put the modification time back.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "catalogue/catalogue_list.h"

namespace storage {

// A 64-bit hash of a run of bytes, fed in pieces of any size; the same bytes give the same
// value however they are cut. Four independent lanes take eight bytes each per round, so
// it runs at several bytes a cycle. Not a defence against a deliberate collision: it tells
// an edit, not an attack.
class ContentHash {
public:
    ContentHash() noexcept;
    // Adds the bytes. Raises nothing.
    void Update(std::string_view bytes) noexcept;
    // The hash of every byte added so far. Raises nothing.
    std::uint64_t Value() const noexcept;

private:
    void Round(const unsigned char* block) noexcept;

    std::uint64_t lanes_[4];
    unsigned char pending_[32];
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};

// The hash of the bytes at once. Raises nothing.
std::uint64_t HashOf(std::string_view bytes) noexcept;

// HashOf the storage's block, taken once for the storage (LineStorage::BlockDigest), so that
// a thread may take it ahead of the one that needs it. Raises nothing.
std::uint64_t HashOfBlock(const catalogue::LineStorage& storage) noexcept;

// Receives the pieces of a content in order.
using ContentSink = std::function<void(std::string_view piece)>;

// The bytes that a save writes.
class Content {
public:
    virtual ~Content() = default;
    // The number of bytes. Raises nothing.
    virtual std::uint64_t Size() const noexcept = 0;
    // Hands every byte to `sink`, in order, in pieces of at most a quarter of a mebibyte.
    // Raises what the sink raises, std::bad_alloc, FileError for a content read from a file.
    virtual void WriteTo(const ContentSink& sink) const = 0;
};

// The catalogue file of a list: every line followed by CR LF; the list's block itself when
// those are its bytes (CatalogueList::FileBytes).
class ListContent : public Content {
public:
    explicit ListContent(const catalogue::CatalogueList& list) noexcept;
    std::uint64_t Size() const noexcept override { return size_; }
    void WriteTo(const ContentSink& sink) const override;

    // The bytes written, when they are the list's block as it is; else none.
    std::optional<std::string_view> FileBytes() const noexcept { return file_bytes_; }

private:
    const catalogue::CatalogueList& list_;
    std::optional<std::string_view> file_bytes_;
    std::uint64_t size_ = 0;
};

// Bytes in memory.
class BytesContent : public Content {
public:
    explicit BytesContent(std::string_view bytes) noexcept : bytes_(bytes) {}
    std::uint64_t Size() const noexcept override { return bytes_.size(); }
    void WriteTo(const ContentSink& sink) const override;

private:
    std::string_view bytes_;
};

// The first `size` bytes of an open file, read in pieces; a file that holds fewer raises
// FileError.
class FileContent : public Content {
public:
    FileContent(int fd, std::uint64_t size) noexcept : fd_(fd), size_(size) {}
    std::uint64_t Size() const noexcept override { return size_; }
    // Raises FileError 30 as well when the file ends before its size.
    void WriteTo(const ContentSink& sink) const override;
    // The same, but false when the file ends before its size (the pieces before that have
    // been given). Raises FileError when a read fails.
    bool WriteWholeTo(const ContentSink& sink) const;

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace storage
