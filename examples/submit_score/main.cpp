// submit_score: a game's use of the Velmora back-end client. It reads a settings file (the
// one service/run-local writes), logs in with the account named there, submits a score to
// the km/h leaderboard and prints the board's first scores.
//
//   submit_score SETTINGS_FILE SCORE
#include "client/cloud_client.h"
#include "platform/base/event_loop.h"
#include "platform/base/net/curl_http.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Gives an empty string for a name that is absent or whose value is not a string, so a number such
// as 5 also reads as empty.
std::string setting(const nlohmann::json& settings, const char* name) {
    const auto found = settings.find(name);
    return found != settings.end() && found->is_string() ? found->get<std::string>() : "";
}

} // namespace

// Checks its input, then lets a chain of answers do the work: login, submit, fetch the scores,
// quit. The exit code is 2 for bad arguments, settings or score, 1 for a failed or late answer and
// 0 once the board is printed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: submit_score SETTINGS_FILE SCORE\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    // With exceptions turned off, malformed JSON gives a discarded value. That is not an object,
    // so the test below catches it together with valid JSON of another kind, such as an array.
    const nlohmann::json settings = nlohmann::json::parse(file, nullptr, false);
    if (!file || !settings.is_object()) {
        std::cerr << "submit_score: " << argv[1] << " is not a settings file\n";
        return 2;
    }
    char* end = nullptr;
    const double score = std::strtod(argv[2], &end);
    // The whole argument must be used up: "12km" stops at the k and is refused. The first test
    // catches text with no number at all, including an empty argument, where *end is already the
    // terminator.
    if (end == argv[2] || *end != '\0') {
        std::cerr << "submit_score: the score \"" << argv[2] << "\" is not a number\n";
        return 2;
    }
    const std::string board = setting(settings, "kmhLeaderboardId");

    // Everything runs on this loop: the client's calls return at once, and their answers
    // arrive later in the listeners.
    platform::EventLoop loop(platform::EventLoop::ClockMode::Real);
    // The loop is declared before the two clients that use it, so it is destroyed after them.
    platform::CurlHttpClient http(loop, {.caFile = setting(settings, "caFile")});
    client::cloudClient cloud(http, setting(settings, "HC_URL"), &loop);
    // Stays a failure until finish says otherwise.
    int status = 1;
    // Records the result and asks the loop to quit; main itself returns only after the loop below
    // has seen that.
    auto finish = [&](int code, const std::string& text) {
        (code == 0 ? std::cout : std::cerr) << text << "\n";
        status = code;
        loop.quit();
    };

    // Set before the login starts, so it is in place when the first submission is answered. A
    // successful submission asks for the scores, and their arrival ends the run.
    cloud.leaderboards.setListener([&](const client::cloudEvent& e) {
        if (e.error) return finish(1, "submit_score: " + e.type + " failed: " + *e.error);
        if (e.type == "submitHighScore") {
            std::cout << "submitted " << argv[2] << " to " << board << "\n";
            cloud.leaderboards.getScores(board);
        } else if (e.type == "getScores") {
            const auto answer = nlohmann::json::parse(e.response.value_or(""), nullptr, false);
            std::string lines = "the board:";
            // Rank and value are printed as JSON, so a field that is absent shows as null.
            if (answer.is_array())
                for (const auto& entry : answer)
                    lines += "\n  " + entry.value("rank", nlohmann::json()).dump() + ". " +
                             entry.value("username", "") + " " +
                             entry.value("value", nlohmann::json()).dump();
            finish(0, lines);
        }
    });
    cloud.init(setting(settings, "HC_Access_Key"), setting(settings, "HC_Secret_Key"),
               [&](const client::cloudEvent& e) {
                   if (e.error) return finish(1, "submit_score: login failed: " + *e.error);
                   // The score is sent only from here, once the login has succeeded; other events
                   // without an error are ignored.
                   if (e.type != "loggedIn") return;
                   std::cout << "logged in as " << setting(settings, "simulatorTestEmail") << "\n";
                   cloud.leaderboards.submitHighScore(board, score);
               });
    // A login that reports false ends the program before the loop is ever run.
    if (!cloud.login(client::LoginRecord{.type = "user",
                                         .email = setting(settings, "simulatorTestEmail"),
                                         .password = setting(settings, "simulatorTestPassword")}))
        return 1;

    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!loop.quitting()) {
        // Tested only between passes of the loop, so the exit can come later than 60 s by the
        // length of one pass.
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "submit_score: no answer within 60 s\n";
            return 1;
        }
        loop.runOnce(1000);
    }
    return status;
}
