// The friends answer read record by record gives what decoding it whole and keeping the list
// gave: the same kept records, the same profile ids, the same refusals of text that is not JSON.
#include "provider/friends_answer_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Json;

// Unless a case gives its own max, the default of 10000 is far above these short lists, so nothing
// is cut. The text in what becomes the test's name, so it must be unique and made of letters,
// digits or underscores.
struct AnswerCase {
    const char* what;
    std::string text;
    std::size_t max = 10000;
};

class FriendsAnswerShapes : public testing::TestWithParam<AnswerCase> {};

// What the provider made of the whole decoded answer: the list cut to max, its records kept,
// the `friend_id` texts of the kept records.
TEST_P(FriendsAnswerShapes, ReadRecordByRecordEqualsTheWholeDecode) {
    const AnswerCase& c = GetParam();
    const auto whole = platform::decodeJson(c.text);
    const auto read = provider::readFriendsAnswer(c.text, c.max);
    // Checked with ASSERT because both optionals are dereferenced below: once they agree, testing
    // whole alone is enough to know that read holds a value too.
    ASSERT_EQ(read.has_value(), whole.has_value()) << "refused alike";
    if (!whole) return;
    ASSERT_EQ(read->isList, whole->is_array());
    if (!whole->is_array()) {
        // An answer that is valid JSON but no array comes back unchanged in other, with the list
        // and the ids left empty.
        EXPECT_EQ(read->other, *whole);
        EXPECT_TRUE(read->list.empty());
        EXPECT_TRUE(read->ids.empty());
        return;
    }
    Json kept = *whole;
    // The size test comes first because begin() + max would lie past the end of a shorter list.
    if (kept.size() > c.max) kept.erase(kept.begin() + std::ptrdiff_t(c.max), kept.end());
    std::vector<std::string> ids;
    // The order of the conditions matters: the key is looked up only in an object that is known to
    // contain it, and get runs only on a string.
    for (const Json& entry : kept)
        if (entry.is_object() && entry.contains("friend_id") && entry["friend_id"].is_string())
            ids.push_back(entry["friend_id"].get<std::string>());
    EXPECT_EQ(read->list, dashboard::FriendList::fromJson(kept));
    EXPECT_EQ(read->ids, ids);
    // held counts the records before the cut. For beyondTheCap the answer has 4 records and max is
    // 2, so held is 4 while ids is f1 and f2.
    EXPECT_EQ(read->held, whole->size());
    std::string streamed, decoded;
    read->list.appendJson(streamed);
    dashboard::FriendList::fromJson(kept).appendJson(decoded);
    EXPECT_EQ(streamed, decoded) << "the cache file's text";
}

// Wraps inner in that many arrays, so nested(2) gives "[[1]]". The cases add one level around it:
// deepestAllowed reaches 256 levels and tooDeepInARecord 257.
std::string nested(int levels, const std::string& inner = "1") {
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

// The expected values come from the whole decode and are not written in the cases. The gzip text
// passes its length of 6 because its zero bytes would otherwise end the string after three.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FriendsAnswerShapes,
    testing::Values(
        AnswerCase{"emptyList", " [ ] "},
        AnswerCase{"records",
                   R"([{"friend_id":"f1","username":"Ann","n":1.50},{"friend_id":"f2"}])"},
        AnswerCase{"recordsOfEveryShape", R"([1,"two",null,true,[{"friend_id":"x"}],{},-3e2])"},
        AnswerCase{"duplicateKeysTheLaterWins",
                   R"([{"friend_id":"a","friend_id":"b"},{"friend_id":"c","friend_id":7}])"},
        AnswerCase{"duplicateNestedKeys", R"([{"p":{"k":1,"k":{"z":2}},"friend_id":"f"}])"},
        AnswerCase{"escapedIds",
                   R"([{"friend_id":"\u00e9\"\\\/\n\ud83d\ude00"},{"friend_id":"a\u0000b"}])"},
        AnswerCase{"idsThatAreNoText",
                   R"([{"friend_id":1},{"friend_id":null},{"friend_id":["f"]},{"id":"f"}])"},
        AnswerCase{"nestedRecords", R"([{"friend_id":"f","a":[[[{"b":[]}]]]}])"},
        AnswerCase{"beyondTheCap",
                   R"([{"friend_id":"f1"},{"friend_id":"f2"},3,{"friend_id":"f4"}])", 2},
        AnswerCase{"anObject", R"({"friend_id":"f1"})"}, AnswerCase{"anEmptyObject", "{}"},
        AnswerCase{"aRefusal", R"({"errors":["Invalid or missing auth_token"]})"},
        AnswerCase{"null", "null"}, AnswerCase{"aText", R"("[1]")"}, AnswerCase{"aNumber", "12"},
        AnswerCase{"deepestAllowed", "[" + nested(255) + "]"},
        AnswerCase{"tooDeepInARecord", "[{\"friend_id\":\"f\"}," + nested(256) + "]"},
        AnswerCase{"tooDeepAnObject", "{\"a\":" + nested(300) + "}"},
        AnswerCase{"cutShort", R"([{"friend_id":"f1"},{"friend_id":)"},
        AnswerCase{"trailingText", R"([{"friend_id":"f1"}] x)"}, AnswerCase{"twoValues", "[] []"},
        AnswerCase{"aMissingComma", R"([{"friend_id":"f1"}{"friend_id":"f2"}])"},
        AnswerCase{"aComment", "[/* no */]"}, AnswerCase{"badUtf8", "[\"\xff\xfe\"]"},
        AnswerCase{"empty", ""}, AnswerCase{"gzip", std::string("\x1f\x8b\x08\x00\x00\x00", 6)}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
