#include "catalogue/large_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace catalogue {

namespace {

// A large request, and the piece of it that one thread faults in at a time.
constexpr std::size_t kLarge = std::size_t{2} << 20;

// The size of the mapping that AllocateLarge makes for `bytes`, whole pieces.
std::size_t Rounded(std::size_t bytes) {
    return (bytes + kLarge - 1) / kLarge * kLarge;
}

// The pages are faulted in by writing to each of them, not by the system call that does so
// (MADV_POPULATE_WRITE): that call holds the process's whole memory map while it runs, and
// the toolkit's own set-up, which maps its libraries and plugins meanwhile, waited for it; a
// fault holds only its own mapping.
constexpr std::size_t kSmallPage = 4096;
// The threads that fault in the pages beside the caller, a piece at a time, one for each
// this many bytes.
constexpr std::size_t kHelpers = 3;
constexpr std::size_t kPerHelper = std::size_t{8} << 20;

// Faults in `bytes` bytes of `memory` (page-aligned), whose content is not set yet. Raises
// nothing.
void Touch(char* memory, std::size_t bytes) noexcept {
    for (std::size_t at = 0; at < bytes; at += kSmallPage) {
        static_cast<volatile char*>(memory)[at] = 0;
    }
}

// Faults in the `bytes` bytes of `memory` (page-aligned) a piece at a time, on this thread
// and a few more. Raises nothing.
void FaultInOnThreads(char* memory, std::size_t bytes) noexcept {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next.fetch_add(kLarge); at < bytes; at = next.fetch_add(kLarge)) {
            Touch(memory + at, std::min(kLarge, bytes - at));
        }
    };
    std::vector<std::thread> helpers;
    try {
        const std::size_t wanted = std::min(kHelpers, bytes / kPerHelper);
        helpers.reserve(wanted);
        while (helpers.size() < wanted) {
            helpers.emplace_back(work);
        }
    } catch (const std::exception&) {
        // Fewer threads or none: this one does the rest.
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace

void* AllocateLarge(std::size_t bytes, bool fault_in) {
    if (bytes < kLarge) {
        if (void* memory = std::malloc(bytes > 0 ? bytes : 1)) {
            return memory;
        }
        throw std::bad_alloc();
    }
    if (bytes > static_cast<std::size_t>(-1) - 2 * kLarge) {
        throw std::bad_alloc();
    }
    const std::size_t rounded = Rounded(bytes);
    void* const memory =
        ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(memory, rounded, MADV_NOHUGEPAGE);  // only advice: a refusal is harmless
    if (fault_in) {
        FaultInOnThreads(static_cast<char*>(memory), bytes);
    }
    return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) {
        return;
    }
    if (bytes < kLarge) {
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
