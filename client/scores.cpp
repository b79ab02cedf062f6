// The leaderboards, achievements and analytics groups.
#include "client/cloud_client.h"
#include "client/params.h"

namespace client {

using detail::pathSegment;

// Files the listener under EventGroup::leaderboards, the same key that this group's completions
// are built with; keep the two alike when adding a call.
void LeaderboardsGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::leaderboards, std::move(listener),
                         "You must provide a listener to the cloud.leaderboards.setListener call.");
}

// take() ends the chain by moving the built text out, so a call that needs further entries must
// add them before it, as submitHighScore does.
void LeaderboardsGroup::getAll() {
    _client.getRequest(
        "leaderboards.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::leaderboards, "getAll", "Leaderboards"));
}

// The id passes through pathSegment before it is joined, so it stays one segment: "a/b" gives
// "leaderboards/a%2Fb/scores.json". An empty id gives "leaderboards//scores.json".
void LeaderboardsGroup::getScores(const std::string& leaderboardId) {
    _client.getRequest("leaderboards/" + pathSegment(leaderboardId) + "/scores.json",
                       _client._authParams().take(),
                       _client._standardCompletion(EventGroup::leaderboards, "getScores",
                                                   "Leaderboard Details: "));
}

// Posts to the same path that getScores reads, so the request method alone tells the two paths'
// uses apart. The double picks the add overload that turns it into text with numberText and then
// form-encodes it.
void LeaderboardsGroup::submitHighScore(const std::string& leaderboardId, double value) {
    _client.postRequest("leaderboards/" + pathSegment(leaderboardId) + "/scores.json",
                        _client._authParams().add("value", value).take(),
                        _client._standardCompletion(EventGroup::leaderboards, "submitHighScore",
                                                    "Leaderboard Details: "));
}

void AchievementsGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::achievements, std::move(listener),
                         "You must provide a listener to the cloud.achievements.setListener call.");
}

void AchievementsGroup::getAll() {
    // The list is public: no token, so the URL ends in "?".
    _client.getRequest(
        "achievements.json", "",
        _client._standardCompletion(EventGroup::achievements, "getAll", "Achievements: "));
}

// The ".json" is joined on after the encoding, so its dot stays plain whatever the id holds: ".."
// gives "achievements/%2E%2E.json", and "a.b" gives "achievements/a.b.json".
void AchievementsGroup::getDetails(const std::string& achievementId) {
    _client.getRequest(
        "achievements/" + pathSegment(achievementId) + ".json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::achievements, "getDetails", "Achievement: "));
}

// Unlike getAll, this sends the _authParams() text and asks another path. Its label is the same as
// that of getDetails, so the call name "getUnlocked" is what tells their completions apart.
void AchievementsGroup::getUnlocked() {
    _client.getRequest(
        "achievements_user.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::achievements, "getUnlocked", "Achievement: "));
}

// Shares its path and request method with update. What marks a plain unlock is that no "progress"
// entry is sent.
void AchievementsGroup::unlock(const std::string& achievementId) {
    _client.postRequest(
        "achievements/unlock/" + pathSegment(achievementId) + ".json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::achievements, "unlock", "Achievement Unlocked: "));
}

// The same request as unlock with "progress" added, so a change to the path has to be made in
// both. The number is sent as given, with no range check here.
void AchievementsGroup::update(const std::string& achievementId, double progress) {
    _client.postRequest(
        "achievements/unlock/" + pathSegment(achievementId) + ".json",
        _client._authParams().add("progress", progress).take(),
        _client._standardCompletion(EventGroup::achievements, "update", "Achievement Updated: "));
}

void AnalyticsGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::analytics, std::move(listener),
                         "You must provide a listener to the cloud.analytics.setListener call.");
}

// The type of each field in the record picks the add overload: a plain string is sent even when
// empty, as "message=", while an optional without a value drops out together with its name.
void AnalyticsGroup::submitEvent(const AnalyticsEventRecord& event) {
    _client.postRequest("analytic_events.json",
                        _client._authParams()
                            .add("event_type", event.event_type)
                            .add("message", event.message)
                            .add("name", event.name)
                            .take(),
                        _client._standardCompletion(EventGroup::analytics, "submitEvent",
                                                    "Analytics Event Submitted: "));
}

} // namespace client
