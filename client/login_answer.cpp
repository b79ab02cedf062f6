/*
 * Parses a login answer as JSON and looks in the object for a token first, then for an error
 * entry. Both public functions share one rule for the error text, so they report the same words
 * for an answer without a token. An answer that is no JSON object is reported as its raw text.
 */
#include "client/login_answer.h"

#include "platform/base/json.h"

#include <optional>

namespace client {

namespace detail {

// A token is text; a number is taken as its digits. Anything else is no token at all.
std::optional<std::string> tokenOf(const platform::Json& body) {
    const auto token = body.find("auth_token");
    if (token == body.end()) return std::nullopt;
    if (token->is_string()) return token->get<std::string>();
    if (token->is_number()) return platform::encodeJson(*token);
    return std::nullopt;
}

std::string errorTextOf(const platform::Json& body, std::string_view text) {
    // An absent, empty or non-array "errors" falls through to the whole text; a first entry that
    // is not a string is reported as its JSON form.
    if (const auto errors = body.find("errors");
        errors != body.end() && errors->is_array() && !errors->empty()) {
        const platform::Json& first = errors->front();
        return first.is_string() ? first.get<std::string>() : platform::encodeJson(first);
    }
    return std::string(text);
}

} // namespace detail

common::Result<std::string> decodeLoginAnswer(std::string_view text) {
    const std::optional<platform::Json> body = platform::decodeJson(text);
    if (!body || !body->is_object()) return common::fail(std::string(text));
    // A token wins even when the answer also lists errors.
    if (std::optional<std::string> token = detail::tokenOf(*body)) return std::move(*token);
    return common::fail(detail::errorTextOf(*body, text));
}

std::string loginErrorText(std::string_view text) {
    const std::optional<platform::Json> body = platform::decodeJson(text);
    if (!body || !body->is_object()) return std::string(text);
    return detail::errorTextOf(*body, text);
}

} // namespace client
