#pragma once
// A fast hash for short texts (paths, keys of the asset system's tables): sixteen bytes at a time, each pair of
// eight-byte words folded in with one 64x64-bit multiply, and the last sixteen bytes read where they end
// (overlapping the ones before, for texts whose length is no multiple of sixteen). Tables only compare hashes as a
// first test, so its quality needs to be good, not cryptographic. `TextHash` is the hasher for standard containers
// keyed by text; it is left without noexcept on purpose, so that they keep each node's hash and never hash a key
// again when they grow. Any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace stashel {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return Of(key); }

    static std::uint32_t Of(std::string_view key) {
        constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
        const char* p = key.data();
        std::size_t left = key.size();
        std::uint64_t h = k0;
        std::uint64_t a = 0, b = 0;
        if (left > 16) {
            for (; left > 16; p += 16, left -= 16) h = Mix(Load8(p) ^ k1, Load8(p + 8) ^ h);
            a = Load8(p + left - 16);
            b = Load8(p + left - 8);
        } else if (left >= 8) {
            a = Load8(p);
            b = Load8(p + left - 8);
        } else if (left >= 4) {
            a = Load4(p);
            b = Load4(p + left - 4);
        } else if (left > 0) {
            a = static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
                static_cast<std::uint64_t>(static_cast<unsigned char>(p[left / 2])) << 8 |
                static_cast<unsigned char>(p[left - 1]);
        }
        h = Mix(a ^ k1, b ^ h);
        h = Mix(h ^ k2, key.size() ^ k1);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    // The pieces, for hashes of other shapes (NameTable.h).
    static std::uint64_t Load8(const char* p) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static std::uint64_t Load4(const char* p) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    static std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
        __extension__ using Wide = unsigned __int128;
        const Wide product = static_cast<Wide>(a) * b;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
    }
};

}  // namespace stashel
