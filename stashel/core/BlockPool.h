#pragma once
// Blocks of one size for the asset system's many small objects that are made by the thousand in one frame (load
// requests and their strategies, the nodes of the tables by path, callback lists): carved out of chunks and reused
// once freed, so that a burst of them costs one allocation per chunk instead of one per object. When the last block
// of a size is freed (the asset system was torn down), its chunks go back to the heap but the newest, whose blocks
// are handed out again in address order: the next burst writes memory front to back rather than in the order the
// last one was freed. `PoolAllocator` serves single objects from the pool of their size and passes larger requests
// (arrays, hash buckets) on to the heap; `SizedBlocks` serves blocks whose size is known only at run time (a table
// entry with its key's text); `PooledNew` gives a class its own operator new and delete from it.
// Main thread only: each block size has one free list, unguarded. Builds with AddressSanitizer pass every
// allocation on to the heap, so that it still sees the lifetime of each object.
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace stashel {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBlockPoolsOn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kBlockPoolsOn = false;
#else
inline constexpr bool kBlockPoolsOn = true;
#endif
#else
inline constexpr bool kBlockPoolsOn = true;
#endif

template <std::size_t Size, std::size_t Align>
class BlockPool {
    static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned types are not pooled");

public:
    static void* Allocate() {
        if (!free_) Refill();
        Block* block = free_;
        free_ = block->next;
        ++live_;
        return block;
    }
    static void Free(void* pointer) noexcept {
        Block* block = static_cast<Block*>(pointer);
        block->next = free_;
        free_ = block;
        if (--live_ == 0) Drain();
    }

private:
    union Block {
        Block* next;
        alignas(Align) unsigned char bytes[Size];
    };
    struct Chunk {
        Chunk* previous;
    };
    static constexpr std::size_t kChunkBytes = 16 * 1024;
    static constexpr std::size_t kHeader = (sizeof(Chunk) + alignof(Block) - 1) / alignof(Block) * alignof(Block);
    static constexpr std::size_t kBlocks =
        (kChunkBytes - kHeader) / sizeof(Block) < 8 ? 8 : (kChunkBytes - kHeader) / sizeof(Block);

    static constexpr std::size_t kBytes = kHeader + kBlocks * sizeof(Block);

    // Out of line, so that the common allocation stays short.
    [[gnu::noinline]] static void Refill() {
        chunks_ = ::new (::operator new(kBytes)) Chunk{chunks_};
        Thread(chunks_);
    }
    // Puts the chunk's blocks on the free list, lowest address first.
    static void Thread(Chunk* chunk) noexcept {
        auto* blocks = reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(chunk) + kHeader);
        for (std::size_t i = kBlocks; i-- > 0;) {
            Block* block = ::new (static_cast<void*>(blocks + i)) Block;
            block->next = free_;
            free_ = block;
        }
    }
    // Every block is free: all chunks but the newest go back to the heap. With one chunk there is nothing to give
    // back, and a size whose one object comes and goes keeps its free list as it is.
    [[gnu::noinline]] static void Drain() noexcept {
        Chunk* kept = chunks_;
        if (!kept->previous) return;
        for (Chunk* chunk = kept->previous; chunk;) {
            Chunk* previous = chunk->previous;
            ::operator delete(chunk, kBytes);
            chunk = previous;
        }
        kept->previous = nullptr;
        free_ = nullptr;
        Thread(kept);
    }

    static inline Block* free_ = nullptr;
    static inline Chunk* chunks_ = nullptr;  // newest first
    static inline std::size_t live_ = 0;     // blocks handed out
};

template <class T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (Pooled(n)) return static_cast<T*>(BlockPool<sizeof(T), alignof(T)>::Allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* pointer, std::size_t n) noexcept {
        if (Pooled(n)) return BlockPool<sizeof(T), alignof(T)>::Free(pointer);
        std::allocator<T>().deallocate(pointer, n);
    }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr bool Pooled(std::size_t n) {
        return kBlockPoolsOn && n == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    }
};

namespace block_pools {
struct Pool {
    void* (*allocate)();
    void (*free)(void*) noexcept;
};
template <std::size_t Step, std::size_t... I>
constexpr std::array<Pool, sizeof...(I)> Steps(std::index_sequence<I...>) {
    return {{{&BlockPool<(I + 1) * Step, Step>::Allocate, &BlockPool<(I + 1) * Step, Step>::Free}...}};
}
}  // namespace block_pools

// Blocks of a size known only at run time, from the pools of sizes in steps of 16 bytes up to kPooledBytes; larger
// ones from the heap. `Free` must be given the size that `Allocate` was given.
class SizedBlocks {
public:
    static constexpr std::size_t kStep = 16, kPooledBytes = 256;

    static void* Allocate(std::size_t size) {
        if (!kBlockPoolsOn || size == 0 || size > kPooledBytes) return ::operator new(size);
        return kPools[(size - 1) / kStep].allocate();
    }
    static void Free(void* pointer, std::size_t size) noexcept {
        if (!kBlockPoolsOn || size == 0 || size > kPooledBytes) return ::operator delete(pointer, size);
        kPools[(size - 1) / kStep].free(pointer);
    }

private:
    static constexpr std::array<block_pools::Pool, kPooledBytes / kStep> kPools =
        block_pools::Steps<kStep>(std::make_index_sequence<kPooledBytes / kStep>());
};

// Derive a final class from PooledNew<Itself> to make its objects in the pool of its size.
template <class T>
struct PooledNew {
    static void* operator new(std::size_t size) {
        if (kBlockPoolsOn && size == sizeof(T)) return BlockPool<sizeof(T), alignof(T)>::Allocate();
        return ::operator new(size);
    }
    static void operator delete(void* pointer, std::size_t size) noexcept {
        if (kBlockPoolsOn && size == sizeof(T)) return BlockPool<sizeof(T), alignof(T)>::Free(pointer);
        ::operator delete(pointer, size);
    }
};

}  // namespace stashel
