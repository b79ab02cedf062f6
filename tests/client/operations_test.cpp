// Every operation against the recording double: the exact request it sends, the request lines
// of the log, and the event and debug line of a success and of a network failure.
#include "operation_table.h"
#include "recording_http.h"

#include "platform/base/device_info.h"

#include <gtest/gtest.h>

namespace {

using namespace table;

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty one matches at each position
// and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

platform::HttpHeaders expectedHeaders(Headers kind) {
    switch (kind) {
    case Headers::form:
        return {{"Authorization", AUTH_HEADER},
                {"Content-Type", "application/x-www-form-urlencoded"}};
    case Headers::auth:
        return {{"Authorization", AUTH_HEADER}};
    case Headers::none:
        return {};
    }
    return {};
}

// The wording that varies with the HTTP method. The first four parts are logged after PREFIX,
// while requestLabel starts its line without it.
struct Frame {
    std::string banner, urlLabel, pathLabel, paramsLabel, requestLabel;
};

// A method other than POST, GET or PUT gets the DELETE wording, so a new method in the table needs
// its own branch here.
Frame frameOf(const std::string& method) {
    if (method == "POST")
        return {"-- POST Call ---",
                "Post URL: ", "Post Path: ", "Post Parameters: ", "Post Request: "};
    if (method == "GET")
        return {"-- GET Call ---", "Get URL: ", "Get Path: ", "Get Parameters: ", "Get Request: "};
    if (method == "PUT")
        return {"-- PUT Call ---", "Put URL: ", "Put Path: ", "Put Parameters: ", "Put Request: "};
    return {"-- DELETE Call ---",
            "Delete URL: ", "Delete Path: ", "Delete Parameters: ", "Delete Request: "};
}

// The request lines as the log must show them, with the secrets masked.
std::vector<std::string> expectedRequestLines(const OperationCase& op) {
    std::vector<std::string> lines = op.linesBefore;
    // Such an operation may log nothing beyond linesBefore; leaving here also means its url is
    // never taken apart.
    if (!op.requestLines) return lines;
    const std::string base = "https://" + HOST;
    const std::string afterHost = op.url.substr(base.size() + 1);
    const std::size_t query = afterHost.find('?');
    const std::string path = afterHost.substr(0, query);
    const std::string params =
        op.method == "POST" ? op.body.value_or("") : afterHost.substr(query + 1);
    // By default just the token is masked: "auth_token=Tok3n%2Bcanary%2B0123456789" becomes
    // "auth_token=********". An operation that sends another secret, such as a password, has to
    // spell out its masked text in loggedParams.
    const std::string logged = op.loggedParams.value_or(
        replaceAll(params, "auth_token=" + TOKEN_FORM, "auth_token=" + MASK));
    const Frame f = frameOf(op.method);
    const std::string loggedUrl = base + "/" + path + (op.method == "POST" ? "" : "?" + logged);
    // A braced list in a range-for needs elements of one type, hence the std::string around the
    // bare literal. The order is the order in the log, and the first dashes and the request line
    // carry no PREFIX.
    for (const std::string& l :
         {PREFIX, std::string("----------------"), PREFIX + f.banner, PREFIX + f.urlLabel + base,
          PREFIX + f.pathLabel + path, PREFIX + f.paramsLabel + logged, PREFIX + "----------------",
          PREFIX, f.requestLabel + loggedUrl}) {
        lines.push_back(l);
    }
    return lines;
}

class OperationTable : public ::testing::Test {
protected:
    // The device description is shared by the whole process, so a model set during a test would
    // reach the next one. TearDown runs even when an ASSERT has ended the test early.
    void TearDown() override { platform::device().model = "Linux"; }
};

TEST_F(OperationTable, EveryOperationBuildsItsRequestAndEvent) {
    for (const OperationCase& op : operationTable()) {
        SCOPED_TRACE(op.title);
        // A new double for each operation makes the request indexes start again: 0 is the call
        // that succeeds, 1 the one that fails.
        RecordingHttp http;
        client::cloudClient cloud(http, HOST);
        std::vector<client::cloudEvent> events;
        prepareClient(cloud, [&](const client::cloudEvent& e) { events.push_back(e); });
        cloud.debugEnabled = true;

        // Capturing starts after prepareClient, so lines logged during the set-up do not count as
        // the operation's own.
        LogCapture log;
        op.call(cloud);
        ASSERT_EQ(http.calls.size(), 1u);
        const platform::HttpRequest& r = http.last();
        EXPECT_EQ(r.method, op.method);
        EXPECT_EQ(r.url, op.url);
        EXPECT_EQ(r.headers, expectedHeaders(op.headers));
        EXPECT_EQ(r.body, op.body);
        EXPECT_EQ(log.lines, expectedRequestLines(op));
        EXPECT_TRUE(events.empty()) << "an event before the answer";

        // Dropping the request lines makes lines[0] the success line. Only that first line is
        // compared, whereas the failure below must match the whole log.
        log.lines.clear();
        http.answer(0, op.answer);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, op.eventName);
        EXPECT_EQ(events[0].type, op.eventType);
        EXPECT_EQ(events[0].error, std::nullopt);
        EXPECT_EQ(events[0].response, op.answer);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0], PREFIX + op.label + op.loggedAnswer.value_or(op.answer));

        // The same call when no exchange completes.
        prepareClient(cloud, [&](const client::cloudEvent& e) { events.push_back(e); });
        // The client was prepared again so that this call starts from the same keys, token and
        // match, whatever the first answer changed.
        op.call(cloud);
        ASSERT_EQ(http.calls.size(), 2u);
        log.lines.clear();
        http.fail(1, "Could not connect to server");
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].name, op.eventName);
        EXPECT_EQ(events[1].type, op.eventType);
        EXPECT_EQ(events[1].error, "Could not connect to server");
        EXPECT_EQ(events[1].response, std::nullopt);
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{PREFIX + op.networkError,
                                            PREFIX + "Error: Could not connect to server"}));
    }
}

// debugEnabled is left untouched here, so this also checks that logging is off by default, for a
// success and for a failure.
TEST_F(OperationTable, DebugOffWritesNothing) {
    for (const OperationCase& op : operationTable()) {
        SCOPED_TRACE(op.title);
        RecordingHttp http;
        client::cloudClient cloud(http, HOST);
        prepareClient(cloud, [](const client::cloudEvent&) {});
        LogCapture log;
        op.call(cloud);
        http.answer(0, op.answer);
        op.call(cloud);
        http.fail(1, "down");
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
}

} // namespace
