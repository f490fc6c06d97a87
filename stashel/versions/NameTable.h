#pragma once
// An index from texts to entry numbers for tables with many entries whose key texts already live elsewhere (in a
// manifest's text storage). Open addressing over 8-byte slots, so an entry costs no allocation of its own; the
// caller's `keyOf(value)` gives the key text of a stored value, for comparisons.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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
        if (slots_.empty()) return nullptr;
        const std::uint32_t hash = Hash(key);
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
        if ((size_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.value == kEmpty) {
                slot = {hash, value};
                ++size_;
                return;
            }
            if (slot.hash == hash && keyOf(slot.value) == key) {
                slot.value = value;
                return;
            }
        }
    }

    std::size_t size() const { return size_; }
    std::size_t memoryBytes() const { return slots_.capacity() * sizeof(Slot); }

    // A fast hash for short texts: eight bytes at a time through a multiply-and-fold mix. Tables only compare
    // hashes as a first test, so its quality needs to be good, not cryptographic.
    static std::uint32_t Hash(std::string_view key) {
        constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ull;
        std::uint64_t h = key.size() * kMul;
        const char* p = key.data();
        std::size_t left = key.size();
        for (; left >= 8; p += 8, left -= 8) h = Mix(h ^ Load(p, 8), kMul);
        if (left > 0) h = Mix(h ^ Load(p, left), kMul);
        h = Mix(h, 0xbf58476d1ce4e5b9ull);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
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

    static std::uint64_t Load(const char* p, std::size_t n) {
        std::uint64_t value = 0;
        std::memcpy(&value, p, n);
        return value;
    }
    __extension__ using Wide = unsigned __int128;
    static std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
        const Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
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
