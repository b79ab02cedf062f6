/*
 * Draws the menu window and leads from it to the feature screens. Showing it takes a display group
 * from the delegate's slot and fills it back to front, so the order of the build steps decides
 * what covers what. Icons and labels carry their feature's tag, and a label's handler passes that
 * tag to the code that shows the chosen screen and slides it in over the menu. The stored delegate
 * links these steps: until the first show there is none, and closing or opening does nothing.
 */
#include "dashboard/cloud_dashboard.h"

#include "dashboard/slides.h"
#include "dashboard/window_panel.h"

#include "platform/display/stage.h"

#include <cmath>

namespace dashboard {

// The group hangs in the delegate's slot, not in this object, so it is taken off the stage here. A
// delegate that was set must still exist at this point.
halvaneCloudDashboard::~halvaneCloudDashboard() {
    if (delegate && delegate->slots()._dashboardDisplayGroup)
        delegate->slots()._dashboardDisplayGroup->removeSelf();
}

void halvaneCloudDashboard::show(Delegate& d) {
    delegate = &d;
    d.setSection(S_DASHBOARD);
    // 1.
    const auto group = d.takeSlot(&DisplaySlots::_dashboardDisplayGroup);
    if (!group) return;
    group->name = "halvaneCloudDashboard";
    d.showOverlay();
    build(d, *group);
}

void halvaneCloudDashboard::build(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    // Made before the rows and the close button, which both register their pictures and texts with
    // it.
    _controls = TagControls::make(
        d, d.slots()._dashboardDisplayGroup,
        {.rest = t.TITLE_COLOR, .pressed = t.TITLE_OCOLOR, .end = t.TITLE_OCOLOR});
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    window(d, g);
    featureRows(d, g, portrait);
    logo(d, g, portrait);
    outline(d, g);
    closeButton(d, g);
    for (const int tag : {ACHIEVEMENTS_TAG, LEADERBOARDS_TAG, FRIENDS_TAG, NEWS_TAG})
        _controls->onLabel(tag, [this, tag, alive = _liveness.watch()] {
            // The order of the tests matters: isShown() reads this object, so alive has to be
            // checked first.
            if (alive && isShown()) open(tag);
        });
}

// 2. The window, with its bands at the top and the bottom.
void halvaneCloudDashboard::window(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    const double pad = t.WINDOW_PADDING;
    auto panel = windowPanel(t, g, w, h);
    panel->setFillColor(WINDOW_FILL);
    panel->name = "window";
    const double band = t.SEPARATOR_HEIGHT * 4;
    // The lower band starts its own height above the bottom padding: with h 320, pad 10 and band 8
    // the tops are 10 and 302.
    for (const double top : {pad, h - pad - band}) {
        auto bar = g.newRect(pad, top, w - 2 * pad, band);
        bar->setFillColor(t.SUB_COLOR);
    }
}

// 3. The feature rows.
void halvaneCloudDashboard::featureRows(Delegate& d, platform::Group& g, bool portrait) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    const double pad = t.WINDOW_PADDING, under = t.CORNER_UNDERLAP;
    const auto& features = t.enabledFeatures;
    // The height is shared evenly and rounded down, and an empty feature list avoids the division
    // by zero. For h 320, pad 10, separator 1 and four features, 298 / 4 = 74.5 gives rows of 74.
    const double rowHeight =
        features.empty()
            ? 0
            : std::floor((h - 2 * pad - 2 * t.SEPARATOR_HEIGHT) / double(features.size()));
    // Landscape starts the icons at the middle, which leaves the left half to the logo.
    const double iconX = portrait ? under + t.PADDING_LEFT + 15 : w / 2;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const Feature& f = features[i];
        const double top = under + 15 + double(i) * rowHeight;
        const double middle = top + rowHeight / 2;
        auto row = g.newRect(under, top, w - 2 * under, rowHeight);
        row->setFillColor(i % 2 == 0 ? t.BASE_COLOR : t.SUB_COLOR);
        // Holds when the icon has no picture; otherwise the label starts 15 past the icon's real
        // right edge.
        double labelLeft = iconX + 15;
        if (auto icon = t.newPicture(g, f.icon, t.globalScale)) {
            icon->setPosition(iconX, middle);
            icon->tag = f.tag;
            icon->name = f.internal + "Icon";
            _controls->add(icon, TagControls::Kind::image, true);
            labelLeft = icon->contentBounds().xMax + 15;
        }
        auto label = g.newText(f.description, 0, 0, t.MAIN_FONT, 18);
        label->setTextColor(t.TITLE_COLOR);
        label->setReferencePoint(platform::ReferencePoint::CenterLeft);
        label->setPosition(labelLeft, middle + t.TEXT_BASELINE_CORRECTION);
        fitText(*label, labelLeft, windowInnerRight(t, w));
        label->tag = f.tag;
        label->name = f.internal + "Label";
        _controls->add(label, TagControls::Kind::label, true);
    }
}

