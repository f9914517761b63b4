// Arrays for the bytes of a whole catalogue file (ByteBlock), the list's index of its lines
// and the load's sort: memory of their own, not zero-filled, in small pages faulted in on a
// few threads at once. Huge pages would be cheaper to fault in where they come at their usual
// price, but on a virtual machine whose host takes back the memory the guest leaves free, a
// fresh huge page costs a hundred times that, and a start that meets them waits twice as
// long; small pages come from memory the host still backs, at the same price every start.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>

namespace catalogue {

// `bytes` bytes, none of them set; a large request (2 MB or more) is a mapping of its own,
// in small pages (the system is asked for no huge pages). Its pages are faulted in at once,
// on this thread and a few more, unless `fault_in` is false (then each as it is first
// written). Released with FreeLarge and the same size. Raises std::bad_alloc.
void* AllocateLarge(std::size_t bytes, bool fault_in = true);

// Releases memory that AllocateLarge(bytes) returned; null does nothing. Raises nothing.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// `size` elements of a trivially copyable type, none of them set.
template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargeArray() = default;
    // Raises std::bad_alloc.
    explicit LargeArray(std::size_t size, bool fault_in = true)
        : data_(static_cast<T*>(AllocateLarge(size <= static_cast<std::size_t>(-1) / sizeof(T)
                                                  ? size * sizeof(T)
                                                  : throw std::bad_alloc(),
                                              fault_in)),
                Free{size * sizeof(T)}),
          size_(size) {}

    T* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) const noexcept { return data_.get()[i]; }

private:
    struct Free {
        std::size_t bytes = 0;
        void operator()(T* p) const noexcept { FreeLarge(p, bytes); }
    };
    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
};

// Bytes of their own, none of them set at first (so that a file read into them is written
// once, not zero-filled before): the memory that a file is read into.
class ByteBlock {
public:
    ByteBlock() = default;
    // Room for `capacity` bytes, none in use, faulted in at once or, when not `fault_in`,
    // as they are written. Raises std::bad_alloc.
    explicit ByteBlock(std::size_t capacity, bool fault_in = true) : bytes_(capacity, fault_in) {}
    // A block holding a copy of the bytes. Raises std::bad_alloc.
    static ByteBlock CopyOf(std::string_view bytes);

    char* Data() noexcept { return bytes_.data(); }
    std::size_t Size() const noexcept { return size_; }
    std::size_t Capacity() const noexcept { return bytes_.size(); }
    std::string_view View() const noexcept { return {bytes_.data(), size_}; }

    // Sets how many bytes are in use, at most Capacity(). Raises nothing.
    void SetSize(std::size_t size) noexcept { size_ = size < Capacity() ? size : Capacity(); }

private:
    LargeArray<char> bytes_;
    std::size_t size_ = 0;
};

// The same memory for a std::vector, whose elements it constructs as usual.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    // Raises std::bad_alloc.
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace catalogue
