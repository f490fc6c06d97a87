#pragma once
// An index from texts to entry numbers for tables with many entries whose key texts already live elsewhere (in a
// manifest's text storage). Open addressing over 8-byte slots, so an entry costs no allocation of its own; the
// caller's `keyOf(value)` gives the key text of a stored value, for comparisons.
// One thread at a time per table; lookups on a built table change nothing.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "stashel/core/TextHash.h"

namespace stashel {

class NameTable {
public:
    // Room for `count` entries without growing.
    void Reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        if (capacity > slots_.size()) Rehash(capacity);
    }

    // The value stored under `key`, or nullptr.
    template <class KeyOf>
    const std::uint32_t* Find(std::string_view key, const KeyOf& keyOf) const {
        return Find(key, Hash(key), keyOf);
    }
    // The same with the key's hash computed beforehand (by Hash, or by the table's own hash function when its
    // owner stores every key under another one).
    template <class KeyOf>
    const std::uint32_t* Find(std::string_view key, std::uint32_t hash, const KeyOf& keyOf) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.value == kEmpty) return nullptr;
            if (slot.hash == hash && keyOf(slot.value) == key) return &slot.value;
        }
    }

    // Stores `value` under `key`, replacing an earlier value with an equal key. Values must be below 2^32 - 1.
    template <class KeyOf>
    void Assign(std::string_view key, std::uint32_t value, const KeyOf& keyOf) {
        Assign(key, Hash(key), value, keyOf);
    }
    // The same with the key's Hash computed beforehand, for callers that Prefetch ahead of a run of inserts.
    template <class KeyOf>
    void Assign(std::string_view key, std::uint32_t hash, std::uint32_t value, const KeyOf& keyOf) {
        Slot& slot = SlotFor(key, hash, keyOf);
        if (slot.value == kEmpty) ++size_;
        slot = {hash, value};
    }
    // Stores `value` under `key` unless the key is there already: then it leaves the table as it is and gives
    // the value stored under it. The key's Hash is computed beforehand.
    template <class KeyOf>
    const std::uint32_t* Add(std::string_view key, std::uint32_t hash, std::uint32_t value, const KeyOf& keyOf) {
        Slot& slot = SlotFor(key, hash, keyOf);
        if (slot.value != kEmpty) return &slot.value;
        slot = {hash, value};
        ++size_;
        return nullptr;
    }

    std::size_t size() const { return size_; }
    std::size_t memoryBytes() const { return slots_.capacity() * sizeof(Slot); }

    // The short-text hash of TextHash.h.
    static std::uint32_t Hash(std::string_view key) { return TextHash::Of(key); }
    // A hash for tables of paths that is extended left to right, eight bytes at a time: the hashes of all the
    // prefixes of a path that end before a "/" (its ancestors) come out of one pass over it, where Hash would
    // read each prefix anew. PathHash(prefix) equals what PathHashes gives for that prefix. A table keeps its
    // keys under one of the two hashes, never both.
    static std::uint32_t PathHash(std::string_view key) {
        std::uint64_t state = kPath0;
        std::size_t block = 0;
        for (; block + 8 <= key.size(); block += 8) state = PathStep(state, Load8(key.data() + block));
        return PathFinish(state, key.data() + block, key.size() - block, key.size());
    }
    // Calls each(length, hash) for every prefix of `key` that ends just before a "/", shortest first, and last
    // for `key` itself.
    template <class Each>
    static void PathHashes(std::string_view key, const Each& each) {
        const char* p = key.data();
        std::uint64_t state = kPath0;
        std::size_t block = 0;
        for (;; block += 8) {
            const std::size_t end = block + 8 < key.size() ? block + 8 : key.size();
            for (std::size_t at = block; at < end; ++at)
                if (p[at] == '/') each(at, PathFinish(state, p + block, at - block, at));
            if (block + 8 > key.size()) break;
            state = PathStep(state, Load8(p + block));
        }
        each(key.size(), PathFinish(state, p + block, key.size() - block, key.size()));
    }

    // Starts loading the slot where `hash` begins, so that an insert a little later finds it in the cache.
    void Prefetch(std::uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t value = kEmpty;
    };

    static std::uint64_t Load8(const char* p) { return TextHash::Load8(p); }
    static std::uint64_t Mix(std::uint64_t a, std::uint64_t b) { return TextHash::Mix(a, b); }
    static constexpr std::uint64_t kPath0 = 0x589965cc75374cc3ull, kPath1 = 0x1d8e4e27c47d124full,
                                   kPath2 = 0xa0761d6478bd642full;
    static std::uint64_t PathStep(std::uint64_t state, std::uint64_t block) {
        return Mix(block ^ kPath1, state ^ kPath2);
    }
    // The hash of a prefix of `length` bytes from the state after its whole blocks and its last `tail` bytes.
    static std::uint32_t PathFinish(std::uint64_t state, const char* tail, std::size_t tailSize, std::size_t length) {
        std::uint64_t last = 0;
        if (tailSize > 0) std::memcpy(&last, tail, tailSize);  // an empty key may have no data at all
        std::uint64_t h = Mix(last ^ kPath1, state ^ kPath0);
        h = Mix(h ^ kPath2, length ^ kPath1);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // The slot of `key`, or the empty slot where it goes (growing the table first when it is half full).
    template <class KeyOf>
    Slot& SlotFor(std::string_view key, std::uint32_t hash, const KeyOf& keyOf) {
        if ((size_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.value == kEmpty || (slot.hash == hash && keyOf(slot.value) == key)) return slot;
        }
    }

    void Rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity);
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.value == kEmpty) continue;
            std::size_t i = slot.hash & mask_;
            while (slots_[i].value != kEmpty) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace stashel
