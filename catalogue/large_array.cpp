#include "catalogue/large_array.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace catalogue {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14 on; older kernels refuse it with EINVAL
#endif

// The size of the mapping that AllocateLarge makes for `bytes`, whole huge pages.
std::size_t Rounded(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes, bool fault_in) {
    if (bytes < kHugePage) {
        if (void* memory = std::malloc(bytes > 0 ? bytes : 1)) {
            return memory;
        }
        throw std::bad_alloc();
    }
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePage) {
        throw std::bad_alloc();
    }
    // A huge page more than needed, so that an aligned start lies in it; the rest goes back.
    const std::size_t rounded = Rounded(bytes);
    const std::size_t mapped = rounded + kHugePage;
    void* const map =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) {
        ::munmap(map, aligned - start);
    }
    if (const std::uintptr_t end = aligned + rounded; end < start + mapped) {
        ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    }
    void* const memory = reinterpret_cast<void*>(aligned);
    ::madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: a refusal is harmless
    // Every page is faulted in by one call, as huge pages where the system gives them: a
    // fault per page taken as the memory is first written costs, on a virtual machine, now
    // and then ten times its usual price. A system without the call faults them one by one.
    if (fault_in) {
        ::madvise(memory, bytes, kPopulateWrite);
    }
    return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (bytes < kHugePage) {
        std::free(memory);
    } else {
        ::munmap(memory, Rounded(bytes));
    }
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
