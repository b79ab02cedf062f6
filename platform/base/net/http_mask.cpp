#include "platform/base/net/http_mask.h"

#include <cctype>

namespace platform {

namespace detail {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isSecretName(std::string_view name) {
    const std::string n = lower(name);
    for (const char* word : {"pass", "secret", "token", "key", "auth", "sig", "session"}) {
        if (n.find(word) != std::string::npos) return true;
    }
    // The device login's polling code, and codes of the same kind ("device_code").
    return n == "code" || n.ends_with("_code");
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == '[' || c == ']' || c == '%';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The end of the JSON string that opens at text[i] (one past its closing quote).
std::size_t stringEnd(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

// The end of the JSON value that starts at text[i]: a string, an object or array with all
// it holds, or a bare word (number, true, false, null).
std::size_t valueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size()) return i;
    if (text[i] == '"') return stringEnd(text, i);
    if (text[i] == '{' || text[i] == '[') {
        int depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = stringEnd(text, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return i;
    }
    while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != '}' &&
           text[i] != ']')
        ++i;
    return i;
}

// At a quote: when it opens the name of a JSON member that holds a secret, the end of that
// member's value and, in valueStart, where the value begins; else 0.
std::size_t secretMember(std::string_view text, std::size_t i, std::size_t& valueStart) {
    const std::size_t nameEnd = stringEnd(text, i);
    std::size_t j = nameEnd;
    while (j < text.size() && isSpace(text[j]))
        ++j;
    if (j >= text.size() || text[j] != ':' || nameEnd < i + 2) return 0;
    if (!isSecretName(text.substr(i + 1, nameEnd - i - 2))) return 0;
    ++j;
    while (j < text.size() && isSpace(text[j]))
        ++j;
    valueStart = j;
    return valueEnd(text, j);
}

// At "://": the end of the user and password before the host ("user:pw@"), or 0 for none.
std::size_t userInfoEnd(std::string_view text, std::size_t i) {
    std::size_t at = 0;
    for (std::size_t j = i + 3; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '/' || c == '?' || c == '#' || isSpace(c) || c == '"' || c == '\'' || c == '<' ||
            c == '>')
            break;
        if (c == '@') at = j + 1;
    }
    return at;
}

} // namespace detail

std::string maskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // "Authorization: value" (and Proxy-Authorization) up to the end of its line.
        if ((i == 0 || text[i - 1] == '\n' || text[i - 1] == ' ' || text[i - 1] == '-') &&
            text.size() - i >= 14 && detail::lower(text.substr(i, 14)) == "authorization:") {
            out.append(text.substr(i, 14));
            out.append(" ***");
            i += 14;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n')
                ++i;
            continue;
        }
        if (text.substr(i, 3) == "://") {
            out.append("://");
            i += 3;
            if (const std::size_t end = detail::userInfoEnd(text, i - 3)) {
                out.append("***@");
                i = end;
            }
            continue;
        }
        if (text[i] == '"') {
            std::size_t valueStart = 0;
            if (const std::size_t end = detail::secretMember(text, i, valueStart)) {
                out.append(text.substr(i, valueStart - i));
                if (end > valueStart) out.append(text[valueStart] == '"' ? "\"***\"" : "***");
                i = end;
                continue;
            }
        }
        if (text[i] == '=') {
            std::size_t start = out.size();
            while (start > 0 && detail::isNameChar(out[start - 1]))
                --start;
            out.push_back('=');
            ++i;
            if (detail::isSecretName(std::string_view(out).substr(start, out.size() - 1 - start))) {
                std::size_t end = i;
                while (end < text.size() &&
                       std::string_view("& \r\n\t;,\"'").find(text[end]) == std::string_view::npos)
                    ++end;
                if (end > i) out.append("***");
                i = end;
            }
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

} // namespace platform
