#include "Assets/Scripts/AppLanuch/PellionImpl.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "engine/Debug.h"

namespace tazu {

using engine::Debug;
using engine::analytics::Map;
using engine::analytics::Sdk;

namespace {

constexpr const char* kMasked = "***";
// JSON held in a text is looked into through at most this many texts inside texts, and only when its brackets nest
// no deeper than kMaxJsonNesting; deeper ones are treated as plain text.
constexpr int kMaxJsonTextDepth = 4;
constexpr int kMaxJsonNesting = 64;

// Whether a key names a credential: once lower-cased and stripped of everything but letters and digits, it holds
// one of these words. "auto_track_key" and other keys that merely end in "key" do not.
bool NamesACredential(std::string_view key) {
    static constexpr std::string_view kWords[] = {"token",   "secret",  "password",  "passwd",
                                                  "authorization", "session", "accesskey", "apikey"};
    std::string plain;
    for (const unsigned char c : key)
        if (std::isalnum(c)) plain.push_back(static_cast<char>(std::tolower(c)));
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](std::string_view word) { return plain.find(word) != std::string::npos; });
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

bool EndsPlainValue(char c) {
    return std::isspace(static_cast<unsigned char>(c)) ||
           std::string_view("\"'&;,)]}").find(c) != std::string_view::npos;
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

// Whether the word from `at` to `end` is `scheme` (lower case; the text's word in any case) followed by a blank.
bool IsScheme(std::string_view text, size_t at, size_t end, std::string_view scheme) {
    if (end >= text.size() || text[end] != ' ') return false;
    return std::ranges::equal(scheme, text.substr(at, end - at),
                              [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool IsBearer(std::string_view text, size_t at, size_t end) { return IsScheme(text, at, end, "bearer"); }

// Whether the value at `at` begins with an authorisation scheme ("Bearer x", "Basic x"), as after "Authorization:".
bool StartsWithScheme(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    return IsBearer(text, at, end) || IsScheme(text, at, end, "basic");
}

// Walks the brackets of `text` from `at` on that stand outside strings. `step(depth, opens)` is called at each one
// with the depth after it (an opening bracket counts up, a closing one down); returning true ends the walk there.
// Returns the index after the bracket that ended it, or the end of the text.
template <class Step>
size_t WalkBrackets(std::string_view text, size_t at, Step step) {
    int depth = 0;
    bool inString = false;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[' || c == '}' || c == ']') {
            const bool opens = c == '{' || c == '[';
            depth += opens ? 1 : -1;
            if (step(depth, opens)) return i + 1;
        }
    }
    return text.size();
}

// Where the object or array that opens at `at` closes (after its bracket), strings inside skipped; the end of the
// text when it never closes.
size_t BracketsEnd(std::string_view text, size_t at) {
    return WalkBrackets(text, at, [](int depth, bool opens) { return !opens && depth == 0; });
}

// Where the value that starts at `at` ends: after its closing quote when it is quoted, after its closing bracket
// when it is an object or an array, else before the first character that ends a plain value.
size_t ValueEnd(std::string_view text, size_t at) {
    if (at < text.size() && (text[at] == '{' || text[at] == '[')) return BracketsEnd(text, at);
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const char quote = text[at];
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\') ++i;
            else if (text[i] == quote) return i + 1;
        }
        return text.size();
    }
    while (at < text.size() && !EndsPlainValue(text[at])) ++at;
    return at;
}

// Appends the value at `at` masked (a quoted one keeps its quotes; "Bearer x" keeps its scheme); returns its end.
size_t AppendMaskedValue(std::string_view text, size_t at, std::string& out) {
    const size_t end = ValueEnd(text, at);
    if (end == at) return at;
    const bool quoted = text[at] == '"' || text[at] == '\'';
    if (quoted) {
        out += text[at];
        out += kMasked;
        if (end > at + 1 && text[end - 1] == text[at]) out += text[at];
        return end;
    }
    if (IsBearer(text, at, end) || IsScheme(text, at, end, "basic")) {
        const size_t token = SkipBlanks(text, end);
        const size_t tokenEnd = ValueEnd(text, token);
        out.append(text.substr(at, token - at));
        if (tokenEnd > token) out += kMasked;
        return tokenEnd;
    }
    out += kMasked;
    return end;
}

