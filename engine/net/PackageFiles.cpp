/*
 * Turns a package address into a package path and a decoded entry, then reads that entry whole
 * from a folder or a zip archive. ReadPackageFile parses the address and passes both parts to
 * ReadPackageEntry, which checks the entry again because callers can also reach it directly. A
 * failure returns nothing and hands its reason to Fail along with the caller's `error`.
 */
#include "engine/net/PackageFiles.h"

#include <curl/curl.h>

#include <memory>

#include "engine/Failure.h"
#include "engine/net/AbsoluteAddress.h"
#include "engine/io/Files.h"
#include "engine/io/Zip.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr std::string_view kScheme = "jar:";
constexpr std::string_view kSeparator = "!/";

std::optional<std::string> Unescape(std::string_view text) {
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (!decoded) return std::nullopt;
    // The length comes from curl, so a decoded %00 stays in the string for EscapeReason to find.
    // The buffer belongs to curl and must go back through curl_free.
    std::string result(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return result;
}

// Why an entry would not stay inside its package, or nothing when it stays.
std::optional<std::string> EscapeReason(std::string_view entry) {
    if (entry.empty()) return "the entry is empty";
    if (entry.find('\0') != std::string_view::npos) return "the entry holds a NUL character";
    // Joining an absolute path to the package folder with `/` would replace the folder altogether.
    if (entry.front() == '/') return "the entry is an absolute path";
    size_t start = 0;
    while (start <= entry.size()) {
        size_t end = entry.find('/', start);
        if (end == std::string_view::npos) end = entry.size();
        // Whole segments are compared: "a/../b" is refused at its second segment, while "a/..b"
        // passes.
        if (entry.substr(start, end - start) == "..") return "the entry leaves the package";
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> ReadFolderEntry(const fs::path& file, std::uint64_t maxSize, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Fail(error, file.string() + ": no such file in the package");
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return Fail(error, file.string() + ": " + ec.message());
    // The size is checked before the read, so a file found too large is not loaded.
    if (size > maxSize)
        return Fail(error, file.string() + " is " + std::to_string(size) + " bytes, more than " +
                               std::to_string(maxSize));
    auto bytes = ReadFile(file);
    if (!bytes) return Fail(error, file.string() + ": cannot be read");
    return bytes;
}

}  // namespace

bool IsPackageAddress(std::string_view address) { return address.starts_with("jar:file://"); }

std::optional<PackageAddress> ParsePackageAddress(std::string_view address, std::string* error) {
    if (!IsPackageAddress(address)) return Fail(error, Quoted(address) + " is no package address");
    std::string_view rest = address.substr(kScheme.size());
    size_t separator = rest.find(kSeparator);
    if (separator == std::string_view::npos)
        return Fail(error, Quoted(address) + " names no entry (no \"!/\")");
    std::string why;
    auto package = ParseAbsoluteAddress(rest.substr(0, separator), &why);
    if (!package || !package->isFile()) return Fail(error, "the package of a package address: " + why);
    auto entry = Unescape(rest.substr(separator + kSeparator.size()));
    if (!entry) return Fail(error, "the entry of " + Quoted(address) + " does not decode");
    // This check has to follow the decoding: "%2e%2e/x" shows its ".." segment only once decoded.
    if (auto reason = EscapeReason(*entry)) return Fail(error, *reason + ": " + Quoted(address));
    return PackageAddress{package->path, std::move(*entry)};
}

std::optional<std::string> ReadPackageFile(std::string_view address, std::string* error, std::uint64_t maxSize) {
    auto parsed = ParsePackageAddress(address, error);
    if (!parsed) return std::nullopt;
    return ReadPackageEntry(parsed->package, parsed->entry, error, maxSize);
}

std::optional<std::string> ReadPackageEntry(const fs::path& package, std::string_view entry, std::string* error,
                                            std::uint64_t maxSize) {
    if (auto reason = EscapeReason(entry)) return Fail(error, *reason + ": " + Quoted(entry));
    std::error_code ec;
    // Whatever is not a folder, a missing path included, goes to the archive reader.
    if (fs::is_directory(package, ec)) return ReadFolderEntry(package / fs::path(entry), maxSize, error);
    return ReadZipFileEntry(package, entry, maxSize, error);
}

}  // namespace engine
