/*
 * Checks a lookup table that maps a text key to an English and a German string, and the rule that
 * picks between the two languages. Lookups fall back instead of failing, so callers always get
 * some text to show.
 */
#include "app/translations.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace tr = app::translations;

TEST(Translations, EnglishLabelsAndResetButtonsInOrder) {
    EXPECT_EQ(tr::get("Current", "en"), "CURRENT");
    EXPECT_EQ(tr::get("Speed", "en"), "SPEED");
    EXPECT_EQ(tr::get("TODAYS", "en"), "TODAY'S");
    EXPECT_EQ(tr::get("All-time", "en"), "ALL-TIME");
    EXPECT_EQ(tr::get("record", "en"), "RECORD");
    EXPECT_EQ(tr::get("ResetDaily", "en"), "Reset daily record");
    EXPECT_EQ(tr::get("ResetAlltime", "en"), "Reset all-time record");
    EXPECT_EQ(tr::get("Cancel", "en"), "Cancel");
}

TEST(Translations, GermanTextsAreUtf8) {
    EXPECT_EQ(tr::get("RESET", "de"), "L\xc3\x96SCHEN");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the "c" of "ck" would join \xbc.
    EXPECT_EQ(tr::get("Cancel", "de"), "Zur\xc3\xbc"
                                       "ck");
    // A single space, not an empty string, which the check of both columns below would reject.
    EXPECT_EQ(tr::get("Current", "de"), " ");
    EXPECT_EQ(tr::get("Speed", "de"), "AKTUELL");
    const std::string disclaimer(tr::get("disclaimer", "de"));
    EXPECT_NE(disclaimer.find("\xc3\xb6"
                              "ffentlichen Stra\xc3\x9f"
                              "en"),
              std::string::npos);
    EXPECT_NE(disclaimer.find("w\xc3\xa4hrend"), std::string::npos);
}

TEST(Translations, EveryKeyHasBothColumnsAndKeysAreUnique) {
    std::set<std::string_view> keys;
    for (const auto& e : tr::table()) {
        EXPECT_TRUE(keys.insert(e.key).second) << e.key;
        EXPECT_FALSE(e.en.empty()) << e.key;
        EXPECT_FALSE(e.de.empty()) << e.key;
    }
    // Adding or removing a key means changing this count.
    EXPECT_EQ(keys.size(), 16u);
}

TEST(Translations, UnknownLanguageReadsEnglishAndUnknownKeyReadsItself) {
    EXPECT_EQ(tr::get("warning", "fr"), "Warning!");
    EXPECT_EQ(tr::get("no such key", "de"), "no such key");
}

// An explicit choice wins over the system language; without one, only "de" selects German.
TEST(Translations, GermanSystemsGetTheGermanColumn) {
    EXPECT_EQ(tr::chooseLanguageCode(std::nullopt, "de"), "de");
    EXPECT_EQ(tr::chooseLanguageCode(std::nullopt, "en"), "en");
    EXPECT_EQ(tr::chooseLanguageCode(std::nullopt, "fr"), "en");
    EXPECT_EQ(tr::chooseLanguageCode(std::string("en"), "de"), "en");
    EXPECT_EQ(tr::chooseLanguageCode(std::string("de"), "en"), "de");
}

} // namespace
