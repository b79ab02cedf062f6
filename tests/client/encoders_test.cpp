// The encoders, each over a table of cases.
#include "client/encoders.h"
#include "client/params.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tables of input and expected text pin down the client's encoders byte by byte: form encoding,
// Base64 both ways, the Basic header, number text and path segments. Most tests loop over such
// pairs and print the input when a row fails. Inputs with a null byte are built with an explicit
// length, because a plain literal would end there.
struct TextCase {
    std::string in;
    std::string out;
};

// Only ASCII letters and digits pass unchanged, and a space becomes "+". A line feed gains a
// carriage return even if one is already there, so "\r\n" comes out as "%0D%0D%0A".
TEST(FormEncode, Table) {
    const TextCase cases[] = {
        {"a b", "a+b"},
        {"a.b-c_d~e", "a%2Eb%2Dc%5Fd%7Ee"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"x\ny", "x%0D%0Ay"},
        {"x\r\ny", "x%0D%0D%0Ay"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"100%", "100%25"},
        {"  ", "++"},
        {std::string("a\0b", 3), "a%00b"},
        {"\t/?#[]@!$'()*,;:\"<>\\^`{|}",
         "%09%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\x7F\xFF", "%7F%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::formEncode(c.in), c.out) << c.in;
}

// An absent value must not turn into an empty one, since the two mean different things to a
// caller.
TEST(FormEncode, AbsentStaysAbsent) {
    EXPECT_EQ(client::formEncode(std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(client::formEncode(std::optional<std::string>{""}), "");
}

TEST(Base64Encode, Table) {
    const TextCase cases[] = {
        {"abc", "YWJj"},        {"ab", "YWI="},
        {"a", "YQ=="},          {"", ""},
        {"\xfb\xff", "+/8="},   {std::string("\0\0\0", 3), "AAAA"},
        {"Man is", "TWFuIGlz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::base64Encode(c.in), c.out) << c.in;
    const std::string longer = client::base64Encode(std::string(600, 'x'));
    // 600 bytes are 200 groups of three, each giving four letters: 800 in all, with no line breaks
    // put in.
    EXPECT_EQ(longer.size(), 800u);
    EXPECT_EQ(longer.find('\n'), std::string::npos);
}

// Characters outside the alphabet are skipped, and bits that do not fill a byte are dropped: "Y"
// carries six bits and gives nothing, "YQ" carries twelve and gives one byte.
TEST(Base64Decode, LenientTable) {
    const TextCase cases[] = {
        {"YWJj", "abc"},
        {"YW Jj", "abc"},
        {"YW\nJj", "abc"},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"Y", ""},
        {"", ""},
        {"QQ==QQ==", "A\x04\x10"}, // the bytes of QQQQ: inner padding is skipped
        {"QQQQ", "A\x04\x10"},
        {"+/8=", "\xfb\xff"},
        {"YW-J_j", "abc"}, // the URL-safe letters are not of the alphabet
        {"====", ""},
        {"Y*W!J#j", "abc"},
        {"\xC3\xA9YWJj", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::base64Decode(c.in), c.out) << c.in;
}

// The keys are joined with a colon as they are, so a colon inside the secret stays unescaped.
TEST(BasicAuthHeader, Table) {
    struct Case {
        std::string access, secret, header;
    };
    const Case cases[] = {
        {"ak", "sk", "Basic YWs6c2s="},
        {"", "", "Basic Og=="}, // before init: a lone colon
        {"key", "", "Basic a2V5Og=="},
        {"k\xC3\xA9y", "s:s", "Basic a8OpeTpzOnM="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::basicAuthHeader(c.access, c.secret), c.header) << c.access;
}

// Digits past the fourteenth are rounded away and zeros hold their places: 123456789012345678
// becomes 12345678901235 followed by four zeros.
TEST(NumberText, FourteenSignificantDigitsWithoutExponent) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {99.5, "99.5"},
        {3, "3"},
        {0, "0"},
        {-2.25, "-2.25"},
        {1.0 / 3, "0.33333333333333"},
        {123456789012345678.0, "123456789012350000"},
        {1e-5, "0.00001"},
        {-1.5e-7, "-0.00000015"},
        {1e15, "1000000000000000"},
        {55.55555555555555, "55.555555555556"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::numberText(c.value), c.text) << c.value;
}

// Unlike formEncode, this keeps ". - _ ~" and writes a space as "%20". A segment that is just "."
// or ".." is escaped, because URL handling would resolve it as a step within the path.
TEST(PathSegment, KeepsIdsAndEscapesWhatWouldLeaveThePath) {
    const TextCase cases[] = {
        {"5f0c2a9be4b0a1c2d3e4f567", "5f0c2a9be4b0a1c2d3e4f567"},
        {"a.b-c_d~e", "a.b-c_d~e"},
        {"a/b", "a%2Fb"},
        {"a?b#c", "a%3Fb%23c"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...x", "...x"},
        {"a b", "a%20b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::detail::pathSegment(c.in), c.out) << c.in;
}

} // namespace
