// A provider on doubles: a virtual-clock loop, a stage on the generated cloud_assets/, the
// native UI, the recording HTTP client, in-memory files and credential storage, and recording
// windows that set the section and `visible` as the real ones do. Tests read what was shown,
// in order, from `shown`.
//
//   TEST_F(ProviderTest, X) { auto& p = make(); p.show("news"); EXPECT_EQ(shown.back(), ...); }
#pragma once

#include "provider/cache_file.h"
#include "provider/halvane_game_provider.h"

#include "platform/base/event_loop.h"
#include "platform/display/native_ui.h"
#include "platform/testing/fake_http_client.h"
#include "platform/testing/memory_stores.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace provider_test {

using platform::Json;

// What the windows were asked to do, in order: "halvaneNews.show", "halvaneLoginDialog.hide".
struct Shown {
    std::vector<std::string> calls;
    // Grows by one entry for each ".show" only, so its indexes follow the shows and not `calls`.
    // Windows shown without a list add a null, which keeps the two in step.
    std::vector<Json> lists; // the list (or index) each list window was shown with
    // Compares the whole string, so an entry with an argument has to be given in full, as in
    // "halvaneCloudFriends.friendChanged f2".
    bool has(const std::string& call) const {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    int count(const std::string& call) const {
        return int(std::count(calls.begin(), calls.end(), call));
    }
};

// Supplies the recording and the section handling for whichever window interface it is given; the
// structs below add only the show() of their interface and pass its arguments to _up().
template <class Base> class Recording : public Base {
public:
    // `shown` is kept by reference and has to outlive the window.
    Recording(Shown& shown, std::string name, int section)
        : _shown(shown), _name(std::move(name)), _section(section) {}
    // The call is recorded even if the window was never shown. The section goes back to 0 only
    // while it is still this window's own, so hiding an old window after a new one came up does
    // not wipe the new section.
    void hide() override {
        _shown.calls.push_back(_name + ".hide");
        if (_delegate && _delegate->currentSection() == _section) _delegate->setSection(0);
    }

protected:
    // Remembers the delegate for a later hide() and makes this window's section the current one.
    // `arg` is what the test will find in `lists`.
    void _up(dashboard::Delegate& d, Json arg = nullptr) {
        _shown.calls.push_back(_name + ".show");
        _shown.lists.push_back(std::move(arg));
        _delegate = &d;
        d.setSection(_section);
    }
    Shown& _shown;
    std::string _name;
    int _section;
    // Not owned, and null until the first show; hide() checks for that.
    dashboard::Delegate* _delegate = nullptr;
};

struct RecordingScreen final : Recording<dashboard::DelegateWindow> {
    using Recording::Recording;
    void show(dashboard::Delegate& d) override { _up(d); }
};
// close() and cleanTexts() leave a trace in `calls` and nothing else: unlike hide(), close() does
// not touch the section.
struct RecordingDialog final : Recording<dashboard::DialogWindow> {
    using Recording::Recording;
    void show(dashboard::Delegate& d) override { _up(d); }
    void close() override { _shown.calls.push_back(_name + ".close"); }
    void cleanTexts() override { _shown.calls.push_back(_name + ".cleanTexts"); }
};
struct RecordingList final : Recording<dashboard::ListWindow> {
    using Recording::Recording;
    void show(const Json& list, dashboard::Delegate& d) override { _up(d, list); }
};
struct RecordingFriends final : Recording<dashboard::FriendsWindow> {
    using Recording::Recording;
    void show(const Json& list, dashboard::Delegate& d) override { _up(d, list); }
    void friendChanged(const std::string& id) override {
        _shown.calls.push_back(_name + ".friendChanged " + id);
    }
};
// Only the index is recorded, as a JSON number; the list that comes with it is dropped.
struct RecordingDetails final : Recording<dashboard::DetailsWindow> {
    using Recording::Recording;
    void show(int index, const Json&, dashboard::Delegate& d) override { _up(d, index); }
};
// Both texts go into one entry as an array, so a name "Winner" with points "10" reads ["Winner",
// "10"].
struct RecordingAchievementBanner final : Recording<dashboard::AchievementBanner> {
    using Recording::Recording;
    void show(const std::string& name, const std::string& points, dashboard::Delegate& d) override {
        _up(d, Json::array({name, points}));
    }
};
struct RecordingHighscoreBanner final : Recording<dashboard::HighscoreBanner> {
    using Recording::Recording;
    void show(const std::string& score, dashboard::Delegate& d) override {
        _up(d, Json::array({score}));
    }
};

// Ties each window to the name that tests look for in `calls` and to the section it sets. The
// windows all write to the same `s`, so their entries stay in the order of the calls across
// windows.
inline dashboard::Windows recordingWindows(Shown& s) {
    using namespace dashboard;
    Windows w;
    w.halvaneCloudDashboard =
        std::make_unique<RecordingScreen>(s, "halvaneCloudDashboard", S_DASHBOARD);
    w.halvaneCloudAchievements =
        std::make_unique<RecordingList>(s, "halvaneCloudAchievements", S_ACHIEVEMENTS);
    w.halvaneCloudLeaderboards =
        std::make_unique<RecordingList>(s, "halvaneCloudLeaderboards", S_LEADERBOARDS);
    w.halvaneCloudLeaderboardDetails = std::make_unique<RecordingDetails>(
        s, "halvaneCloudLeaderboardDetails", S_LEADERBOARD_DETAILS);
    w.halvaneCloudFriends = std::make_unique<RecordingFriends>(s, "halvaneCloudFriends", S_FRIENDS);
    w.halvaneNews = std::make_unique<RecordingScreen>(s, "halvaneNews", S_NEWS);
    w.halvaneWelcomeDialog =
        std::make_unique<RecordingScreen>(s, "halvaneWelcomeDialog", S_WELCOME);
    w.halvaneLoginDialog = std::make_unique<RecordingDialog>(s, "halvaneLoginDialog", S_LOGIN);
    w.halvaneRegisterDialog =
        std::make_unique<RecordingDialog>(s, "halvaneRegisterDialog", S_REGISTER);
    w.halvaneUnlockAchievement = std::make_unique<RecordingAchievementBanner>(
        s, "halvaneUnlockAchievement", S_UNLOCK_ACHIEVEMENT);
    w.halvaneSubmitHighscore =
        std::make_unique<RecordingHighscoreBanner>(s, "halvaneSubmitHighscore", S_POST_HIGHSCORE);
    return w;
}

// The two keys differ, so a test can tell which of them was used.
inline const std::string ACCESS_KEY(40, 'a');
inline const std::string SECRET_KEY(40, 'b');

// The members are declared in the order they depend on each other: the loop comes first because
// the stage, the HTTP client and the runtime are built on it, and the provider comes last.
class ProviderTest : public testing::Test {
protected:
    platform::EventLoop loop{platform::EventLoop::ClockMode::Virtual};
    platform::Stage stage{loop, {320, 568, 2, {VELMORA_BINARY_DIR}}};
    platform::NativeUi ui{stage};
    platform::FakeHttpClient http{&loop};
    platform::MemoryFiles files;
    platform::MemoryCredentialStore credentials;
    platform::Runtime rt{loop};
    velmora_test::LogCapture log;
    Shown shown;
    std::unique_ptr<provider::halvaneGameProvider> provider;

