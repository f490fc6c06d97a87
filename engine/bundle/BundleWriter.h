#pragma once
// Writes a resource bundle in the format of BundleFormat.h: add the assets (and their sub-objects) in the order the
// table should list them, then take the bytes. Used by the content builder and by tests. Any thread, one writer per
// thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/BundleFormat.h"

namespace engine {

class BundleWriter {
public:
    // Adds an asset under its path; the short name is taken from the path unless given. Returns its entry index.
    std::uint32_t Add(std::string path, BundleEntryType type, std::string payload, std::string shortName = {});
    // Adds a sub-object of the asset at `owner` (an index returned by Add), after the ones added before.
    std::uint32_t AddSubObject(std::uint32_t owner, std::string name, BundleEntryType type, std::string payload);

    // The bundle's bytes. `tail` is stored after the payloads, inside the bundle's length, named by no entry (so that
    // a bundle can be given a size or made to differ from another one with the same assets).
    std::string Bytes(std::string_view tail = {}) const;
    // The length of Bytes() without a tail.
    std::uint64_t Length() const;

private:
    struct Entry {
        std::string path, shortName, payload;
        BundleEntryType type;
        bool isSubObject;
        std::vector<std::uint32_t> subObjects;
    };
    std::uint64_t TableLength() const;
    std::vector<Entry> entries_;
};

}  // namespace engine
