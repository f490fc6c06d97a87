#pragma once
// A list of indices that a manifest keeps, with the lists of all its records of a kind, in one vector of its own
// (a bundle's dependencies): reads like a vector, without an allocation of its own for every record. It stays
// valid while that vector grows, because it holds its place in it rather than a pointer to its elements.
// Read-only once its manifest is built: any thread may read it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stashel {

class IndexList {
public:
    using value_type = std::int32_t;
    using iterator = const std::int32_t*;
    using const_iterator = const std::int32_t*;

    IndexList() = default;
    IndexList(const std::vector<std::int32_t>& storage, std::size_t offset, std::size_t size)
        : storage_(&storage), offset_(static_cast<std::uint32_t>(offset)), size_(static_cast<std::uint32_t>(size)) {}

    const std::int32_t* begin() const { return storage_ ? storage_->data() + offset_ : nullptr; }
    const std::int32_t* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::int32_t operator[](std::size_t i) const { return begin()[i]; }
    // Its place in the storage vector.
    std::size_t offset() const { return offset_; }

    friend bool operator==(const IndexList& list, const std::vector<std::int32_t>& other) {
        return list.size() == other.size() && std::equal(list.begin(), list.end(), other.begin());
    }

private:
    const std::vector<std::int32_t>* storage_ = nullptr;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace stashel
