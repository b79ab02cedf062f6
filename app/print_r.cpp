/*
 * Turns a JSON value into readable lines and writes them to the log. The lines are collected in
 * full before the first is logged, with nested tables handled by recursion that appends to one
 * shared vector.
 */
#include "app/print_r.h"

#include "platform/base/log.h"

#include <cstdio>

namespace app {
namespace detail {

// Texts are quoted but not escaped, so a quote or line break inside one appears as it is. Floats
// keep up to 14 significant digits and lose trailing zeros: 80.0 gives 80. Integers fall through
// to dump().
std::string scalarText(const platform::Json& v) {
    if (v.is_string()) {
        std::string out(1, '"');
        out += v.get<std::string>();
        out += '"';
        return out;
    }
    if (v.is_null()) return "nil";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14g", v.get<double>());
        return buf;
    }
    return v.dump();
}

// The identity is the value's address in memory, so it differs between copies of equal data and
// must not be compared across runs.
std::string tableIdentity(const platform::Json& v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "table: %p", static_cast<const void*>(&v));
    return buf;
}

void dumpTable(const platform::Json& table, const std::string& indent,
               std::vector<std::string>& out) {
    auto entry = [&](const std::string& key, const platform::Json& val) {
        if (val.is_structured()) {
            out.push_back(indent + "[" + key + "] => " + tableIdentity(val) + " {");
            // The children's indent clears the key and its arrow. With an indent of 2 and key "1",
            // the children start after 11 spaces and the closing brace after 9.
            dumpTable(val, indent + std::string(key.size() + 8, ' '), out);
            out.push_back(indent + std::string(key.size() + 6, ' ') + "}");
        } else {
            out.push_back(indent + "[" + key + "] => " + scalarText(val));
        }
    };
    if (table.is_array()) {
        // Lists count from 1, as their rows and ranks do everywhere else in the app.
        for (std::size_t i = 0; i < table.size(); ++i)
            entry(std::to_string(i + 1), table[i]);
    } else {
        for (const auto& [key, val] : table.items())
            entry(key, val);
    }
}

} // namespace detail

std::vector<std::string> print_rLines(const platform::Json& value) {
    std::vector<std::string> out;
    // A JSON value is a tree, so no table can be met twice on the way down.
    if (value.is_structured()) {
        out.push_back(detail::tableIdentity(value) + " {");
        detail::dumpTable(value, "  ", out);
        out.push_back("}");
    } else {
        out.push_back(detail::scalarText(value));
    }
    out.emplace_back();
    return out;
}

void print_r(const platform::Json& value) {
    for (const std::string& line : print_rLines(value))
        platform::log(line);
}

} // namespace app
