#include "catalogue/large_array.h"

#include <sys/mman.h>

#include <cstring>

namespace catalogue {

void* AllocateLarge(std::size_t bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    void* memory = nullptr;
    if (bytes >= kHugePage) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
        if (memory) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: a refusal is harmless
        }
    } else {
        memory = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (!memory) {
        throw std::bad_alloc();
    }
    return memory;
}

ByteBlock ByteBlock::CopyOf(std::string_view bytes) {
    ByteBlock block(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(block.Data(), bytes.data(), bytes.size());
    }
    block.SetSize(bytes.size());
    return block;
}

}  // namespace catalogue
