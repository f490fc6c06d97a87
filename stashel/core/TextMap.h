#pragma once
// A table from owned texts to values, for the asset system's tables by path or key that take thousands of new keys
// in one frame (live loads by key, reference counts by path, bundle sets by path). Each entry is a node that never
// moves: a pointer or reference to it stays valid until it is erased, as with std::unordered_map. A node holds its
// key's text right behind its value, in one block from the block pools (BlockPool.h), so a new key costs no
// allocation of its own. The nodes are found through an open-addressing index of (hash, node) slots with linear
// probing, so looking up a key that is not there reads one slot, where std::unordered_map reads a bucket and a node
// or two, and growing rebuilds the index from the hashes it keeps without touching a node. It offers the part of
// std::unordered_map's interface that the system and its tests use; keys are looked up as string_view, and an
// entry's key reads as a string_view that converts to std::string.
// A value's destructor may use the table: an entry leaves the index before its value is destroyed.
// One thread at a time per table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "stashel/core/BlockPool.h"
#include "stashel/core/TextHash.h"

namespace stashel {

// The key of a TextMap entry: a view of the text that its node holds.
struct TextKey : std::string_view {
    explicit TextKey(std::string_view text) : std::string_view(text) {}
    operator std::string() const { return std::string(data(), size()); }
};

template <class V>
class TextMap {
public:
    using key_type = TextKey;
    using mapped_type = V;
    using value_type = std::pair<const TextKey, V>;

private:
    struct Slot {
        std::uint32_t hash = 0;
        value_type* node = nullptr;  // null: never used; Tombstone(): erased
    };

    template <bool Const>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TextMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        template <bool C = Const>
            requires C
        Iterator(const Iterator<false>& other) : at_(other.at_), end_(other.end_) {}
        reference operator*() const { return *at_->node; }
        pointer operator->() const { return at_->node; }
        Iterator& operator++() {
            ++at_;
            Skip();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

    private:
        friend class TextMap;
        template <bool>
        friend class Iterator;
        Iterator(Slot* at, Slot* end) : at_(at), end_(end) { Skip(); }
        void Skip() {
            while (at_ != end_ && !Live(*at_)) ++at_;
        }
        Slot* at_ = nullptr;
        Slot* end_ = nullptr;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    TextMap() = default;
    TextMap(const TextMap&) = delete;
    TextMap& operator=(const TextMap&) = delete;
    TextMap(TextMap&& other) noexcept { swap(other); }
    TextMap& operator=(TextMap&& other) noexcept {
        TextMap taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~TextMap() { DestroyNodes(slots_.get(), capacity_); }

    void swap(TextMap& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(size_, other.size_);
        std::swap(used_, other.used_);
    }

    iterator begin() { return {slots_.get(), slots_.get() + capacity_}; }
    iterator end() { return {slots_.get() + capacity_, slots_.get() + capacity_}; }
    const_iterator begin() const { return {slots_.get(), slots_.get() + capacity_}; }
    const_iterator end() const { return {slots_.get() + capacity_, slots_.get() + capacity_}; }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

    iterator find(std::string_view key) {
        Slot* slot = Find(key, TextHash::Of(key));
        return slot ? iterator(slot, slots_.get() + capacity_) : end();
    }
    const_iterator find(std::string_view key) const { return const_cast<TextMap&>(*this).find(key); }
    std::size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    V& at(std::string_view key) {
        auto found = find(key);
        if (found == end()) throw std::out_of_range("TextMap::at: no entry");
        return found->second;
    }
    const V& at(std::string_view key) const { return const_cast<TextMap&>(*this).at(key); }
    V& operator[](std::string_view key) { return try_emplace(key).first->second; }

    // The entry of `key`, made with a value from `args` when there is none.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::string_view key, Args&&... args) {
        const std::uint32_t hash = TextHash::Of(key);
        if (Slot* slot = Find(key, hash)) return {iterator(slot, slots_.get() + capacity_), false};
        return {Insert(key, hash, std::forward<Args>(args)...), true};
    }
    // Enters `value` under `key` unless the key is there already.
    template <class M>
    std::pair<iterator, bool> emplace(std::string_view key, M&& value) {
        return try_emplace(key, std::forward<M>(value));
    }

    // The entry leaves the table before its value is destroyed.
    void erase(const_iterator position) {
        Slot* slot = position.at_;
        value_type* node = slot->node;
        slot->node = Tombstone();
        --size_;
        DestroyNode(node);
    }
    std::size_t erase(std::string_view key) {
        Slot* slot = Find(key, TextHash::Of(key));
        if (!slot) return 0;
        erase(const_iterator(iterator(slot, slots_.get() + capacity_)));
        return 1;
    }
    // Empties the table first, then destroys the values.
    void clear() { TextMap dying(std::move(*this)); }
    // Starts fetching the slot where a key of this hash (TextHash::Of) begins, for a lookup a little later.
    void Prefetch(std::uint32_t hash) const {
        if (capacity_ != 0) __builtin_prefetch(&slots_[hash & Mask()]);
    }
    // Room for `count` entries without growing the index.
    void reserve(std::size_t count) {
        if (!Fits(count, capacity_)) Rehash(CapacityFor(count));
    }

private:
    static value_type* Tombstone() {
        static constinit char mark = 0;
        return reinterpret_cast<value_type*>(&mark);
    }
    static bool Live(const Slot& slot) { return slot.node && slot.node != Tombstone(); }
    // At most three quarters of the slots are used (live or erased): a key that is not there is found missing
    // within a few slots, and the index stays small (its growth takes fresh memory, whose pages cost more than the
    // probes).
    static bool Fits(std::size_t used, std::size_t capacity) { return used * 4 <= capacity * 3; }
    static std::size_t CapacityFor(std::size_t count) {
        std::size_t capacity = 16;
        while (!Fits(count, capacity)) capacity *= 2;
        return capacity;
    }
    std::size_t Mask() const { return capacity_ - 1; }

    Slot* Find(std::string_view key, std::uint32_t hash) {
        if (capacity_ == 0) return nullptr;
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            Slot& slot = slots_[i];
            if (!slot.node) return nullptr;
            if (slot.hash == hash && slot.node != Tombstone() && slot.node->first == key) return &slot;
        }
    }

