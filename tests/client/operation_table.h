// The table of every client operation: the call, and the exact request, event and success
// label it must give. The operations test runs it against the recording double; the masking
// test and the benchmark run the same calls.
//
//   for (const OperationCase& op : operationTable()) {
//       prepareClient(cloud, listener);
//       op.call(cloud);
//   }
#pragma once

#include "client/cloud_client.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace table {

inline const std::string HOST = "api.test";
// Tokens and keys as long as real ones, so the log masks them wherever they stand.
inline const std::string ACCESS_KEY = "KEY-canary-0123456789";
inline const std::string SECRET_KEY = "SECRET-canary-0123456789";
inline const std::string AUTH_HEADER =
    "Basic S0VZLWNhbmFyeS0wMTIzNDU2Nzg5OlNFQ1JFVC1jYW5hcnktMDEyMzQ1Njc4OQ==";
inline const std::string TOKEN = "Tok3n+canary+0123456789";
inline const std::string TOKEN_FORM = "Tok3n%2Bcanary%2B0123456789";
inline const std::string PASSWORD = "Pa55 canary&";
inline const std::string PASSWORD_FORM = "Pa55+canary%26";
inline const std::string FB_TOKEN = "FbT0ken-canary-0123456789";
inline const std::string FB_TOKEN_FORM = "FbT0ken%2Dcanary%2D0123456789";
inline const std::string NEW_TOKEN = "NewT0ken-canary-0123456789";
inline const std::string MASK = "********";
inline const std::string PREFIX = "Halvane Cloud: ";

enum class Headers { form, auth, none };

struct OperationCase {
    std::string title;
    std::function<void(client::cloudClient&)> call;
    std::string method;
    std::string url;
    Headers headers = Headers::auth;
    std::optional<std::string> body = {};
    std::string eventName;
    std::string eventType;
    std::string label;
    std::string networkError = "Network Error";
    std::string answer = R"({"ok":1})";
    // What the log shows of the parameters, when more than the token is masked.
    std::optional<std::string> loggedParams = {};
    std::optional<std::string> loggedAnswer = {};
    std::vector<std::string> linesBefore = {}; // written before the request lines
    bool requestLines = true;
};

const std::vector<OperationCase>& operationTable();

// Keys, the token, a listener in every slot and a current match with the id "m1".
void prepareClient(client::cloudClient& cloud, const client::CloudListener& listener);

} // namespace table
