/*
 * Hands out character storage by moving a cursor through the current chunk, and opens a new chunk
 * when the rest is too small. Copy and Concat both write through Allocate and add no terminating
 * zero, so the returned view's size is the only end mark.
 */
#include "stashel/versions/TextArena.h"

#include <cstring>

namespace stashel {

char* TextArena::AllocateInNewChunk(std::size_t size) {
    // Large texts get a chunk of their own, so the current chunk keeps its free room.
    const std::size_t chunk = size > kChunk / 4 ? size : kChunk;
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunk));
    bytes_ += chunk;
    if (chunk == size) return chunks_.back().get();
    // A 10000-byte text that does not fit starts a 65536-byte chunk with 55536 left, and the old
    // chunk's remainder goes unused; a 20000-byte text has already returned.
    cursor_ = chunks_.back().get() + size;
    left_ = chunk - size;
    return chunks_.back().get();
}

std::string_view TextArena::Copy(std::string_view text) {
    if (text.empty()) return {};
    char* at = Allocate(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

std::string_view TextArena::Concat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (auto part : parts) size += part.size();
    if (size == 0) return {};
    char* at = Allocate(size);
    char* out = at;
    for (auto part : parts) {
        if (part.empty()) continue;
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    return {at, size};
}

}  // namespace stashel
