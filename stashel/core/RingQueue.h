#pragma once
// A double-ended queue on one growing ring buffer. Unlike std::deque it keeps its storage when it drains, so a queue
// that is filled and emptied every frame allocates nothing once it has reached its working size.
// A plain container: one thread at a time per queue.
#include <cstddef>
#include <memory>
#include <utility>

namespace stashel {

template <class T>
class RingQueue {
public:
    constexpr RingQueue() = default;
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;
    RingQueue(RingQueue&& other) noexcept { swap(other); }
    RingQueue& operator=(RingQueue&& other) noexcept {
        RingQueue taken(std::move(other));
        swap(taken);
        return *this;
    }
    void swap(RingQueue& other) noexcept {
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(head_, other.head_);
        std::swap(size_, other.size_);
    }
    ~RingQueue() {
        clear();
        if (slots_) std::allocator<T>().deallocate(slots_, capacity_);
    }

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    // The i-th element from the front.
    T& operator[](size_t i) { return slots_[Wrap(head_ + i)]; }
    const T& operator[](size_t i) const { return slots_[Wrap(head_ + i)]; }

    template <class U>
    void push_back(U&& value) {
        if (size_ == capacity_) Grow();
        std::construct_at(slots_ + Wrap(head_ + size_), std::forward<U>(value));
        ++size_;
    }
    template <class U>
    void push_front(U&& value) {
        if (size_ == capacity_) Grow();
        size_t head = Wrap(head_ + capacity_ - 1);
        std::construct_at(slots_ + head, std::forward<U>(value));
        head_ = head;
        ++size_;
    }
    // Takes the front element out; the queue must not be empty.
    T pop_front() {
        T value = std::move(slots_[head_]);
        std::destroy_at(slots_ + head_);
        head_ = Wrap(head_ + 1);
        --size_;
        return value;
    }
    // Destroys the first n elements; the queue must hold at least n.
    void drop_front(size_t n) {
        for (size_t i = 0; i < n; ++i) std::destroy_at(slots_ + Wrap(head_ + i));
        head_ = Wrap(head_ + n);
        size_ -= n;
    }
    void clear() {
        drop_front(size_);
        head_ = 0;
    }

private:
    // The capacity is always a power of two (or 0), so wrapping is a mask.
    size_t Wrap(size_t index) const { return index & (capacity_ - 1); }

    // Out of line, so that the common push stays short.
    [[gnu::noinline]] void Grow() {
        size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        T* bigger = std::allocator<T>().allocate(capacity);
        for (size_t i = 0; i < size_; ++i) {
            T& from = slots_[Wrap(head_ + i)];
            std::construct_at(bigger + i, std::move(from));
            std::destroy_at(&from);
        }
        if (slots_) std::allocator<T>().deallocate(slots_, capacity_);
        slots_ = bigger;
        capacity_ = capacity;
        head_ = 0;
    }

    T* slots_ = nullptr;  // capacity_ slots, of which size_ from head_ on (wrapping) hold elements
    size_t capacity_ = 0;
    size_t head_ = 0;
    size_t size_ = 0;
};

}  // namespace stashel
