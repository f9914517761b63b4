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

// The size of the mapping that AllocateLarge makes for `bytes`, whole huge pages.
std::size_t Rounded(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A huge page usually comes in some 50 microseconds, its zeroing included. On a virtual
// machine whose host takes back the memory that the guest leaves free (free page
// reporting: a free block of a huge page or more, a couple of seconds after it was freed),
// a huge page made of such memory costs a hundred times that, 4 to 6 ms, as the host backs
// it again a small page at a time: 120 ms for the 57 MB of a million-line catalogue when
// every huge page is. The system hands out the blocks freed a moment ago first, so a request
// meets its fast huge pages first and then, once those are used up, slow ones to its end.
// So huge pages are faulted in one by one while they come at their usual price (a slow one
// now and then included); after a few slow ones in a row the rest are faulted in on a few
// threads at once, which the host serves side by side (a third of the time). They stay huge
// pages: small pages cost less at that moment, but a process that frees small pages leaves
// the next one no fresh huge pages, which then meets slow ones at once (starts of a million
// lines in a row took half as long again, every one of them).
constexpr auto kSlowHugePage = std::chrono::microseconds(1000);
constexpr int kSlowInARow = 2;

// The pages are faulted in by writing to each of them, not by the system call that does so
// (MADV_POPULATE_WRITE): that call holds the process's whole memory map while it runs, and
// the toolkit's own set-up, which maps its libraries and plugins meanwhile, waited for it; a
// fault holds only its own mapping.
constexpr std::size_t kSmallPage = 4096;
// The threads that fault in the rest beside the caller, a huge page at a time, one for each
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

// Faults in the `bytes` bytes of `memory` (huge-page-aligned) a huge page at a time, on this
// thread and a few more. Raises nothing.
void FaultInOnThreads(char* memory, std::size_t bytes) noexcept {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t at = next.fetch_add(kHugePage); at < bytes;
             at = next.fetch_add(kHugePage)) {
            Touch(memory + at, std::min(kHugePage, bytes - at));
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
// memory is used. Raises nothing.
void FaultIn(char* memory, std::size_t bytes) noexcept {
    std::size_t done = 0;
    for (int slow_in_a_row = 0; done < bytes && slow_in_a_row < kSlowInARow;) {
        const std::size_t length = std::min(kHugePage, bytes - done);
        const auto start = std::chrono::steady_clock::now();
        Touch(memory + done, length);
        done += length;
        const bool slow = std::chrono::steady_clock::now() - start > kSlowHugePage;
        slow_in_a_row = slow ? slow_in_a_row + 1 : 0;
    }
    if (done < bytes) {
        FaultInOnThreads(memory + done, bytes - done);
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
    ::madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: a refusal is harmless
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
