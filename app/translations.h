// The text table of the main screen's labels, the reset alert and the start-up disclaimer, in
// English ("en") and German ("de"). Texts are UTF-8, the encoding the display draws.
//
//   auto code = app::translations::chooseLanguageCode(std::nullopt, platform::device().uiLanguage);
//   label->setText(std::string(app::translations::get("Current", code)));
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::translations {

struct Entry {
    std::string_view key;
    std::string_view en;
    std::string_view de;
};

// The whole table, in a fixed order.
const std::vector<Entry>& table();

// The text of key in the column of languageCode; a code without a column reads "en", and an
// unknown key reads as itself.
std::string_view get(std::string_view key, std::string_view languageCode);

// The column for the user's override when one is set, else for the system's UI language:
// "de" for German, "en" for everything else.
std::string chooseLanguageCode(const std::optional<std::string>& userDefinedLanguage,
                               std::string_view systemLanguage);

} // namespace app::translations
