// The provider with its real windows on the doubles of provider_fixture.h, for the tests of
// the dialogs, banners, overlay and dashboard. The list screens are stand-ins that build a
// group in their slot as a real screen does. Touches go through the native UI first, as in
// the shell; display objects are found by the names the windows give them.
//
//   TEST_F(WindowsTest, X) { auto& p = makeReal(); p.show("dashboard"); tap(62, 98); }
#pragma once

#include "provider_fixture.h"

#include "provider/built_in_windows.h"

#include <functional>

namespace provider_test {

// A list screen that builds one panel in its slot and shows the overlay.
template <class Base> class StubScreen : public Base {
public:
    using Slot = dashboard::Slot;
    StubScreen(int section, Slot slot, std::string name)
        : _section(section), _slot(slot), _name(std::move(name)) {}
    void hide() override {
        if (!_d) return;
        _d->setSection(0);
        if (_d->slots().*_slot) (_d->slots().*_slot)->removeSelf();
        _d->hideOverlay();
    }

protected:
    void up(dashboard::Delegate& d) {
        _d = &d;
        d.setSection(_section);
        auto g = d.takeSlot(_slot);
        g->name = _name;
        const double w = d.runtime().stage->contentWidth(), h = d.runtime().stage->contentHeight();
        g->newRect(20, 20, w - 40, h - 40)->setFillColor({69, 69, 69, 255});
        d.showOverlay();
    }

private:
    int _section;
    Slot _slot;
    std::string _name;
    dashboard::Delegate* _d = nullptr;
};

struct StubList final : StubScreen<dashboard::ListWindow> {
    using StubScreen::StubScreen;
    void show(const Json&, dashboard::Delegate& d) override { up(d); }
};
struct StubFriends final : StubScreen<dashboard::FriendsWindow> {
    using StubScreen::StubScreen;
    void show(const Json&, dashboard::Delegate& d) override { up(d); }
    void friendChanged(const std::string&) override {}
};
struct StubNews final : StubScreen<dashboard::DelegateWindow> {
    using StubScreen::StubScreen;
    void show(dashboard::Delegate& d) override { up(d); }
};

inline dashboard::Windows realWindows() {
    using namespace dashboard;
    Windows w = provider::builtInWindows();
    w.halvaneCloudAchievements = std::make_unique<StubList>(
        S_ACHIEVEMENTS, &DisplaySlots::_achievementsDisplayGroup, "achievementsScreen");
    w.halvaneCloudLeaderboards = std::make_unique<StubList>(
        S_LEADERBOARDS, &DisplaySlots::_leaderboardsDisplayGroup, "leaderboardsScreen");
    w.halvaneCloudFriends = std::make_unique<StubFriends>(
        S_FRIENDS, &DisplaySlots::_friendsDisplayGroup, "friendsScreen");
    w.halvaneNews =
        std::make_unique<StubNews>(S_NEWS, &DisplaySlots::_newsDisplayGroup, "newsScreen");
    return w;
}

class WindowsTest : public ProviderTest {
protected:
    // Loaded and initialised with the real windows; Facebook only with an application id.
    provider::halvaneGameProvider&
    makeReal(std::optional<std::string> facebookAppId = std::nullopt) {
        provider = std::make_unique<provider::halvaneGameProvider>(
            rt, provider::ProviderOptions{.serviceHost = "cloud.test", .windows = realWindows()});
        EXPECT_FALSE(provider->init("halvane", {.accessKey = ACCESS_KEY,
                                                .secretKey = SECRET_KEY,
                                                .facebookApplicationId = facebookAppId}));
        return *provider;
    }

    // As the shell delivers them: an open alert or a text field first. Phases by the names
    // scripts use ("began", "moved", "ended", "cancelled").
    void touch(const std::string& name, double x, double y) {
        const auto phase = platform::touchPhaseNamed(name);
        ASSERT_TRUE(phase) << name;
        if (!ui.handleTouch(*phase, x, y)) stage.dispatchTouch(*phase, x, y);
    }
    void tap(double x, double y) {
        touch("began", x, y);
        touch("ended", x, y);
    }
    void tapOn(const std::string& name) {
        const auto* o = find(name);
        ASSERT_TRUE(o) << "no " << name;
        const auto [x, y] = centre(*o);
        tap(x, y);
    }

    // The first object of that name (or, for texts, that text) on the stage, in drawing order.
    platform::DisplayObject* find(const std::string& name) const {
        return findIn(stage.root(), [&](const platform::DisplayObject& o) {
            return o.name == name && o.isOnStage();
        });
    }
    platform::Text* findText(const std::string& text) const {
        return dynamic_cast<platform::Text*>(
            findIn(stage.root(), [&](const platform::DisplayObject& o) {
                auto* t = dynamic_cast<const platform::Text*>(&o);
                return t && t->text() == text;
            }));
    }
    static platform::DisplayObject*
    findIn(const platform::Group& g,
           const std::function<bool(const platform::DisplayObject&)>& is) {
        for (const auto& c : g.children()) {
            if (is(*c)) return c.get();
            if (auto* sub = dynamic_cast<const platform::Group*>(c.get()))
                if (auto* found = findIn(*sub, is)) return found;
        }
        return nullptr;
    }
    static std::pair<double, double> centre(const platform::DisplayObject& o) {
        const platform::Bounds b = o.contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    // Every text on the stage, in drawing order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        findIn(stage.root(), [&](const platform::DisplayObject& o) {
            if (auto* t = dynamic_cast<const platform::Text*>(&o)) out.push_back(t->text());
            return false;
        });
        return out;
    }
    // The root's children in drawing order, by name ("" for unnamed).
    std::vector<std::string> rootOrder() const {
        std::vector<std::string> out;
        for (const auto& c : stage.root().children())
            out.push_back(c->name);
        return out;
    }
    std::size_t positionOnRoot(const platform::DisplayObject* o) const {
        const auto& kids = stage.root().children();
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (kids[i].get() == o) return i;
        return kids.size();
    }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& a : ui.alerts())
            out.push_back(a.message);
        return out;
    }
};

} // namespace provider_test