// A text that is not JSON (a failure message, a text value), with what may be a credential masked: the token after
// "Bearer " (any case), and the value of `name=value`, or of `"name": value`, where the name names a credential.
std::string MaskedPlainText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsNameChar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (IsBearer(text, i, end)) {
            i = AppendMaskedValue(text, i, out);
            continue;
        }
        const std::string_view word = text.substr(i, end - i);
        const bool quotedName = i > 0 && text[i - 1] == '"' && end < text.size() && text[end] == '"';
        out.append(word);
        i = end;
        if (!NamesACredential(word)) continue;
        size_t sign = quotedName ? SkipBlanks(text, i + 1) : i;
        if (sign >= text.size()) continue;
        const size_t value = SkipBlanks(text, sign + 1);
        // name=value, "name": value, or a header's name: scheme value ("Authorization: Basic x").
        const bool header = !quotedName && text[sign] == ':' && StartsWithScheme(text, value);
        if (!(text[sign] == '=' || (quotedName && text[sign] == ':') || header)) continue;
        out.append(text.substr(i, value - i));
        i = AppendMaskedValue(text, value, out);
    }
    return out;
}

Map Masked(const Map& value, int textDepth);

// The deepest nesting of brackets outside strings, as far as kMaxJsonNesting + 1.
int Nesting(std::string_view text) {
    int deepest = 0;
    WalkBrackets(text, 0, [&](int depth, bool) {
        deepest = std::max(deepest, depth);
        return deepest > kMaxJsonNesting;
    });
    return deepest;
}

// A text with its credentials masked: JSON (an object or an array) is masked as a map and written back, and left
// as it stands when nothing in it was masked; any other text as plain text.
std::string MaskedText(const std::string& text, int textDepth) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool json = first != std::string::npos && (text[first] == '{' || text[first] == '[');
    if (json && textDepth < kMaxJsonTextDepth && Nesting(text) <= kMaxJsonNesting) {
        const Map parsed = Map::parse(text, nullptr, false);
        if (!parsed.is_discarded()) {
            const Map masked = Masked(parsed, textDepth + 1);
            return masked == parsed ? text : masked.dump(-1, ' ', false, Map::error_handler_t::replace);
        }
    }
    return MaskedPlainText(text);
}

// The value with its credentials masked, at any depth: every entry whose key names a credential, and what text
// values hold (MaskedText).
Map Masked(const Map& value, int textDepth) {
    if (value.is_object()) {
        Map out = Map::object();
        for (const auto& [key, item] : value.items())
            out[key] = NamesACredential(key) ? Map(kMasked) : Masked(item, textDepth);
        return out;
    }
    if (value.is_array()) {
        Map out = Map::array();
        for (const auto& item : value) out.push_back(Masked(item, textDepth));
        return out;
    }
    if (value.is_string()) return MaskedText(value.get<std::string>(), textDepth);
    return value;
}

Map Masked(const Map& value) { return Masked(value, 0); }
std::string MaskedMessage(const std::string& text) { return MaskedText(text, 0); }

// A value as one line of text: a text as it stands, none as nothing, anything else as JSON.
std::string TextOf(const Map& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, Map::error_handler_t::replace);
}

}  // namespace

void InitializeCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion initialize failed  with message " + MaskedMessage(errorMsg));
}

void InitializeCallbackImpl::onSuccess(const Map* responseJson) {
    Debug::Log("pellion initialize success");
    if (responseJson) Debug::Log("pellion initalize response :" + TextOf(Masked(*responseJson)));
    Sdk::Installed().Flush();
}

void GetOpenIdCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion getOpenId failed  with message " + MaskedMessage(errorMsg));
}

void GetOpenIdCallbackImpl::onSuccess(const Map* responseJson) {
    Debug::Log("pellion getOpenId success");
    if (!responseJson || !responseJson->is_object()) return;
    for (const auto& [key, value] : responseJson->items())
        Debug::Log("pellion key " + key + " : " +
                   (NamesACredential(key) ? std::string(kMasked) : TextOf(Masked(value))));
}

void ResetClientIdCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion reset failed  with message " + MaskedMessage(errorMsg));
}

void ResetClientIdCallbackImpl::onSuccess() {
    Debug::Log("pellion reset success");
    Sdk::Installed().Flush();
}

void QueryDryRunCallbackImpl::onFailed(const std::string& errorMsg) {
    Debug::Log("pellion query failed  with message " + MaskedMessage(errorMsg));
}

void LogoutCallbackImpl::onCompleted() { Debug::Log("pellion logout callback"); }

}  // namespace tazu
