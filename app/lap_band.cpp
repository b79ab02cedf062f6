/*
 * Builds the lap strip as a group of its own and rewrites its three texts from a LiveTiming. The
 * constructor creates the back and the texts once; show then changes only their text, position and
 * color. The destructor takes the group off the screen.
 */
#include "app/lap_band.h"

#include "timing/lap_text.h"

#include <cmath>

namespace app {

namespace detail {

const platform::Color BAND_WHITE{255, 255, 255, 255};
const platform::Color BEHIND_RED{255, 90, 80, 255};
const platform::Color AHEAD_GREEN{90, 230, 110, 255};

} // namespace detail

LapBand::LapBand(platform::Group& screen) : _group(screen.newGroup()) {
    _group->name = "lapBand";
    auto back = _group->newRoundedRect(LEFT, TOP, WIDTH, HEIGHT, 6);
    back->setFillColor({0, 0, 0, 110});
    back->name = "lapBandBack";
    // Display objects are shared and can outlive the band, so alive is tested before this is used.
    // Returning true in every phase marks the touch as handled; only its end calls onTap.
    back->setTouchListener([alive = _liveness.watch(), this](const platform::TouchEvent& e) {
        if (alive && e.phase == platform::TouchPhase::Ended && onTap) onTap();
        return true;
    });
    auto text = [&](const char* name, platform::ReferencePoint ref, double x, double y) {
        auto t = _group->newText(" ", 0, 0, platform::systemFontBold, 13);
        t->setTextColor(detail::BAND_WHITE);
        t->setReferencePoint(ref);
        t->setPosition(x, y);
        t->name = name;
        return t;
    };
    _lap = text("lapBandLap", platform::ReferencePoint::CenterLeft, LEFT + 10, TOP + 12);
    _last = text("lapBandLast", platform::ReferencePoint::CenterLeft, LEFT + 10, TOP + 30);
    _delta =
        text("lapBandDelta", platform::ReferencePoint::CenterRight, LEFT + WIDTH - 10, TOP + 21);
}

LapBand::~LapBand() {
    _group->removeSelf();
}

void LapBand::show(const timing::LiveTiming& live) {
    // Anchor and position are set again after each change of text, so the left texts keep their
    // left edge and the delta its right edge whatever their length.
    auto place = [](platform::Text& t, const std::string& s, platform::ReferencePoint ref, double x,
                    double y) {
        t.setText(s.empty() ? " " : s);
        t.setReferencePoint(ref);
        t.setPosition(x, y);
    };
    using platform::ReferencePoint;
    place(*_lap,
          live.inLap ? "LAP " + std::to_string(live.lap) + "  " + timing::lapTimeText(live.lapS)
                     : "LAP -  waiting for the line",
          ReferencePoint::CenterLeft, LEFT + 10, TOP + 12);
    place(*_last, "LAST " + timing::lapTimeText(live.lastLapS), ReferencePoint::CenterLeft,
          LEFT + 10, TOP + 30);
    const std::string delta = timing::deltaText(live.deltaS);
    place(*_delta, delta.empty() ? "" : delta, ReferencePoint::CenterRight, LEFT + WIDTH - 10,
          TOP + 21);
    // A level delta carries a plus sign but is not behind, so it stays white. Otherwise the first
    // character decides: "+0.35" is red, "-0.20" green. The empty test comes first because
    // delta[0] needs a character.
    const bool zero = delta == "+0.00";
    _delta->setTextColor(delta.empty() || zero ? detail::BAND_WHITE
                         : delta[0] == '+'     ? detail::BEHIND_RED
                                               : detail::AHEAD_GREEN);
}

} // namespace app
