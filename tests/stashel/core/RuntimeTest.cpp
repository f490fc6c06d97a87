// The runtime's one ordered teardown: the areas that the folders declare stop first, then go step by step in the
// order of Runtime::Teardown, the newest first within a step.
#include "stashel/core/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using stashel::Runtime;

std::vector<std::string>& Ends() {
    static std::vector<std::string> ends;
    return ends;
}

// Writes its name when the area that holds it goes (a fresh area holds none).
struct Marker {
    explicit Marker(std::string n) : name(std::move(n)) {}
    ~Marker() { Ends().push_back(name); }
    std::string name;
};

template <int N>
struct TypeArea {
    std::unique_ptr<Marker> marker;
};

struct DownloaderArea {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Downloader;
    std::unique_ptr<Marker> marker;
    void Stop() {
        if (marker) Ends().push_back("stop");
    }
};

struct SetsArea {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Sets;
    std::unique_ptr<Marker> marker;
};

TEST(RuntimeTest, AreasStopFirstThenGoStepByStepTheNewestFirstWithinAStep) {
    // Made in an order unlike the teardown's, the way first uses make them.
    Runtime::Area<SetsArea>().marker = std::make_unique<Marker>("sets");
    Runtime::Area<TypeArea<1>>().marker = std::make_unique<Marker>("older type");
    Runtime::Area<DownloaderArea>().marker = std::make_unique<Marker>("downloader");
    Runtime::Area<TypeArea<2>>().marker = std::make_unique<Marker>("newer type");
    Ends().clear();

    Runtime::Reset();

    EXPECT_EQ(Ends(), (std::vector<std::string>{"stop", "newer type", "older type", "downloader", "sets"}));
    EXPECT_FALSE(Runtime::Area<SetsArea>().marker);
    EXPECT_FALSE(Runtime::Area<DownloaderArea>().marker);
}

}  // namespace
