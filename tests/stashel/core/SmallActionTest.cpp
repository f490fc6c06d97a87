// The callback type of deferred actions: calls, ownership of captures through copies, moves and swaps, both for
// captures kept inside the action and for large ones on the heap, and the empty action.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "stashel/core/SmallAction.h"

using stashel::SmallAction;

namespace {

// The captures deferred callbacks really use stay inside the action; a large one does not.
struct Counter {
    int calls = 0;
};
auto OwnerAndPointer(std::shared_ptr<Counter> owner, int* total) {
    return [owner, total] {
        ++owner->calls;
        ++*total;
    };
}
static_assert(SmallAction::StoresInline<decltype(OwnerAndPointer(nullptr, nullptr))>);
static_assert(SmallAction::StoresInline<std::function<void()>>);
static_assert(!SmallAction::StoresInline<std::array<char, 5 * sizeof(void*)>>);

// An action over `owner` whose capture is at least `padding` bytes larger than the owner.
template <size_t padding>
SmallAction MakeAction(const std::shared_ptr<Counter>& owner) {
    return [owner, pad = std::array<char, padding>{}] { owner->calls += 1 + pad[0]; };
}

template <class T>
class SmallActionOwnership : public ::testing::Test {};
struct Inline {
    static constexpr size_t padding = 8;
};
struct OnHeap {
    static constexpr size_t padding = 64;
};
using Sizes = ::testing::Types<Inline, OnHeap>;
TYPED_TEST_SUITE(SmallActionOwnership, Sizes);

TYPED_TEST(SmallActionOwnership, CopiesShareTheCaptureAndMovesHandItOver) {
    auto owner = std::make_shared<Counter>();
    {
        SmallAction action = MakeAction<TypeParam::padding>(owner);
        EXPECT_EQ(owner.use_count(), 2);
        SmallAction copy = action;
        EXPECT_EQ(owner.use_count(), 3);
        copy();
        action();
        EXPECT_EQ(owner->calls, 2);

        SmallAction moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(owner.use_count(), 3);
        moved();
        EXPECT_EQ(owner->calls, 3);

        auto other = std::make_shared<Counter>();
        SmallAction second = MakeAction<TypeParam::padding>(other);
        second.swap(moved);
        second();
        moved();
        EXPECT_EQ(owner->calls, 4);
        EXPECT_EQ(other->calls, 1);

        moved = second;  // copy-assignment lets go of what it held
        EXPECT_EQ(other.use_count(), 1);
        EXPECT_EQ(owner.use_count(), 4);
        moved = nullptr;
        EXPECT_FALSE(moved);
        EXPECT_EQ(owner.use_count(), 3);
        action = std::move(second);
        EXPECT_EQ(owner.use_count(), 2);
    }
    EXPECT_EQ(owner.use_count(), 1);  // every copy let go exactly once
}

TEST(SmallActionTest, AStatefulCallableKeepsItsStateBetweenCalls) {
    std::vector<int> seen;
    SmallAction action = [&seen, n = 0]() mutable { seen.push_back(++n); };
    action();
    action();
    const SmallAction& constant = action;
    constant();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

int freeCalls = 0;
void FreeFunction() { ++freeCalls; }

TEST(SmallActionTest, NullCallablesMakeAnEmptyActionThatThrowsWhenCalledAndFunctionsCanBeStored) {
    void (*none)() = nullptr;
    std::function<void()> emptyFunction;
    SmallAction cases[] = {SmallAction(), SmallAction(nullptr), SmallAction(none), SmallAction(emptyFunction)};
    for (SmallAction& action : cases) {
        EXPECT_FALSE(action);
        EXPECT_THROW(action(), std::bad_function_call);
    }
    int calls = 0;
    std::function<void()> function = [&] { ++calls; };
    SmallAction wrapped = function;
    ASSERT_TRUE(wrapped);
    wrapped();
    EXPECT_EQ(calls, 1);
    freeCalls = 0;
    SmallAction byName = FreeFunction, byPointer = &FreeFunction;
    byName();
    byPointer();
    EXPECT_EQ(freeCalls, 2);
}

TEST(SmallActionTest, SwappingWithAnEmptyActionMovesTheCallable) {
    auto owner = std::make_shared<Counter>();
    int total = 0;
    SmallAction full = OwnerAndPointer(owner, &total);
    SmallAction empty;
    empty.swap(full);
    EXPECT_FALSE(full);
    empty();
    EXPECT_EQ(total, 1);
    EXPECT_EQ(owner.use_count(), 2);
}

}  // namespace
