#pragma once
// A callback without arguments, used like std::function<void()>, that keeps a capture of up to four pointers' size
// inside the object: a shared owner and a pointer or two (what deferred callbacks capture), or a std::function
// itself. std::function keeps only two pointers' worth inline, so such a capture costs it an allocation per
// callback. Larger captures, over-aligned ones and ones whose move may throw go to the heap as with std::function.
// An empty function pointer or std::function makes an empty action; calling an empty action throws
// std::bad_function_call. A value, as std::function is: one thread at a time uses an action.
#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace stashel {

class SmallAction {
public:
    static constexpr size_t kInlineSize = 4 * sizeof(void*);

    // Whether a callable of type F is kept inside the action (no allocation).
    template <class F>
    static constexpr bool StoresInline = sizeof(F) <= kInlineSize && alignof(F) <= alignof(void*) &&
                                         std::is_nothrow_move_constructible_v<F>;

    SmallAction() noexcept = default;
    SmallAction(std::nullptr_t) noexcept {}
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, SmallAction> && std::is_invocable_r_v<void, D&>>>
    SmallAction(F&& callable) {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<F>> || std::is_member_pointer_v<D> ||
                      IsStdFunction<D>::value)
            if (!callable) return;
        if constexpr (StoresInline<D>) {
            ::new (static_cast<void*>(storage_)) D(std::forward<F>(callable));
        } else {
            *reinterpret_cast<D**>(storage_) = new D(std::forward<F>(callable));
        }
        ops_ = &kOps<D>;
    }

    SmallAction(const SmallAction& other) {
        if (other.ops_) other.ops_->copy(other.storage_, storage_);
        ops_ = other.ops_;
    }
    SmallAction(SmallAction&& other) noexcept { TakeFrom(other); }
    SmallAction& operator=(const SmallAction& other) {
        if (this != &other) *this = SmallAction(other);
        return *this;
    }
    SmallAction& operator=(SmallAction&& other) noexcept {
        if (this != &other) {
            reset();
            TakeFrom(other);
        }
        return *this;
    }
    SmallAction& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    ~SmallAction() { reset(); }

    void swap(SmallAction& other) noexcept {
        if (this == &other) return;
        SmallAction taken(std::move(other));
        other = std::move(*this);
        *this = std::move(taken);
    }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    // Calls the stored callable (as std::function does, a const action calls it as a non-const object).
    void operator()() const {
        if (!ops_) throw std::bad_function_call();
        ops_->call(storage_);
    }

private:
    template <class T>
    struct IsStdFunction : std::false_type {};
    template <class R, class... A>
    struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

    // What an action does with its callable, one table per stored type.
    struct Ops {
        void (*call)(void* storage);
        void (*copy)(const void* from, void* to);  // copy-constructs the callable into empty storage `to`
        void (*relocate)(void* from, void* to) noexcept;  // moves it into empty storage `to`, destroying the source
        void (*destroy)(void* storage) noexcept;
    };

    template <class D>
    static D& Target(void* storage) {
        if constexpr (StoresInline<D>)
            return *std::launder(reinterpret_cast<D*>(storage));
        else
            return **reinterpret_cast<D**>(storage);
    }

    template <class D>
    static constexpr Ops kOps{
        [](void* storage) { std::invoke(Target<D>(storage)); },
        [](const void* from, void* to) {
            const D& source = Target<D>(const_cast<void*>(from));
            if constexpr (StoresInline<D>)
                ::new (to) D(source);
            else
                *reinterpret_cast<D**>(to) = new D(source);
        },
        [](void* from, void* to) noexcept {
            if constexpr (StoresInline<D>) {
                D& source = Target<D>(from);
                ::new (to) D(std::move(source));
                source.~D();
            } else {
                *reinterpret_cast<D**>(to) = *reinterpret_cast<D**>(from);
            }
        },
        [](void* storage) noexcept {
            if constexpr (StoresInline<D>)
                Target<D>(storage).~D();
            else
                delete *reinterpret_cast<D**>(storage);
        },
    };

    void TakeFrom(SmallAction& other) noexcept {
        if (!other.ops_) return;
        other.ops_->relocate(other.storage_, storage_);
        ops_ = std::exchange(other.ops_, nullptr);
    }
    void reset() noexcept {
        if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
    }

    alignas(void*) mutable std::byte storage_[kInlineSize];
    const Ops* ops_ = nullptr;
};

}  // namespace stashel