    // The runtime holds plain pointers to the members above. They must be set before make(), so a
    // derived fixture with its own SetUp() has to call this one.
    void SetUp() override {
        rt.stage = &stage;
        rt.ui = &ui;
        rt.http = &http;
        rt.files = &files;
        rt.credentials = &credentials;
    }
    // Ends the provider while the stores, the stage and `shown` are all still there for whatever
    // its destructor does.
    void TearDown() override { provider.reset(); }

    // Loaded and initialised; the Facebook application id only when given.
    provider::halvaneGameProvider& make(std::optional<std::string> facebookAppId = std::nullopt,
                                        platform::FacebookBridge* facebook = nullptr) {
        // On a second make() in one test the new provider is built first, and the old one is
        // destroyed by the assignment. `shown`, the files and the recorded requests carry over.
        provider = std::make_unique<provider::halvaneGameProvider>(
            rt, provider::ProviderOptions{.serviceHost = "cloud.test",
                                          .facebook = facebook,
                                          .windows = recordingWindows(shown)});
        EXPECT_FALSE(provider->init("halvane", {.accessKey = ACCESS_KEY,
                                                .secretKey = SECRET_KEY,
                                                .facebookApplicationId = facebookAppId}));
        return *provider;
    }

    // The cache file as the provider would write it, and back.
    void writeCache(const dashboard::CacheRecord& record) {
        // A failed ASSERT in these helpers returns from the helper only; the test itself
        // continues.
        ASSERT_TRUE(
            files.write(platform::FileDir::Documents, "cData", provider::encodeCacheFile(record)));
    }
    // Stores the text as it is, without encoding, so a test can also put content there that does
    // not decode.
    void writeCacheText(const std::string& text) {
        ASSERT_TRUE(files.write(platform::FileDir::Documents, "cData", text));
    }
    // The provider's coalesced write that is still due is made first.
    void flushCache() {
        if (provider) (void)provider->caches.flush();
    }
    // A missing file is reported as a failure, and an empty record is returned so that the caller
    // can go on. A file that does not decode gives the empty record as well, but without a failure
    // of its own.
    dashboard::CacheRecord cacheFile() {
        flushCache();
        const auto text = files.read(platform::FileDir::Documents, "cData");
        EXPECT_TRUE(text) << "no cache file";
        auto file = text ? provider::decodeCacheFile(*text) : std::nullopt;
        return file ? file->record : dashboard::CacheRecord{};
    }
    // A missing file reads as an empty string here and is not a failure.
    std::string cacheText() {
        flushCache();
        return files.read(platform::FileDir::Documents, "cData").value_or("");
    }
    // The file holds exactly the provider's record (its saves write only what changed).
    void fileIsTheRecord() {
        // Compares the encoded texts and not the records, so a difference in the stored form
        // counts too.
        ASSERT_TRUE(provider);
        EXPECT_EQ(cacheText(), provider::encodeCacheFile(provider->caches._cache));
    }

    // The paths of every request so far ("my_profile.json"), in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& c : http.calls()) {
            std::string url = c.request.url;
            const std::string prefix = "https://cloud.test/";
            if (url.rfind(prefix, 0) == 0) url = url.substr(prefix.size());
            out.push_back(url.substr(0, url.find('?')));
        }
        return out;
    }
};

} // namespace provider_test
