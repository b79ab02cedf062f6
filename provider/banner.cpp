#include "provider/banner.h"

#include "dashboard/digit_grouping.h"
#include "dashboard/window_panel.h"

#include "platform/base/event_loop.h"
#include "platform/display/animation.h"
#include "platform/display/stage.h"

#include <algorithm>

namespace provider {

// Text that cannot be grouped as a number is shown unchanged.
std::string Banner::numberShown(const std::string& text) {
    return dashboard::groupNumberText(text).value_or(text);
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). Up to three need no shift;
// four give 17 and seven give 32.
double Banner::logoShift(const std::string& text) {
    std::size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    return characters > 3 ? 5.0 * double(characters) - 3 : 0;
}

Banner::~Banner() {
    if (_delegate && (_delegate->slots().*_slot)) (_delegate->slots().*_slot)->removeSelf();
}

void Banner::present(dashboard::Delegate& d, const std::string& title, const std::string& number,
                     double shift) {
    // 1.
    _delegate = &d;
    d.hideOverlay();
    // 2.
    d.setSection(_section);
    // 3.
    const auto slot = d.takeSlot(_slot);
    if (!slot) return;
    platform::Stage* stage = d.runtime().stage;
    const double w = stage->contentWidth(), h = stage->contentHeight();
    slot->name = _name;
    // The panel's top lies at h / 2 - HEIGHT / 2 within the group, so it starts between -1.5 and
    // -0.5 HEIGHT on the screen.
    slot->setPosition(0, -h / 2 - HEIGHT);
    platform::Group& g = *slot;
    // 4. Out of sight above the screen until it moves down.
    const dashboard::Theme& t = d.conf();
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    const double inset = t.WINDOW_PADDING + (portrait ? 0 : 40);
    const double top = h / 2 - HEIGHT / 2, right = w - inset;
    auto panel = g.newRoundedRect(inset, top, w - 2 * inset, HEIGHT, t.CORNER_RADIUS);
    panel->setFillColor({0, 0, 0, 200});
    panel->setStrokeColor({255, 255, 255, 255});
    panel->setStrokeWidth(2);
    panel->name = "panel";
    // 5. The number stands whole inside the panel: a longer one moves the logo (and the
    // number with it) further left still.
    const double lineY = top + HEIGHT / 2 + 5;
    // Made before the logo because its measured width helps to decide where the logo goes.
    auto value = g.newText(number, 0, 0, t.BOLDC_FONT, 16);
    const double numberRight = right - NUMBER_MARGIN;
    const double logoLeft =
        std::min(right - 80 - shift, numberRight - NUMBER_OFFSET - value->width());
    auto logo = t.newPicture(g, t.interfaceImage(1).icon, t.globalScale / 5);
    if (logo) {
        logo->setReferencePoint(platform::ReferencePoint::CenterLeft);
        logo->setPosition(logoLeft, lineY);
        logo->name = "logo";
    }
    // 6. and 7. The title gives way to the logo.
    auto heading = g.newText(title, 0, 0, t.BOLD_FONT, 16);
    heading->setTextColor({255, 255, 255, 255});
    heading->setReferencePoint(platform::ReferencePoint::CenterLeft);
    heading->setPosition(inset + 15, lineY + t.TEXT_BASELINE_CORRECTION);
    heading->name = "title";
    // The title may reach as far as the logo's left edge, or to where the logo would start if
    // there is no picture.
    dashboard::fitText(*heading, inset + 15, logo ? logo->contentBounds().xMin : logoLeft);
    g.insert(value);
    value->setTextColor(t.TITLE_OCOLOR);
    value->setReferencePoint(platform::ReferencePoint::CenterLeft);
    value->setPosition(logoLeft + NUMBER_OFFSET, lineY + t.TEXT_BASELINE_CORRECTION);
    value->name = "number";
    // 8.
    _moveDown();
}

void Banner::_moveDown() {
    if (!_delegate || !_delegate->runtime().stage) return;
    const auto& group = _delegate->slots().*_slot;
    platform::Stage& stage = *_delegate->runtime().stage;
    if (group)
        stage.transitions().to(group,
                               {.time = platform::DEFAULT_TRANSITION_TIME, .y = group->y() + DROP});
    // Never cancelled: it hides whatever banner of this kind is up when it fires.
    stage.loop().addTimer(DISPLAY_TIME, [this, alive = _liveness.watch()] {
        // The timer can outlast the banner; alive then tests false and the destroyed object is not
        // touched.
        if (alive) hideBanner();
    });
}

void Banner::hideBanner() {
    if (!_delegate) return;
    dashboard::Delegate& d = *_delegate;
    // A window shown since then keeps its own section; the window the banner passed over
    // takes its section back, so it is still the one up (0 when there is none).
    if (d.currentSection() == _section) d.setSection(d.windowSection());
    std::shared_ptr<platform::Group> group = d.slots().*_slot;
    if (!group || !group->isOnStage() || !d.runtime().stage) return;
    if (_fading.lock() == group) return;
    _fading = group;
    std::weak_ptr<platform::Group> leaving = group;
    d.runtime().stage->transitions().to(group,
                                        {.time = FADE_TIME, .alpha = 0, .onComplete = [leaving] {
                                             if (auto g = leaving.lock()) g->removeSelf();
                                         }});
}

} // namespace provider
