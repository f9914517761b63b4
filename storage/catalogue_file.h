// Loading the catalogue file, liste_cd.txt in the current directory: one entry line per
// line, each followed by CR LF, in catalogue order; an empty catalogue is an empty file.
// The load reads the file whole and hands its bytes to the catalogue's own reading rules
// (catalogue_load.h); the session saves the list's lines straight to the file by the safe
// roads of file_location.h.
// Inside the storage layer and its tests only; the program reaches storage through its
// door, storage.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_load.h"
#include "storage/content.h"
#include "storage/file_location.h"

namespace storage {

inline constexpr const char* kCatalogueFileName = "liste_cd.txt";

// What a load found in the file.
struct LoadedFile {
    FileIdentity identity;  // the file opened, set as soon as it is open
    // The file's bytes, once read whole: the block that the list's lines are views of and
    // that nothing changes, so that their hash is taken only when a save at exit needs it...
    std::shared_ptr<const catalogue::LineStorage> bytes;
    // ... or, for a file read through its journal, the hash of its bytes taken at once.
    std::uint64_t hash = 0;
    bool dropped_bytes = false;  // the list leaves out bytes the file held (LoadReport)

    // ContentHash of the file's bytes as the load read them. Raises nothing.
    std::uint64_t Hash() const noexcept { return bytes ? HashOfBlock(*bytes) : hash; }
};

// Clears the list and reads the file into it, line by line, dropping every line whose entry
// key was already read (the first one in the file is kept); the list ends up sorted as if
// each line had been added by Add in turn. Only a regular file is read, and a file that
// ends in the journal of an interrupted rewrite is read as that journal's content. Sets
// `*loaded` when given. Raises FileError when the file cannot be opened or read,
// NotRegularFileError for a directory, FIFO, socket, device or link in its place,
// OutOfMemoryError when memory runs out, ListInsertError when the list is full; the lines
// read before a failure stay in the list.
void LoadCatalogueAt(const FileLocation& location, catalogue::CatalogueList& list,
                     LoadedFile* loaded = nullptr);

// ContentHash of the bytes of the file of `size` bytes behind `fd`, read in pieces; none
// when the file ends before them (another program shortened it meanwhile). Raises
// FileError when a read fails.
std::optional<std::uint64_t> HashOfFile(int fd, std::uint64_t size);

}  // namespace storage