    // The bytes of a node whose key has `size` bytes: the entry, then the text.
    static std::size_t NodeBytes(std::size_t size) { return sizeof(value_type) + size; }

    // Makes the node first, so a value that cannot be made leaves the table as it was.
    template <class... Args>
    iterator Insert(std::string_view key, std::uint32_t hash, Args&&... args) {
        static_assert(alignof(value_type) <= SizedBlocks::kStep, "entries are kept in blocks of 16-byte alignment");
        void* block = SizedBlocks::Allocate(NodeBytes(key.size()));
        char* text = static_cast<char*>(block) + sizeof(value_type);
        if (!key.empty()) std::memcpy(text, key.data(), key.size());
        value_type* node = nullptr;
        try {
            node = std::construct_at(static_cast<value_type*>(block), std::piecewise_construct,
                                     std::forward_as_tuple(std::string_view(text, key.size())),
                                     std::forward_as_tuple(std::forward<Args>(args)...));
        } catch (...) {
            SizedBlocks::Free(block, NodeBytes(key.size()));
            throw;
        }
        if (!Fits(used_ + 1, capacity_)) Rehash(CapacityFor(size_ + 1));
        std::size_t i = hash & Mask();
        while (Live(slots_[i])) i = (i + 1) & Mask();
        if (!slots_[i].node) ++used_;
        slots_[i] = {hash, node};
        ++size_;
        return iterator(&slots_[i], slots_.get() + capacity_);
    }

    // A new index of `capacity` slots for the live entries; erased slots are dropped.
    [[gnu::noinline]] void Rehash(std::size_t capacity) {
        auto slots = std::make_unique<Slot[]>(capacity);
        const std::size_t mask = capacity - 1;
        for (std::size_t k = 0; k < capacity_; ++k) {
            const Slot& slot = slots_[k];
            if (!Live(slot)) continue;
            std::size_t i = slot.hash & mask;
            while (slots[i].node) i = (i + 1) & mask;
            slots[i] = slot;
        }
        slots_ = std::move(slots);
        capacity_ = capacity;
        used_ = size_;
    }

    static void DestroyNode(value_type* node) {
        const std::size_t bytes = NodeBytes(node->first.size());
        std::destroy_at(node);
        SizedBlocks::Free(node, bytes);
    }
    static void DestroyNodes(Slot* slots, std::size_t capacity) {
        for (std::size_t k = 0; k < capacity; ++k)
            if (Live(slots[k])) DestroyNode(slots[k].node);
    }

    std::unique_ptr<Slot[]> slots_;
    std::size_t capacity_ = 0;  // a power of two, or 0
    std::size_t size_ = 0;      // live entries
    std::size_t used_ = 0;      // live and erased slots
};

}  // namespace stashel
