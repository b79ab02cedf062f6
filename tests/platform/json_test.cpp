// The JSON reader's depth limit: a value that decodes can always be encoded again, and a text
// nested deeper than the limit is not JSON, wherever its brackets stand.
#include "platform/base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::JSON_MAX_DEPTH;

// Builds texts nested to just below, at and beyond JSON_MAX_DEPTH and checks which ones decode.
// Those that do are encoded again and must match the input byte for byte, so the inputs are
// written without spare whitespace.
std::string nestedArrays(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// The inner 1 adds no level: depth 2 gives {"a":{"a":1}}.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    text += std::string(std::size_t(depth), '}');
    return text;
}

struct DepthCase {
    const char* what;
    std::string text;
    bool decodes;
};

TEST(Json, NestingUpToTheLimitDecodesAndBeyondItIsNotJson) {
    const std::string deepInString = "[\"" + std::string(1000, '[') + "\"]";
    // The text begins [" and then \", which leaves the string open; a scanner ending it there
    // would count the braces as nesting.
    const std::string escapedQuote = "[\"\\\"" + std::string(1000, '{') + "\"]";
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of "[" + string.
    std::string deepAfterFlat = "[";
    // The outer list adds one level to a run already at the limit, so the total is one too many,
    // found only after 1000 flat items.
    for (int i = 0; i < 1000; ++i)
        deepAfterFlat += "1,";
    deepAfterFlat += nestedArrays(JSON_MAX_DEPTH);
    deepAfterFlat += "]";
    // 1 + (JSON_MAX_DEPTH - 1) is exactly the limit, provided closing brackets lower the count
    // before the second sibling.
    std::string siblings = "[";
    siblings += nestedArrays(JSON_MAX_DEPTH - 1);
    siblings += ",";
    siblings += nestedArrays(JSON_MAX_DEPTH - 1);
    siblings += "]";
    const DepthCase cases[] = {
        {"arrays at the limit", nestedArrays(JSON_MAX_DEPTH), true},
        {"arrays one past it", nestedArrays(JSON_MAX_DEPTH + 1), false},
        {"objects at the limit", nestedObjects(JSON_MAX_DEPTH), true},
        {"objects one past it", nestedObjects(JSON_MAX_DEPTH + 1), false},
        {"a scores answer 50,000 deep", nestedArrays(50000), false},
        {"an unclosed run 50,000 deep", std::string(50000, '['), false},
        {"brackets inside a string", deepInString, true},
        {"brackets after an escaped quote", escapedQuote, true},
        {"a deep list after a long flat one", deepAfterFlat, false},
        {"siblings each at the limit", siblings, true},
    };
    for (const DepthCase& c : cases) {
        const auto value = platform::decodeJson(c.text);
        EXPECT_EQ(value.has_value(), c.decodes) << c.what;
        if (value) {
            EXPECT_EQ(platform::encodeJson(*value), c.text) << c.what;
        }
    }
}

} // namespace
