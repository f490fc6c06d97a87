/*
 * Collects assets and their sub-objects in memory and lays them out as one bundle. An entry's
 * index is its position in the list, which is also its place in the table and in the payload area.
 * An owner must therefore be added before its sub-objects, which refer to it by that index.
 */
#include "engine/bundle/BundleWriter.h"

#include <stdexcept>

namespace engine {
namespace {

using namespace bundle_format;

// Writes the lowest byte first, so 0x0102 with a count of 4 gives 02 01 00 00. Higher bytes are
// dropped, so the value must fit the count.
void PutLe(std::string& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

}  // namespace

std::uint32_t BundleWriter::Add(std::string path, BundleEntryType type, std::string payload, std::string shortName) {
    if (shortName.empty()) shortName = std::string(BundleShortName(path));
    entries_.push_back({std::move(path), std::move(shortName), std::move(payload), type, false, {}});
    return static_cast<std::uint32_t>(entries_.size() - 1);
}

std::uint32_t BundleWriter::AddSubObject(std::uint32_t owner, std::string name, BundleEntryType type,
                                         std::string payload) {
    if (owner >= entries_.size() || entries_[owner].isSubObject || entries_[owner].type == BundleEntryType::Scene ||
        type == BundleEntryType::Scene)
        throw std::invalid_argument("bundle writer: a sub-object belongs to an asset and is no scene");
    std::string shortName(BundleShortName(name));
    entries_.push_back({std::move(name), std::move(shortName), std::move(payload), type, true, {}});
    const auto index = static_cast<std::uint32_t>(entries_.size() - 1);
    // The owner is looked up again by index because the push_back above may have moved the
    // entries.
    entries_[owner].subObjects.push_back(index);
    return index;
}

std::uint64_t BundleWriter::TableLength() const {
    std::uint64_t length = 0;
    for (const Entry& entry : entries_)
        length += kRecordSize + entry.path.size() + entry.shortName.size() + 4 * entry.subObjects.size();
    return length;
}

std::uint64_t BundleWriter::Length() const {
    std::uint64_t length = kHeaderSize + TableLength();
    for (const Entry& entry : entries_) length += entry.payload.size();
    return length;
}

// The tail follows the last payload and counts in the total length, but no entry names it.
std::string BundleWriter::Bytes(std::string_view tail) const {
    const std::uint64_t tableLength = TableLength();
    std::string out(kMagic, sizeof kMagic);
    PutLe(out, kVersion, 4);
    PutLe(out, entries_.size(), 4);
    PutLe(out, Length() + tail.size(), 8);
    PutLe(out, tableLength, 8);
    // Offsets are worked out before any payload is written. After a table of 65 bytes the first
    // payload is at 97, and if it has 10 bytes the next is at 107.
    std::uint64_t payloadAt = kHeaderSize + tableLength;
    for (const Entry& entry : entries_) {
        out.push_back(static_cast<char>(entry.type));
        out.push_back(static_cast<char>(entry.isSubObject ? kSubObjectFlag : 0));
        PutLe(out, 0, 2);
        PutLe(out, entry.path.size(), 4);
        PutLe(out, entry.shortName.size(), 4);
        PutLe(out, entry.subObjects.size(), 4);
        PutLe(out, payloadAt, 8);
        PutLe(out, entry.payload.size(), 8);
        out += entry.path;
        out += entry.shortName;
        for (std::uint32_t sub : entry.subObjects) PutLe(out, sub, 4);
        payloadAt += entry.payload.size();
    }
    // Must keep the order of the table loop and add no padding, or the recorded offsets would be
    // wrong.
    for (const Entry& entry : entries_) out += entry.payload;
    out += tail;
    return out;
}

}  // namespace engine
