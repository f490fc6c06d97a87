#pragma once
// A priority declared on a request type, as `static constexpr RequestPriorityAttribute requestPriority{5};` inside
// the type. It is a declaration only: the scheduler orders requests by their `priority` field, never by this value.
// A compile-time declaration: no state, so any thread may read it.
#include <cstdint>

namespace stashel {

class RequestPriorityAttribute {
public:
    explicit constexpr RequestPriorityAttribute(int32_t RequestPriority) : value_(RequestPriority) {}

private:
    [[maybe_unused]] int32_t value_;
};

}  // namespace stashel
