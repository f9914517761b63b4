#include "scratch_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace catalogue {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnMappings = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnMappings = false;
#else
constexpr bool kOwnMappings = true;
#endif
#else
constexpr bool kOwnMappings = true;
#endif

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on an array is a mapping of its own, rounded up to whole huge pages: the
// few hundred kilobytes that this may add cost less than the small pages they save.
// Smaller arrays come from the heap.
constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

bool Mapped(std::size_t size) {
    return kOwnMappings && size >= kMappedFrom;
}

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

}  // namespace

ScratchBytes::ScratchBytes(std::size_t size) : size_(size) {
    if (size == 0) {
        return;
    }
    if (!Mapped(size)) {
        data_ = std::calloc(size, 1);
        if (!data_) {
            throw std::bad_alloc();
        }
        return;
    }
    if (size > static_cast<std::size_t>(-1) - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    // A mapping one huge page larger, cut down to whole huge pages on their boundaries.
    const std::size_t length = RoundUp(size, kHugePage);
    void* const raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start) {
        ::munmap(raw, aligned - start);
    }
    ::munmap(reinterpret_cast<void*>(aligned + length), start + kHugePage - aligned);
    data_ = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(data_, length, MADV_HUGEPAGE);  // only advice: small pages do as well
#endif
}

ScratchBytes::~ScratchBytes() {
    if (!data_) {
        return;
    }
    if (Mapped(size_)) {
        ::munmap(data_, RoundUp(size_, kHugePage));
    } else {
        std::free(data_);
    }
}

}  // namespace catalogue
