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
            if (eq != std::string_view::npos && eq < amp &&
                isSecretParameter(text.substr(i, eq - i))) {
                out.append(text.substr(i, eq + 1 - i));
                out.append(MASK);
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
    std::size_t copied = 0;
    std::size_t i = 0;
    while ((i = text.find('"', i)) != std::string_view::npos) {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) break;
        if (!isSecretParameter(text.substr(i + 1, close - i - 1))) {
            i = close;
            continue;
        }
        std::size_t j = close + 1;
        while (j < text.size() && isSpace(text[j]))
            ++j;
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
                valueEnd += text[valueEnd] == '\\' ? 2 : 1;
            }
            valueEnd = std::min(valueEnd, text.size());
        } else {
            while (valueEnd < text.size() && text[valueEnd] != ',' && text[valueEnd] != '}' &&
                   text[valueEnd] != ']' && !isSpace(text[valueEnd])) {
                ++valueEnd;
            }
        }
        out.append(text.substr(copied, valueStart - copied));
        if (valueEnd > valueStart) out.append(MASK);
        copied = valueEnd;
        i = std::max(valueEnd, close + 1);
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

std::string maskKnownSecrets(std::string text, const std::vector<std::string>& secrets) {
    std::vector<const std::string*> ordered;
    ordered.reserve(secrets.size());
    for (const auto& s : secrets)
        if (!s.empty()) ordered.push_back(&s);
    // A secret that contains another must go first, or its remainder would show.
    std::sort(ordered.begin(), ordered.end(),
              [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (const std::string* secret : ordered) {
        std::size_t pos = 0;
        while ((pos = text.find(*secret, pos)) != std::string::npos) {
            text.replace(pos, secret->size(), MASK);
            pos += MASK.size();
        }
    }
    return text;
}

std::string maskForLog(std::string_view text, const std::vector<std::string>& secrets) {
    return maskKnownSecrets(maskJsonSecrets(maskFormSecrets(text)), secrets);
}

} // namespace client::detail
