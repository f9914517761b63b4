/*
 * Loads and saves the list at one path; the whole-load flag drops before the load and rises after
 * it, so an exception leaves it false.
 */
#include "catalogue_store.h"

#include <utility>

namespace catalogue {

CatalogueStore::CatalogueStore(std::string path) : path_(std::move(path)) {}

void CatalogueStore::Load(CatalogueList& list) {
    loaded_whole_ = false;
    LoadCatalogue(list, path_);
    loaded_whole_ = true;
    loaded_revision_ = list.Revision();
}

ExitSave CatalogueStore::SaveAtExit(const CatalogueList& list) {
    SaveCatalogue(list, path_);
    return {};
}

std::string ExitSaveMessage(const ExitSave&) { return {}; }

}  // namespace catalogue
