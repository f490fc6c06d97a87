#pragma once
// The launcher's text table: the update panel's messages pass through it on their way to a label. The table is
// empty unless code fills it, so a message is shown as written, formatted when it comes with arguments.
// Main thread only.
#include <map>
#include <span>
#include <string>

#include "engine/TextFormat.h"

namespace engine {
class Text;
}

namespace tazu {

class LanuchLocalizationUtil {
public:
    // Key to display text; emptied, and not prepared, again when the player ends (LauncherRuntime.h).
    static inline std::map<std::string, std::string> LocalDict;
    static inline bool IsInit = false;

    // Empties the table and marks it ready.
    static void Init();
    // Shows on `label` the table's text for the key (the key itself when the table has none), formatted with
    // `formatArgs` as a composite format when there are any. A null label shows nothing.
    static void SetLocalText(engine::Text* label, const std::string& localizationKey,
                             std::span<const engine::FormatArg> formatArgs = {});
    // The display text for a key: empty for an empty key; the key itself, unformatted, when the table holds an empty
    // text for it; else the table's text or the key, formatted when there are arguments. Does not call Init.
    static std::string GetLocalText(const std::string& localizationKey,
                                    std::span<const engine::FormatArg> formatArgs = {});

private:
    // The text formatted with the arguments; the text as it is, with an error line, when the format does not fit them.
    static std::string Format(const std::string& text, std::span<const engine::FormatArg> formatArgs);
};

}  // namespace tazu
