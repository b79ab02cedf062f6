/*
 * Rewrites text bound for the log so that secret values become a fixed mask. maskForLog chains the
 * passes, each reading the output of the one before: form entries, JSON members, Authorization
 * headers and finally known tokens. The first three find a value by the name in front of it and
 * copy the surrounding text unchanged, so the log keeps its shape. The last ignores position and
 * searches for the token texts themselves. No state survives a call.
 */
#include "client/masking.h"

#include <algorithm>
#include <array>

namespace client::detail {
namespace {

constexpr std::array<std::string_view, 5> SECRET_PARAMETERS = {
    "password", "auth_token", "access_token", "facebook_access_token", "twitter_enabled_token"};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decides whether a header name starts a word. A hyphen is no word character, so
// "Proxy-Authorization" matches while "myAuthorization" does not.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

constexpr std::string_view AUTHORIZATION = "authorization";

bool isSecretMember(std::string_view name) {
    return isSecretParameter(name) || equalsIgnoringCase(name, AUTHORIZATION);
}

} // namespace

bool isSecretParameter(std::string_view name) {
    return std::find(SECRET_PARAMETERS.begin(), SECRET_PARAMETERS.end(), name) !=
           SECRET_PARAMETERS.end();
}

std::string maskFormSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool entryStart = i == 0 || text[i - 1] == '&' || text[i - 1] == '?';
        if (entryStart) {
            const std::size_t eq = text.find('=', i);
            const std::size_t amp = text.find('&', i);
            // npos is the largest value, so the comparison also holds for a last entry without
            // "&". In "a&password=x" the first "=" lies beyond the "&", so "a" is not taken for a
            // name.
            if (eq != std::string_view::npos && eq < amp &&
                isSecretParameter(text.substr(i, eq - i))) {
                out.append(text.substr(i, eq + 1 - i));
                out.append(MASK);
                // Stops on the "&" itself, which the next round copies and the entry after it
                // needs as its predecessor: "password=abc&x=1" becomes "password=********&x=1".
                i = amp == std::string_view::npos ? text.size() : amp;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string maskJsonSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Marks the first input character not yet written out; text before a value is copied in one
    // piece when that value is found.
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = text.find('"', i)) != std::string_view::npos) {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) break;
        if (!isSecretMember(text.substr(i + 1, close - i - 1))) {
            // The closing quote is tried next as an opening one, so the scan does not depend on
            // pairing quotes correctly around escaped ones.
            i = close;
            continue;
        }
        std::size_t j = close + 1;
        while (j < text.size() && isSpace(text[j]))
            ++j;
        // Without a colon the word is a value, as in "kind": "password", and not a member name.
        if (j >= text.size() || text[j] != ':') {
            i = close + 1;
            continue;
        }
        ++j;
        while (j < text.size() && isSpace(text[j]))
            ++j;
        std::size_t valueStart = j;
        std::size_t valueEnd = j;
        if (j < text.size() && text[j] == '"') {
            valueStart = j + 1;
            valueEnd = valueStart;
            while (valueEnd < text.size() && text[valueEnd] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. This can step one past the end of cut-off text, hence the clamp
                // below.
                valueEnd += text[valueEnd] == '\\' ? 2 : 1;
            }
            valueEnd = std::min(valueEnd, text.size());
        } else {
            // An unquoted value such as a number ends at a comma, a closing bracket or white
            // space: "auth_token": 123} becomes "auth_token": ********}.
            while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}' &&
                   text[valueEnd] != ']' && !isSpace(text[valueEnd])) {
                ++valueEnd;
            }
        }
        out.append(text.substr(copied, valueStart - copied));
        // An empty string stays empty, so the log still shows that no value was given.
        if (valueEnd > valueStart) out.append(MASK);
        copied = valueEnd;
        i = std::max(valueEnd, close + 1);
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

std::string maskAuthorizationHeaders(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i + AUTHORIZATION.size() <= text.size(); ++i) {
        // The name stands alone ("Proxy-Authorization" too), not inside a longer word.
        if (i > 0 && isWordChar(text[i - 1])) continue;
        if (!equalsIgnoringCase(text.substr(i, AUTHORIZATION.size()), AUTHORIZATION)) continue;
        std::size_t j = i + AUTHORIZATION.size();
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        if (j >= text.size() || text[j] != ':') continue;
        ++j;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        std::size_t end = j;
        // The line ends there, or the JSON string that holds it (a quote, an escaped break).
        while (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '"' &&
               text[end] != '\\')
            ++end;
        if (end == j) continue;
        // Copies up to the value, so the name and spacing remain while the scheme is masked with
        // the rest: "Authorization: Basic abc" becomes "Authorization: ********".
        out.append(text.substr(copied, j - copied));
        out.append(MASK);
        copied = end;
        i = end;
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

std::string maskKnownTokens(std::string text, const std::vector<std::string>& tokens) {
    std::vector<const std::string*> ordered;
    ordered.reserve(tokens.size());
    // The length test also keeps out empty tokens, which would match at every position and make
    // the loop below endless. The pointers refer into the caller's vector, which outlives them.
    for (const auto& t : tokens)
        if (t.size() >= MIN_TOKEN_LENGTH) ordered.push_back(&t);
    // A token that contains another must go first, or its remainder would show.
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (const std::string* token : ordered) {
        std::size_t pos = 0;
        while ((pos = text.find(*token, pos)) != std::string::npos) {
            text.replace(pos, token->size(), MASK);
            // Continues behind the mask, so inserted text is not searched again for the same
            // token.
            pos += MASK.size();
        }
    }
    return text;
}

std::string maskForLog(std::string_view text, const std::vector<std::string>& tokens) {
    // The mask has no quote, separator or line break, so later passes still recognise the
    // structure around an earlier mask.
    return maskKnownTokens(maskAuthorizationHeaders(maskJsonSecrets(maskFormSecrets(text))),
                           tokens);
}

} // namespace client::detail
