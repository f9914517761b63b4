// Memory for the large temporary arrays of the load and the sort. An array of a megabyte or
// more is a mapping of its own, zero-filled, backed by huge pages where the system offers
// them, and given back to the system as soon as the array goes: in a fresh process,
// touching new memory one small page at a time costs more than the work done in it.
// Smaller arrays, and all of them under AddressSanitizer (so that its checks see them),
// come from the heap.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace catalogue {

// Raw zero-filled bytes. Raises std::bad_alloc when the memory cannot be had.
class ScratchBytes {
public:
    ScratchBytes() = default;
    explicit ScratchBytes(std::size_t size);
    ~ScratchBytes();
    ScratchBytes(ScratchBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ScratchBytes& operator=(ScratchBytes&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }

    void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// `size` elements of a trivial type, all bits zero at first.
template <typename T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ScratchArray() = default;
    // Raises std::bad_alloc when the memory cannot be had.
    explicit ScratchArray(std::size_t size)
        : bytes_(size <= static_cast<std::size_t>(-1) / sizeof(T) ? size * sizeof(T)
                                                                  : static_cast<std::size_t>(-1)),
          size_(size) {}

    T* data() const noexcept { return static_cast<T*>(bytes_.data()); }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) const noexcept { return data()[i]; }
    T* begin() const noexcept { return data(); }
    T* end() const noexcept { return data() + size_; }

private:
    ScratchBytes bytes_;
    std::size_t size_ = 0;
};

}  // namespace catalogue