// 4. The logo: beside the rows in landscape, a faint mark behind the icons in portrait.
void halvaneCloudDashboard::logo(Delegate& d, platform::Group& g, bool portrait) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    auto picture = t.newPicture(g, t.interfaceImage(1).icon, t.globalScale);
    if (!picture) return;
    picture->name = "logo";
    if (portrait) {
        picture->setPosition(w / 2, h / 2);
        picture->setAlpha(0.25);
    } else {
        picture->setReferencePoint(platform::ReferencePoint::CenterLeft);
        picture->setPosition(t.CORNER_UNDERLAP + t.PADDING_LEFT, h / 2);
    }
}

// 5. The outline over everything so far, then the feature icons and labels above it.
void halvaneCloudDashboard::outline(Delegate& d, platform::Group& g) {
    const platform::Stage& stage = *d.runtime().stage;
    auto border = windowPanel(d.conf(), g, stage.contentWidth(), stage.contentHeight());
    // A clear fill keeps the rows beneath visible; only the panel's border is wanted here.
    border->setFillColor({0, 0, 0, 0});
    border->name = "outline";
    // A copy, because toFront() reorders the group's children during the loop. Raising them in
    // their old order keeps that order among themselves, and the row rectangles, which get no tag,
    // stay below the outline.
    const auto children = g.children();
    for (const auto& c : children)
        if (c->tag >= 1000 && c->tag <= 1010) c->toFront();
}

// 6. The close button.
void halvaneCloudDashboard::closeButton(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    const double w = d.runtime().stage->contentWidth(), under = t.CORNER_UNDERLAP;
    const Feature& close = t.interfaceImage(2);
    auto button = t.newPicture(g, close.icon, t.globalScale);
    if (!button) return;
    // Measured from the top right corner: w 480 and under 5 put it at 468, 12.
    button->setPosition(w - under - 7, under + 7);
    button->tag = close.tag;
    button->name = "closeButton";
    _controls->add(button, TagControls::Kind::image, true);
    _controls->onImage(close.tag, [this, alive = _liveness.watch()] {
        if (alive && isShown()) hide();
    });
}

void halvaneCloudDashboard::hide() {
    if (!delegate) return;
    Delegate& d = *delegate;
    d.setSection(0);
    d.giveBackSlot(&DisplaySlots::_dashboardDisplayGroup);
    d.hideOverlay();
}

// Both conditions are needed: a group still on stage no longer counts once the section has moved
// on. The tap handlers rely on this to ignore late taps.
bool halvaneCloudDashboard::isShown() const {
    if (!delegate || delegate->windowSection() != S_DASHBOARD) return false;
    const auto& group = delegate->slots()._dashboardDisplayGroup;
    return group && group->isOnStage();
}

void halvaneCloudDashboard::open(int tag) {
    if (!delegate) return;
    Delegate& d = *delegate;
    // Copied before the next screen is shown, so the slide still has the menu's group whatever
    // that call does to the slots.
    const auto leaving = d.slots()._dashboardDisplayGroup;
    Slot slot = nullptr;
    if (tag == ACHIEVEMENTS_TAG) {
        d.showAchievements(platform::Json::array());
        slot = &DisplaySlots::_achievementsDisplayGroup;
    } else if (tag == LEADERBOARDS_TAG) {
        d.showLeaderboards(platform::Json::array());
        slot = &DisplaySlots::_leaderboardsDisplayGroup;
    } else if (tag == FRIENDS_TAG) {
        d.showFriends(platform::Json::array());
        slot = &DisplaySlots::_friendsDisplayGroup;
    } else if (tag == NEWS_TAG) {
        d.showNews();
        slot = &DisplaySlots::_newsDisplayGroup;
    }
    // A screen that this build lacks leaves the menu where it is.
    if (!slot) return;
    // The show calls report nothing back, so the slot of the new screen tells whether it came up.
    const auto& incoming = d.slots().*slot;
    if (!incoming || !incoming->isOnStage()) return;
    slideForward(d, incoming, leaving);
}

} // namespace dashboard
