#pragma once
// Functions that the whole asset system shares: byte-count texts, MD5 hex digests (of bytes, and of files through a
// per-file cache), the platform of the running player and its file-address prefix, and typed JSON file loading.
// Main thread only, except the hashing functions and FormatBytes/AddBytes, which any thread may call (the per-file
// cache is kept under a lock).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/io/Json.h"
#include "stashel/core/Logger.h"

namespace stashel {

enum class Platform : std::int32_t { iOS = 0, Android = 1, OSX = 2, Windows = 3, WebGL = 4, Linux = 5, Default = 6 };

// The platform's name as used in paths and logs ("Android", "Linux", ...).
std::string_view PlatformName(Platform platform);

// How a record type is read from JSON text. The default reads engine JSON records and then runs the record's
// after-read step (`OnDeserialize`) when it has one. The large formats specialise it with a faster reader; such a
// specialisation may also change `Result` (a manifest is shared, so it is read into a shared_ptr).
template <class T>
struct JsonFormat {
    using Result = T;
    static Result Empty() { return T{}; }
    static std::optional<Result> Parse(const std::string& text, std::string& error) {
        auto record = engine::ParseRecord<T>(text, &error);
        if constexpr (requires(T& t) { t.OnDeserialize(); }) {
            if (record) record->OnDeserialize();
        }
        return record;
    }
};

class Utility {
public:
    struct FileMetadata {
        std::string Hash;  // lower-case hex
        std::filesystem::file_time_type LastWriteTime;
        std::int64_t Size = 0;
    };

    static constexpr std::array<double, 4> byteUnits{1073741824.0, 1048576.0, 1024.0, 1.0};
    static constexpr std::array<std::string_view, 4> byteUnitsNames{"GB", "MB", "KB", "B"};

    // "0 B" for 0, else the value in the largest unit not above it with at most two decimals and no trailing
    // zeros ("1 KB", "1.5 KB"). Decimals are rounded half away from zero on the exact quotient; the separator is
    // always "." whatever the locale.
    static std::string FormatBytes(std::uint64_t bytes);
    // a + b, or the largest count when the sum would pass it: listed sizes are outside input, and a sum that
    // wrapped could make something missing look like nothing to download.
    static constexpr std::uint64_t AddBytes(std::uint64_t a, std::uint64_t b) {
        std::uint64_t sum = 0;
        return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
    }

    // Creates the folder that holds `path` (and its missing parents) when it has one and it does not exist.
    static void CreateDirectoryIfNecessary(const std::string& path);

    static std::string ToHash(std::span<const std::uint8_t> data);
    // MD5 of the bytes, lower-case hex.
    static std::string ComputeHash(std::span<const std::uint8_t> bytes);
    // MD5 of a file's content, lower-case hex; the empty text when the file does not exist or cannot be read.
    // A file whose last-write time and length are unchanged since it was last hashed is not read again.
    // Safe to call from several threads at once.
    static std::string ComputeHash(const std::string& filename);
    static std::string GetCachedHash(const std::string& filename);
    static bool HasChanged(const std::string& filename);
    static void UpdateMetadata(const std::string& filename, const std::string& hash);

    // The bytes of a text, for the byte overloads above.
    static std::span<const std::uint8_t> Bytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }

    // The prefix that turns a local path into an address for the engine's web requests.
    static std::string GetProtocol();
    static Platform GetPlatform();

    // A record read from a JSON file. A missing file gives a new empty record. A file that does not parse is
    // reported through Logger::E with the parser's message and deleted, and a new empty record is returned: never
    // one filled in part.
    template <class T>
    static typename JsonFormat<T>::Result LoadFromFile(const std::string& filename) {
        auto record = TryLoadFromFile<T>(filename);
        return record ? std::move(*record) : JsonFormat<T>::Empty();
    }

    // As LoadFromFile, but nothing in place of the new empty record, so that callers can tell a file that is
    // missing or damaged from an empty one. `error` receives the parser's message (empty for a missing file).
    template <class T>
    static std::optional<typename JsonFormat<T>::Result> TryLoadFromFile(const std::string& filename,
                                                                         std::string* error = nullptr) {
        std::string message;
        std::optional<typename JsonFormat<T>::Result> record;
        if (auto text = ReadJsonFile(filename)) {
            record = JsonFormat<T>::Parse(*text, message);
            if (!record) RejectFile(filename, message);
        }
        if (error) *error = std::move(message);
        return record;
    }

    // A record read from JSON text, or nothing (reported through Logger::E) when the text does not parse.
    template <class T>
    static std::optional<typename JsonFormat<T>::Result> LoadFromJson(const std::string& json) {
        std::string error;
        auto record = JsonFormat<T>::Parse(json, error);
        if (!record) Logger::E(error);
        return record;
    }

    // Deletes the file when it exists and returns a new empty record without reading anything.
    template <class T>
    static typename JsonFormat<T>::Result LoadAndDeleteFile(const std::string& filename) {
        DeleteFileIfExists(filename);
        return JsonFormat<T>::Empty();
    }

    // The JSON text re-indented with four spaces per level, keys in their order. A text that parses to nothing
    // (empty, or null) or does not parse at all is returned unchanged.
    static std::string ConvertJsonString(const std::string& text);

    // Readers may look this many bytes past the end of a text read by ReadJsonFile (they are zero).
    static constexpr std::size_t kJsonPadding = 64;
    // The most a record file may hold: far above any version set or manifest, and a bound on what a damaged or
    // planted file can make the player allocate.
    static constexpr std::uint64_t kMaxJsonFileBytes = std::uint64_t{256} << 20;
    // The file's text with kJsonPadding readable bytes behind it, or nothing when the file is missing or is a
    // link (at it or on its way below the data folder). A file that exists but cannot be read, or is larger than
    // kMaxJsonFileBytes, is reported and also gives nothing.
    static std::optional<std::string> ReadJsonFile(const std::string& filename);

private:
    static void RejectFile(const std::string& filename, const std::string& error);
    static void DeleteFileIfExists(const std::string& filename);
};

}  // namespace stashel
