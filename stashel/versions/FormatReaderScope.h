#pragma once
// Keeps one JSON parser for the format readers (version sets, manifests, build-in lists) of this thread while at
// least one scope is alive. A parser sized for a large manifest holds tens of MB of buffers: making and touching
// them anew for every read costs more than the parse itself, so a run of reads (the manifests of a version set)
// holds a scope around it. The parser is freed with the last scope, so it is resident only while reads go on.
// Without a scope every read uses a parser of its own, freed as the read ends.
#include <memory>

namespace stashel {

class FormatReaderScope {
public:
    FormatReaderScope();
    ~FormatReaderScope();
    FormatReaderScope(const FormatReaderScope&) = delete;
    FormatReaderScope& operator=(const FormatReaderScope&) = delete;

    // Whether this thread's readers keep a parser now.
    static bool Active();

    struct Parser;  // the readers' parser (FormatReaders.cpp)

private:
    std::shared_ptr<Parser> parser_;
};

}  // namespace stashel
