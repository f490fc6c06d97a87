/*
 * Sorts a text into a local path, an http, https or file address, or another scheme, and turns
 * local paths into file addresses. Both public parsers go through Parse and differ only in whether
 * other schemes are accepted. A text starting with a slash skips libcurl's parser and goes to
 * FileAddressOf; the rest is split by libcurl and judged by its scheme.
 */
#include "engine/net/AbsoluteAddress.h"

#include <curl/curl.h>

#include <memory>

#include "engine/Failure.h"
#include "engine/net/Curl.h"

namespace engine {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Strings handed out by libcurl must go back through `curl_free`, not `delete`.
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

// Copies one part of a parsed address. An absent part and a failed read both give nothing, which
// the callers turn into an empty string and then refuse where the part is required.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    CurlText owned(text);
    return std::string(text);
}

}  // namespace

// Slashes are copied and only the text between them is escaped, since escaping the whole path
// would encode the slashes too. After the prefix, "/my maps//a" becomes "/my%20maps//a", with the
// empty segment kept.
std::string FileAddressOf(std::string_view absolutePath) {
    std::string address = "file://";
    size_t start = 0;
    while (start < absolutePath.size()) {
        size_t end = absolutePath.find('/', start);
        if (end == std::string_view::npos) end = absolutePath.size();
        // An empty segment must not reach `curl_easy_escape`: it takes a length of 0 as a request
        // to measure the string itself, and would escape the rest of the path.
        if (end > start) {
            CurlText escaped(curl_easy_escape(nullptr, absolutePath.data() + start, static_cast<int>(end - start)));
            if (escaped) address += escaped.get();
        }
        if (end < absolutePath.size()) address += '/';
        start = end + 1;
    }
    return address;
}

namespace {

std::optional<AbsoluteAddress> Parse(std::string_view text, bool anyScheme, std::string* error) {
    // 1. Texts that are no address at all.
    if (text.empty()) return Fail(error, "the address is empty");
    if (text.find('\0') != std::string_view::npos) return Fail(error, "the address holds a NUL character");

    // 2. An absolute local path.
    if (text.front() == '/') return AbsoluteAddress{AbsoluteAddress::Scheme::File, FileAddressOf(text), std::string(text)};

    // 3. An address with a scheme, parsed by libcurl; only http, https and file are taken.
    curl::GlobalInit();
    Url url(curl_url());
    if (!url) return Fail(error, "out of memory");
    const std::string owned(text);
    // Without this flag libcurl itself rejects schemes it does not support, so the call below
    // fails for them.
    const unsigned flags = anyScheme ? CURLU_NON_SUPPORT_SCHEME : 0;
    if (CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), flags); code != CURLUE_OK)
        return Fail(error, Quoted(text) + " is neither an absolute address nor an absolute path: " +
                               curl_url_strerror(code));
    const std::string scheme = Part(url.get(), CURLUPART_SCHEME).value_or("");
    if (scheme == "http" || scheme == "https") {
        if (Part(url.get(), CURLUPART_HOST).value_or("").empty()) return Fail(error, Quoted(text) + " names no host");
        return AbsoluteAddress{scheme == "http" ? AbsoluteAddress::Scheme::Http : AbsoluteAddress::Scheme::Https,
                               owned, {}};
    }
    if (scheme == "file") {
        // The path is decoded for use with the file system, so "%20" becomes a space, while
        // `absolute` keeps the address as given.
        std::string path = Part(url.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("");
        if (path.empty() || path.front() != '/') return Fail(error, Quoted(text) + " names no absolute path");
        if (path.find('\0') != std::string::npos) return Fail(error, "the address holds a NUL character");
        return AbsoluteAddress{AbsoluteAddress::Scheme::File, owned, std::move(path)};
    }
    if (anyScheme) return AbsoluteAddress{AbsoluteAddress::Scheme::Other, owned, {}};
    // Reached by schemes that libcurl can parse but that are not taken here, such as ftp in a
    // build that supports it.
    return Fail(error, Quoted(text) + " has the scheme " + Quoted(scheme) + "; only http, https and file are read");
}

}  // namespace

std::optional<AbsoluteAddress> ParseAbsoluteAddress(std::string_view text, std::string* error) {
    return Parse(text, false, error);
}

std::optional<AbsoluteAddress> ParseAddressOfAnyScheme(std::string_view text, std::string* error) {
    return Parse(text, true, error);
}

}  // namespace engine
