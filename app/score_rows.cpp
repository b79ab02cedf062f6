/*
 * Turns a JSON answer with scores into text rows whose columns line up in a monospaced font.
 * scoreRowsFromResponse decodes the text, scoreRows picks the entries and formatScoreRow pads the
 * fields. rowFields cuts a row apart by the same widths, so its four rank columns and NAME_FIELD
 * must match what formatScoreRow writes.
 */
#include "app/score_rows.h"

#include "app/speed_records.h"
#include "platform/base/plain_text.h"

namespace app {

namespace detail {

// The value's place in a row: "%.2f" of values from 0 to below ten thousand.
constexpr std::size_t VALUE_FIELD = 7;

bool isContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace detail

std::string utf8Prefix(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return std::string(name);
    // A cut before a continuation byte would leave half a character: cut before its lead.
    std::size_t end = limit;
    // With limit 3, "abé" (four bytes) would be cut inside the é; end steps back to 2 and "ab" is
    // returned.
    while (end > 0 && detail::isContinuationByte(static_cast<unsigned char>(name[end])))
        --end;
    return std::string(name.substr(0, end));
}

std::string formatScoreRow(std::size_t rank, std::string_view name, double value,
                           std::string_view unitSuffix, double maxValue) {
    // The rank takes four columns up to 99: "7.  " or "12. ". A third digit would shift the row,
    // and rowFields would refuse it.
    std::string row = std::to_string(rank) + (rank < 10 ? ".  " : ". ");
    if (platform::isAscii(name)) {
        std::string shown = utf8Prefix(name, NAME_BYTES);
        shown.resize(NAME_FIELD, ' ');
        row += shown;
    } else {
        const std::string shown = platform::columnPrefix(name, NAME_BYTES);
        row += shown;
        // Padding counts columns, not bytes. The count is unsigned, so shown must not be wider
        // than NAME_FIELD.
        row.append(NAME_FIELD - platform::textColumns(shown), ' ');
    }
    row += "   ";
    // The negated test also catches NaN, which fails both comparisons.
    if (!(value <= maxValue && value >= -maxValue)) {
        std::string beyond = (value > 0 ? ">" : "<-") + formatSpeed(maxValue);
        if (beyond.size() < detail::VALUE_FIELD)
            row.append(detail::VALUE_FIELD - beyond.size(), ' ');
        row += beyond;
        row += unitSuffix;
        return row;
    }
    // Chosen from the unrounded value, so 9.999 keeps three spaces and prints as 10.00.
    if (value < 10)
        row += "   ";
    else if (value < 100)
        row += "  ";
    else if (value < 1000)
        row += " ";
    // The spaces fill the value to seven characters: "   5.25", "  42.50", " 123.40".
    row += formatSpeed(value);
    row += unitSuffix;
    return row;
}

std::optional<RowFields> rowFields(std::string_view row) {
    constexpr std::size_t RANK_FIELD = 4;
    const std::size_t period = row.find(". ");
    if (row.size() < RANK_FIELD || period == 0 || period > 2 || row[RANK_FIELD - 1] != ' ')
        return std::nullopt;
    const std::string_view after = row.substr(RANK_FIELD);
    const std::size_t nameEnd = platform::columnPrefix(after, NAME_FIELD).size();
    // The fields are views into row's text, so that text must outlive them.
    return RowFields{row.substr(0, RANK_FIELD), after.substr(0, nameEnd), after.substr(nameEnd)};
}

std::vector<std::string> scoreRows(const platform::Json& answer, bool kmhSelected) {
    std::vector<std::string> rows;
    if (!answer.is_array()) return rows;
    // The flag only picks the label; values are not converted.
    const char* suffix = kmhSelected ? " km/h" : " mph";
    for (const auto& entry : answer) {
        if (rows.size() == MAX_SCORE_ROWS) break;
        if (!entry.is_object()) continue;
        auto value = entry.find("value");
        // An entry without a number is no score: it gets no row, and no rank.
        if (value == entry.end() || !value->is_number()) continue;
        auto user = entry.find("username");
        std::string name = user != entry.end() && user->is_string()
                               ? platform::plainName(user->get<std::string>())
                               : "";
        rows.push_back(formatScoreRow(rows.size() + 1, name, value->get<double>(), suffix));
    }
    return rows;
}

std::optional<std::vector<std::string>> scoreRowsFromResponse(std::string_view text,
                                                              bool kmhSelected) {
    auto answer = platform::decodeJson(text);
    // Text that does not decode gives nothing, while "[]" gives an empty list, so a caller can
    // tell them apart.
    if (!answer) return std::nullopt;
    return scoreRows(*answer, kmhSelected);
}

} // namespace app
