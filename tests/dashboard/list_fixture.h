// The provider with every real window, its five list screens included, signed in, on files in
// a scratch directory (so that the game logo can be downloaded), with a cache record that
// tests change before they open a screen. Rows are read from the list's row groups.
//
//   TEST_F(ListScreens, X) { seed(); open("leaderboards"); EXPECT_EQ(rowTexts(1)[0], "Km/h"); }
#pragma once

#include "provider/windows_fixture.h"

#include "provider/built_in_windows.h"
#include "support/scratch.h"
#include "support/temp_dir.h"

#include "platform/display/picture_files.h"

#include "platform/display/table_view.h"

namespace provider_test {

class ListScreens : public WindowsTest {
protected:
    testsupport::TempDir dir;
    platform::DiskFiles disk{[&] {
        platform::DataPlaces places;
        places.dataDir = dir.path();
        places.documentsDir = dir.path();
        places.temporaryDir = dir.path();
        return places;
    }()};
    dashboard::CacheRecord record = sample();

    void SetUp() override {
        WindowsTest::SetUp();
        rt.files = &disk;
    }

    static dashboard::CacheRecord sample() {
        dashboard::CacheRecord r;
        r._userCache = {{"username", "Simulator"}, {"points", 2500}};
        r._infoCache = {{"name", "Velmora"}, {"logo_url", "https://cloud.test/logo.png"}};
        r._leaderboardsCache = Json::parse(R"([{"_id": "b1", "name": "Km/h"},
                                               {"_id": "b2", "name": "Mph"}])");
        r._leaderboardDetailsCache = Json::parse(R"({"b1": [
            {"_id": "s1", "leaderboard_id": "b1", "username": "Ann", "value": 1234567},
            {"_id": "s2", "leaderboard_id": "b1", "username": "Ben", "value": 12.5}],
            "b2": []})");
        r._achievementsCache = Json::parse(R"([
            {"name": "First Lap", "description": "Record a top speed.", "points": 2500},
            {"name": "Century", "points": 25}])");
        r._friendsCache = dashboard::FriendList::fromJson(
            Json::parse(R"([{"friend_id": "f1"}, {"friend_id": "f2"}])"));
        r._friendDetailsCache = dashboard::FriendProfiles::fromJson(
            Json::parse(R"({"f1": {"_id": "f1", "username": "Ayla"},
                                                "f2": {}})"));
        r._newsCache = Json::parse(R"([{"title": "Hello", "text": "One line.", "is_unread": true},
                                       {"title": "Again", "text": "Two.", "is_unread": false}])");
        return r;
    }

    // The provider, signed in, with `record` in its cache file and in memory.
    provider::halvaneGameProvider& up() {
        provider = std::make_unique<provider::halvaneGameProvider>(
            rt, provider::ProviderOptions{.serviceHost = "cloud.test",
                                          .windows = provider::builtInWindows()});
        EXPECT_FALSE(provider->init("halvane", {.accessKey = ACCESS_KEY, .secretKey = SECRET_KEY}));
        provider->cc.isLoggedIn = true;
        seed();
        return *provider;
    }
    // Writes `record` where the provider reads it from.
    void seed() {
        ASSERT_TRUE(provider->caches._saveCloudDataToFile(record));
        provider->caches._cache = record;
    }
    // A section by the provider's show, or the scores of board index.
    void open(const std::string& section) { provider->show(section); }
    void openScores(int index) { provider->showLeaderboardDetails(index); }

    platform::TableView* list() const { return dynamic_cast<platform::TableView*>(find("list")); }
    // The texts a row drew, in drawing order; nothing when the row does not exist.
    std::vector<std::string> rowTexts(int index) const {
        std::vector<std::string> out;
        auto* l = list();
        if (!l) return out;
        auto row = l->rowGroup(index);
        if (!row) return out;
        findIn(*row, [&](const platform::DisplayObject& o) {
            if (auto* t = dynamic_cast<const platform::Text*>(&o)) out.push_back(t->text());
            return false;
        });
        return out;
    }
    platform::DisplayObject* inRow(int index, const std::string& name) const {
        auto* l = list();
        auto row = l ? l->rowGroup(index) : nullptr;
        if (!row) return nullptr;
        return findIn(*row, [&](const platform::DisplayObject& o) { return o.name == name; });
    }
    platform::Text* textNamed(const std::string& name) const {
        return dynamic_cast<platform::Text*>(find(name));
    }
    // The paths of the requests for scores, in order.
    std::vector<std::string> scoreFetches() const {
        std::vector<std::string> out;
        for (const auto& p : paths())
            if (p.find("/scores.json") != std::string::npos) out.push_back(p);
        return out;
    }
    // The object's place among its parent's children (1-based).
    static int positionIn(const platform::DisplayObject& o) {
        const auto* parent = o.parent();
        if (!parent) return 0;
        for (int i = 1; i <= parent->numChildren(); ++i)
            if (parent->child(i).get() == &o) return i;
        return 0;
    }
    // The screens' groups on the stage, in drawing order.
    std::vector<std::string> screensOnStage() const {
        std::vector<std::string> out;
        for (const auto& c : stage.root().children())
            if (c->name.rfind("halvane", 0) == 0) out.push_back(c->name);
        return out;
    }
};

} // namespace provider_test
