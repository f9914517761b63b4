// Loading and saving the catalogue file, liste_cd.txt in the current directory: one entry
// line per line, each followed by CR LF, in catalogue order; an empty catalogue is an
// empty file.
#pragma once

#include <string>

#include "catalogue_list.h"

namespace catalogue {

inline constexpr const char* kCatalogueFileName = "liste_cd.txt";

// Clears the list and reads the file into it, line by line, dropping every line whose entry
// key was already read (the first one in the file is kept); the list ends up sorted as if
// each line had been added by Add in turn. Raises FileError when the file cannot be opened
// or read; the lines read before a failure stay in the list.
void LoadCatalogue(CatalogueList& list, const std::string& path = kCatalogueFileName);

// The same for bytes in memory, without any file error.
void LoadCatalogueFromBytes(CatalogueList& list, std::string_view bytes);

// Writes every line followed by CR LF. The new content goes to a temporary file in the
// same directory, which is flushed to the disk and renamed over the file, so a failed save
// leaves the old file as it was; the file keeps its permissions, and a symbolic link stays
// a link to the updated file. Where the directory takes no new file but the file itself is
// writable, the file is rewritten in place. Raises FileError: 3 for a chain of links that
// loops, 5 when the file or its directory may not be written, 101 when the disk is full.
void SaveCatalogue(const CatalogueList& list, const std::string& path = kCatalogueFileName);

// The bytes that SaveCatalogue writes for the list.
std::string SerializeCatalogue(const CatalogueList& list);

}  // namespace catalogue
