#pragma once
// Files below the player's data folders (its persistent data and temporary cache folders), written, measured and
// removed without following a symbolic link anywhere below the data folder: a link planted at a file's place or in a
// folder on the way never lets the player write, cut, measure or delete something elsewhere. Where a file or folder
// of the player's should be, a link found there is removed (never what it points to) and replaced by the real thing.
// The data folders themselves are taken as the player was given them, links included. A path below no data folder
// is treated the same way below its own folder.
//
// Threads: safe from any thread. The folders are set by the player when it starts and cleared when it ends; they are
// guarded by a lock of their own.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class DataFolders {
public:
    static void Set(std::vector<std::filesystem::path> folders);

    // Opens `path` for writing, creating it and the folders on its way: emptied, or with `keep` read-write as it is.
    // The descriptor (the caller closes it), or -1 with `error` ("Cannot open <path>: <reason>") when the file cannot
    // be opened or what is there is no regular file.
    static int OpenForWriting(const std::filesystem::path& path, bool keep, std::string* error);
    // What is at `path`, looked at without following a link at it or on its way; nothing when nothing is there or
    // a link stands in the way. A link at `path` itself reads as the link.
    static std::optional<struct stat> Status(const std::filesystem::path& path);
    // Removes the file or link at `path` (never what a link points to). True when nothing of it is left there.
    static bool Remove(const std::filesystem::path& path);
    // Makes `folder` and every folder on its way that is missing (or is a link).
    static bool MakeFolders(const std::filesystem::path& folder, std::string* error = nullptr);
};

}  // namespace engine
