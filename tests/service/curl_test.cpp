// Requests as libcurl sends them for the app: a PUT with its parameters in the query and no
// body at all carries no Content-Length, and must be answered like any other request.
#include "service_fixture.h"

#include <curl/curl.h>

namespace servicetest {
namespace {

using CurlTest = ServiceTest;

size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

std::string curlRequest(const std::string& method, const std::string& url,
                        const std::string& caFile) {
    std::string answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    std::string keys = std::string(ACCESS_KEY) + ":" + SECRET_KEY;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERPWD, keys.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK ? answer : "curl: " + std::string(curl_easy_strerror(rc));
}

TEST_F(CurlTest, APutWithoutBodyOrLengthIsAnswered) {
    auto [token, id] = signUp("curler");
    std::string base = "https://127.0.0.1:" + std::to_string(service().server->port()) + "/";
    std::string text =
        curlRequest("PUT", base + "my_profile.json?auth_token=" + token + "&username=Curl+Driver",
                    service().server->caFile());
    Json answer = Json::parse(text, nullptr, false);
    EXPECT_EQ(answer.value("username", ""), "Curl Driver") << text;
    // DELETE goes out the same way.
    text = curlRequest("DELETE", base + "friends.json?auth_token=" + token + "&user_id=" + id,
                       service().server->caFile());
    EXPECT_NE(text.find("errors"), std::string::npos) << text;
}

} // namespace
} // namespace servicetest
