#include "catalogue/large_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// A huge page usually comes in some 50 microseconds, its zeroing included. On a virtual
// machine whose host takes back the memory that the guest leaves free (free page
// reporting: a free block of a huge page or more, a couple of seconds after it was freed),
// a huge page made of such memory costs a hundred times that, as the host backs it again a
// small page at a time: 120 ms for the 57 MB of a million-line catalogue. Small pages come
// from the memory freed a moment ago, which the host still backs: they cost a fault each,
// some 1.1 microseconds, a third of a millisecond per mebibyte. So huge pages are taken
// while they come at their usual price; once one costs more than this, the rest and every
// later request of the process are small pages, faulted in on a few threads.
constexpr auto kSlowHugePage = std::chrono::microseconds(1000);
std::atomic<bool> g_huge_pages_slow{false};

// Each call that faults in pages holds the process's memory map for as long as it runs, and
// the toolkit's own set-up (its libraries and plugins mapped in) waits for it: the calls
// are kept short, a huge page or this many small pages each.
constexpr std::size_t kSmallPiece = std::size_t{256} << 10;
// The threads that fault in small pages beside the caller, one for each this many bytes.
constexpr std::size_t kHelpers = 3;
constexpr std::size_t kPerHelper = std::size_t{8} << 20;

// Faults in `bytes` bytes of `memory` (page-aligned) at once; false when the system has no
// such call. Raises nothing.
bool Populate(char* memory, std::size_t bytes) noexcept {
    return ::madvise(memory, bytes, kPopulateWrite) == 0;
}

// Faults in the `bytes` bytes of `memory` (huge-page-aligned) in small pages, a piece at a
// time, on this thread and a few more. Raises nothing.
void FaultInSmallPages(char* memory, std::size_t bytes) noexcept {
    ::madvise(memory, Rounded(bytes), MADV_NOHUGEPAGE);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next.fetch_add(kSmallPiece); at < bytes;
             at = next.fetch_add(kSmallPiece)) {
            if (!Populate(memory + at, std::min(kSmallPiece, bytes - at))) {
                next.store(bytes);
            }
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

// Faults in the `bytes` bytes of `memory` (huge-page-aligned) by the rule above, before the
// memory is used, instead of a fault per page as it is first written. A system without the
// call faults them in one by one as they are written. Raises nothing.
void FaultIn(char* memory, std::size_t bytes) noexcept {
    std::size_t done = 0;
    while (done < bytes && !g_huge_pages_slow.load(std::memory_order_relaxed)) {
        const std::size_t length = std::min(kHugePage, bytes - done);
        const auto start = std::chrono::steady_clock::now();
        if (!Populate(memory + done, length)) {
            return;
        }
        done += length;
        if (std::chrono::steady_clock::now() - start > kSlowHugePage) {
            g_huge_pages_slow.store(true, std::memory_order_relaxed);
        }
    }
    if (done < bytes) {
        FaultInSmallPages(memory + done, bytes - done);
    }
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
    // Only advice: a refusal is harmless.
    ::madvise(memory, rounded,
              g_huge_pages_slow.load(std::memory_order_relaxed) ? MADV_NOHUGEPAGE : MADV_HUGEPAGE);
    if (fault_in) {
        FaultIn(static_cast<char*>(memory), bytes);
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
