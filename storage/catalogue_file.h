// Loading and saving the catalogue file, liste_cd.txt in the current directory: one entry
// line per line, each followed by CR LF, in catalogue order; an empty catalogue is an
// empty file.
#pragma once

#include <string>

#include "catalogue/catalogue_list.h"
#include "catalogue/catalogue_load.h"

namespace catalogue {

inline constexpr const char* kCatalogueFileName = "liste_cd.txt";

struct FileIdentity;

// Clears the list and reads the file into it, line by line, dropping every line whose entry
// key was already read (the first one in the file is kept); the list ends up sorted as if
// each line had been added by Add in turn. Only a regular file is read, and a file that
// ends in the journal of an interrupted rewrite is read as that journal's content. Raises
// FileError when the file cannot be opened or read, NotRegularFileError for a directory,
// FIFO, socket or device, OutOfMemoryError when memory runs out, ListInsertError when the
// list is full; the lines read before a failure stay in the list.
void LoadCatalogue(CatalogueList& list, const std::string& path = kCatalogueFileName);

// The same, and sets `*identity` (when given) to the file it opened as soon as it is open,
// so also when the reading fails after that.
void LoadCatalogue(CatalogueList& list, const std::string& path, FileIdentity* identity);

// Writes every line followed by CR LF. The new content goes to an unnamed temporary file in
// the same directory, which is flushed to the disk and renamed over the file, so a failed
// save leaves the old file as it was; the file keeps its permissions, and a symbolic link
// stays a link to the updated file. Where the directory takes no new file but the file
// itself is writable, the file is rewritten in place through a journal inside it, so that
// it reads as the old or the new catalogue at every moment (see safe_file.h). Raises
// NotRegularFileError before anything else when the name stands for no regular file, and
// FileError: 3 for a chain of links that loops, 5 when the file or its directory may not
// be written, 101 when the disk or the file-size limit does not take the new content.
void SaveCatalogue(const CatalogueList& list, const std::string& path = kCatalogueFileName);

// The bytes that SaveCatalogue writes for the list, in memory that a save of a whole
// catalogue does not have to zero-fill first. Raises std::bad_alloc.
ByteBlock CatalogueBytes(const CatalogueList& list);

// The same bytes as a text.
std::string SerializeCatalogue(const CatalogueList& list);

}  // namespace catalogue
