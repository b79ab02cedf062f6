#include "client/login_answer.h"

#include "platform/base/json.h"

namespace client {

LoginAnswer decodeLoginAnswer(std::string_view text) {
    LoginAnswer answer;
    answer.errorText = std::string(text);
    const std::optional<platform::Json> body = platform::decodeJson(text);
    if (!body || !body->is_object()) return answer;

    // A token is text; a number is taken as its digits. Anything else is no token at all.
    if (const auto token = body->find("auth_token"); token != body->end()) {
        if (token->is_string()) {
            answer.authToken = token->get<std::string>();
        } else if (token->is_number()) {
            answer.authToken = platform::encodeJson(*token);
        }
    }
    if (const auto errors = body->find("errors");
        errors != body->end() && errors->is_array() && !errors->empty()) {
        const platform::Json& first = errors->front();
        answer.errorText =
            first.is_string() ? first.get<std::string>() : platform::encodeJson(first);
    }
    return answer;
}

} // namespace client
