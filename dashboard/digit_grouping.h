// Numbers as the banners and the list screens show them: the number's shortest decimal text
// with at most 14 significant digits, and in a whole number a comma before every group of
// three digits from the right. A number with a fractional part, or one that only an exponent
// can write, keeps its plain text.
//
//   dashboard::groupDigits(1234567.0);          // "1,234,567"
//   dashboard::groupNumberText("0012");         // "12"
//   dashboard::groupNumberText("fast");         // none: not a number
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dashboard {

// The shortest decimal text with at most 14 significant digits ("%.14g"): 12.5, 1e+15.
std::string numberText(double value);

// The number's text with its thousands separators: 1,000; -12,345; 1234.5.
std::string groupDigits(double value);

// A text read as a number: decimal digits with an optional sign, point and exponent, spaces
// around it allowed; none for anything else (also "inf", "nan" and hexadecimal).
std::optional<double> readNumber(std::string_view text);

// readNumber, then groupDigits; none when the text does not read as a number.
std::optional<std::string> groupNumberText(std::string_view text);

} // namespace dashboard
