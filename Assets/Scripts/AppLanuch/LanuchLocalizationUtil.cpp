/*
 * Turns a key into display text: a table lookup in which the key stands in for a missing entry,
 * then composite formatting. Setting a label prepares the table first, whereas a plain lookup
 * takes it as it is.
 */
#include "Assets/Scripts/AppLanuch/LanuchLocalizationUtil.h"

#include "engine/Debug.h"
#include "engine/ui/Text.h"

namespace tazu {

void LanuchLocalizationUtil::Init() {
    LocalDict.clear();
    IsInit = true;
}

void LanuchLocalizationUtil::SetLocalText(engine::Text* label, const std::string& localizationKey,
                                          std::span<const engine::FormatArg> formatArgs) {
    if (!IsInit) Init();
    auto entry = LocalDict.find(localizationKey);
    // Both branches are lvalues, so the reference binds to the table's entry or the caller's key
    // without a copy.
    const std::string& text = entry != LocalDict.end() ? entry->second : localizationKey;
    if (label) label->text = Format(text, formatArgs);
}

std::string LanuchLocalizationUtil::GetLocalText(const std::string& localizationKey,
                                                 std::span<const engine::FormatArg> formatArgs) {
    if (localizationKey.empty()) return {};
    auto entry = LocalDict.find(localizationKey);
    // SetLocalText differs here: it shows an empty entry as empty.
    if (entry != LocalDict.end() && entry->second.empty()) return localizationKey;
    return Format(entry != LocalDict.end() ? entry->second : localizationKey, formatArgs);
}

std::string LanuchLocalizationUtil::Format(const std::string& text, std::span<const engine::FormatArg> formatArgs) {
    // Without arguments the text is not parsed, so braces such as "{0}" stay as written.
    if (formatArgs.empty()) return text;
    std::string error;
    if (auto formatted = engine::FormatText(text, formatArgs, &error)) return *formatted;
    engine::Debug::LogError("LanuchLocalizationUtil: \"" + text + "\" cannot be formatted: " + error);
    return text;
}

}  // namespace tazu
