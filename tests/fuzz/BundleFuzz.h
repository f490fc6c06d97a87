#pragma once
// The bundle reader under a fuzzer: every input is a bundle's bytes, read as the player reads a downloaded bundle
// (table, every asset with its sub-objects, every scene text, a next-frame load, unload with the objects). An input
// that the reader refuses is an ordinary outcome; only a crash, a sanitizer report or a hang is a finding.
// Main thread only: the harness owns one quiet player on the manual clock for the whole run.
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Reads one input through the bundle reader; always returns 0, as libFuzzer expects.
int ReadBundle(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
