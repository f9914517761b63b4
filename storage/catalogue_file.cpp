#include "storage/catalogue_file.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "catalogue/errors.h"
#include "storage/safe_file.h"

namespace catalogue {

void LoadCatalogue(CatalogueList& list, const std::string& path) {
    LoadCatalogue(list, path, nullptr);
}

void LoadCatalogue(CatalogueList& list, const std::string& path, FileIdentity* identity) {
    list.Clear();
    try {
        FileBytes file = ReadFileBytes(path, identity);
        if (file.failure) {
            // Only the lines whose break was read before the failure go in.
            const std::size_t last_break = file.Bytes().find_last_of("\r\n\x1A");
            file.bytes.SetSize(last_break == std::string_view::npos ? 0 : last_break + 1);
        }
        LoadCatalogueFromBytes(list, std::move(file.bytes));
        if (file.failure) {
            std::rethrow_exception(file.failure);
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

ByteBlock CatalogueBytes(const CatalogueList& list) {
    std::size_t size = 0;
    for (const std::string_view line : list.Lines()) {
        size += line.size() + 2;
    }
    ByteBlock bytes(size);
    char* out = bytes.Data();
    for (const std::string_view line : list.Lines()) {
        out = std::copy(line.begin(), line.end(), out);
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.SetSize(size);
    return bytes;
}

std::string SerializeCatalogue(const CatalogueList& list) {
    return std::string(CatalogueBytes(list).View());
}

void SaveCatalogue(const CatalogueList& list, const std::string& path) {
    ReplaceFileContent(path, CatalogueBytes(list).View());
}

}  // namespace catalogue
