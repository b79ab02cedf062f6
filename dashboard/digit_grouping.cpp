/*
 * Turns doubles into display text and text into doubles. groupNumberText chains both directions,
 * so a text is not merely given commas but rewritten from its value. Nothing here keeps state or
 * depends on the locale.
 */
#include "dashboard/digit_grouping.h"

#include <charconv>
#include <cmath>

namespace dashboard {

std::string numberText(double value) {
    // The longest result has 21 characters, as in -1.2345678901234e-308, so the buffer cannot run
    // out and the error code is not read.
    char text[40];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 14).ptr;
    return std::string(text, end);
}

std::string groupDigits(double value) {
    std::string text = numberText(value);
    const std::size_t first = text[0] == '-' ? 1 : 0;
    // Only a whole number is grouped: a comma inside 1234.5678 would read as a second number.
    for (std::size_t i = first; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return text;
    // Works from the right, so an insertion never shifts a position still to come. The sign is not
    // counted as a digit: -1234567 becomes -1234,567 and then -1,234,567, while -123 stays as it
    // is.
    for (std::size_t at = text.size(); at > first + 3;) {
        at -= 3;
        text.insert(at, 1, ',');
    }
    return text;
}

std::optional<double> readNumber(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    // from_chars takes no plus sign; a second sign after it is still refused below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // from_chars by itself would accept "inf" and "nan"; their letters are refused here.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses a text read only in part, such as "1-2", and the error test one out of
    // range, such as "1e999".
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::string> groupNumberText(std::string_view text) {
    const auto value = readNumber(text);
    if (!value) return std::nullopt;
    return groupDigits(*value);
}

} // namespace dashboard
