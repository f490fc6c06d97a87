#pragma once
// Storage for the texts of one record family (a manifest): texts are copied in once, into chunks that never move,
// so views into them stay valid for as long as the arena lives. Far cheaper than one string per text.
// One thread at a time per arena.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace stashel {

class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    std::string_view Copy(std::string_view text);
    std::string_view Concat(std::initializer_list<std::string_view> parts);
    // Room for `size` bytes that stay where they are.
    char* Allocate(std::size_t size) {
        if (size > left_) return AllocateInNewChunk(size);
        char* at = cursor_;
        cursor_ += size;
        left_ -= size;
        return at;
    }
    std::size_t bytes() const { return bytes_; }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    char* AllocateInNewChunk(std::size_t size);
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* cursor_ = nullptr;
    std::size_t left_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace stashel
