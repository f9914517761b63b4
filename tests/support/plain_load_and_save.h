// The catalogue file loaded and saved without a session: the load and the replace that the
// session runs under its own rules, for the tests and the benchmark that check or measure
// them alone. The program never calls these: they take no lock, keep nothing beside the
// file and compare nothing at exit.
#pragma once

#include <string>

#include "catalogue/catalogue_list.h"
#include "storage/catalogue_file.h"
#include "storage/content.h"
#include "storage/file_location.h"

namespace testing_support {

// Clears the list and loads the file `path` stands for into it (storage::LoadCatalogueAt).
// Raises what that raises.
inline void LoadCatalogue(catalogue::CatalogueList& list,
                          const std::string& path = storage::kCatalogueFileName) {
    storage::LoadCatalogueAt(storage::FileLocation(path), list);
}

// Writes every line followed by CR LF to the file `path` stands for, by
// FileLocation::Replace. Raises what that raises.
inline void SaveCatalogue(const catalogue::CatalogueList& list,
                          const std::string& path = storage::kCatalogueFileName) {
    storage::FileLocation(path).Replace(storage::ListContent(list));
}

}  // namespace testing_support
