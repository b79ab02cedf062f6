/*
 * Looks up label texts by scanning a small fixed table from the top, comparing keys exactly. The
 * language is first reduced to one of two codes by chooseLanguageCode, and get then picks the
 * column by that code.
 */
#include "app/translations.h"

namespace app::translations {

const std::vector<Entry>& table() {
    // Built on the first call and kept; the views point at string literals, so the texts stay
    // valid for the whole run.
    static const std::vector<Entry> entries = {
        {"warning", "Warning!", "Warnung!"},
        {"disclaimer",
         "This app shall not be used on public roads! It has been developed for race track "
         "performance measurement only. Do not interact with the app while driving! Use at "
         "your own risk!",
         "Diese App darf nicht auf \u00f6ffentlichen Stra\u00dfen benutzt werden. Sie ist "
         "f\u00fcr die Messung auf abgesperrten Rennstrecken entwickelt. Niemals w\u00e4hrend "
         "der Fahrt bedienen! Nutzung auf eigene Verantwortung!"},
        {"accept", "I understand and accept!", "Ich verstehe und akzeptiere!"},
        {"records", "RECORDS", "REKORDE"},
        {"No GPS!", "GPS ?", "GPS ?"},
        {"Current", "CURRENT", " "},
        {"RESET", "RESET", "L\u00d6SCHEN"},
        {"Speed", "SPEED", "AKTUELL"},
        {"TODAYS", "TODAY'S", "TAGES-"},
        {"All-time", "ALL-TIME", "ALLZEIT-"},
        {"record", "RECORD", "REKORD"},
        {"Resetrecords_header", "RESET RECORDS?", "REKORDE L\u00d6SCHEN?"},
        {"Resetrecords_body",
         "Do you really want to reset your records? Reset daily or all-time record?",
         "Willst Du wirklich Deine Rekorde l\u00f6schen? Tagesrekord oder Allzeitrekord "
         "l\u00f6schen?"},
        {"Cancel", "Cancel", "Zur\u00fcck"},
        {"ResetDaily", "Reset daily record", "Tagesrekord l\u00f6schen"},
        {"ResetAlltime", "Reset all-time record", "Allzeitrekord l\u00f6schen"},
    };
    return entries;
}

std::string_view get(std::string_view key, std::string_view languageCode) {
    for (const Entry& e : table()) {
        if (e.key == key) return languageCode == "de" ? e.de : e.en;
    }
    // This view is the caller's own key, so it lasts only as long as the caller's storage.
    return key;
}

std::string chooseLanguageCode(const std::optional<std::string>& userDefinedLanguage,
                               std::string_view systemLanguage) {
    // An override wins even when it has no column: "fr" on a "de" system gives "en". The match is
    // exact, so "de-DE" also gives "en".
    const std::string_view language = userDefinedLanguage ? *userDefinedLanguage : systemLanguage;
    return language == "de" ? "de" : "en";
}

} // namespace app::translations
