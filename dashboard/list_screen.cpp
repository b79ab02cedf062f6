/*
 * Draws the frame that list screens share: window, header, navigation bar, table and close button,
 * in one display group held by a slot of the provider. show stores the delegate and the setup,
 * sets the section, takes the slot and then builds, measuring some parts before placing others so
 * that long names give way. Touches come back through callbacks found by tag and end in hide or
 * goBack. The game's logo arrives later by download and is added only while the group that asked
 * for it is still the one shown.
 */
#include "dashboard/list_screen.h"

#include "dashboard/digit_grouping.h"
#include "dashboard/slides.h"
#include "dashboard/window_panel.h"

#include "platform/base/log.h"
#include "platform/base/net/http.h"
#include "platform/base/plain_text.h"
#include "platform/base/storage/files.h"
#include "platform/display/stage.h"

#include <algorithm>

namespace dashboard {

namespace detail {
namespace {

const platform::Color WHITE{255, 255, 255, 255};
const platform::Color BLACK{0, 0, 0, 255};
const platform::Color CLEAR{0, 0, 0, 0};

// A band across the window whose corners on one side (the top or the bottom) follow the
// window's rounded ones.
void band(const Theme& t, platform::Group& g, double top, double width, double height,
          bool roundTop, platform::Color color, const char* name) {
    const double pad = t.WINDOW_PADDING, r = t.CORNER_RADIUS;
    auto rounded = g.newRoundedRect(pad, top, width, height, r);
    rounded->setFillColor(color);
    rounded->name = name;
    // A band no taller than the radius stays a plain rounded rectangle, since the square part
    // below would have no height left.
    if (height <= r) return;
    // Covers the rounded corners on the side that must be straight. With top 10, height 40 and
    // radius 8, a band with a round top is squared from 18 to 50, one with a round bottom from 10
    // to 42.
    auto square = g.newRect(pad, roundTop ? top + r : top, width, height - r);
    square->setFillColor(color);
}

// Places obj so that its left edge is at x and its middle at y.
void placeLeft(platform::DisplayObject& obj, double x, double y) {
    obj.setReferencePoint(platform::ReferencePoint::CenterLeft);
    obj.setPosition(x, y);
}

void placeRight(platform::DisplayObject& obj, double x, double y) {
    obj.setReferencePoint(platform::ReferencePoint::CenterRight);
    obj.setPosition(x, y);
}

std::shared_ptr<platform::Text> label(platform::Group& g, const std::string& text,
                                      const std::string& font, double size, platform::Color color,
                                      const char* name) {
    auto t = g.newText(text, 0, 0, font, size);
    t->setTextColor(color);
    t->name = name;
    return t;
}

double right(const platform::DisplayObject& o) {
    return o.contentBounds().xMax;
}

std::size_t unreadCount(const platform::Json& news) {
    std::size_t n = 0;
    for (const auto& item : recordsOf(news)) {
        if (!item.is_object()) continue;
        const auto it = item.find("is_unread");
        // Only the boolean: a text "true" is not an unread mark.
        if (it != item.end() && it->is_boolean() && it->get<bool>()) ++n;
    }
    return n;
}

} // namespace
} // namespace detail

// A square stage is not portrait, so it gets the landscape list.
ListRect listRect(bool portrait) {
    if (portrait) return {150, 21, 278, 302, "cloud_assets/mask-portrait.png"};
    return {127, 21, 438, 162, "cloud_assets/mask-320x366.png"};
}

platform::TableRow listRow(int position, double height) {
    platform::TableRow row;
    row.height = height;
    // Positions count from 1: rows 1, 3 and 5 are the darker grey, rows 2 and 4 the lighter.
    row.color = position % 2 == 1 ? platform::Color{191, 191, 191, 255}
                                  : platform::Color{221, 221, 221, 255};
    return row;
}

// A record that is no object, a missing key and a value of another type give the same empty text,
// so callers need only test for empty before using a fallback.
std::string textField(const platform::Json& record, const char* key) {
    if (!record.is_object()) return "";
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? platform::plainName(it->get<std::string>()) : "";
}

// A number 1234567 gives "1,234,567", the text "0012" gives "12" and the text "fast" stays as it
// is. A missing or null field gives "0", and so does a boolean, a list or an object.
std::string groupedField(const platform::Json& record, const char* key) {
    if (!record.is_object()) return "0";
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return "0";
    if (it->is_number()) return groupDigits(it->get<double>());
    if (it->is_string()) {
        const auto text = it->get<std::string>();
        return groupNumberText(text).value_or(text);
    }
    return "0";
}

// The records are copied, so a caller's loop does not depend on the list staying unchanged;
// anything but an array gives no records.
std::vector<platform::Json> recordsOf(const platform::Json& list) {
    if (!list.is_array()) return {};
    return {list.begin(), list.end()};
}

ListScreen::~ListScreen() {
    // The provider's slot may share this group, so letting go of the pointer alone need not take
    // the drawing off the stage.
    if (_group) _group->removeSelf();
}

void ListScreen::show(Delegate& d, ListSetup setup) {
    delegate = &d;
    _setup = std::move(setup);
    d.setSection(_setup.section);
    auto group = d.takeSlot(_setup.slot);
    // No group means there is no stage, and build dereferences the stage.
    if (!group) return;
    group->name = _setup.name;
    // Set before build, because the touch controls and the logo request made there both take
    // `_group`.
    _group = std::move(group);
    d.showOverlay();
    build(d, *_group);
}

void ListScreen::build(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    const ListRect rect = listRect(portrait);
    const double pad = t.WINDOW_PADDING, inner = w - 2 * pad;
    // Made anew for each build and before any part is drawn, since the close button, the
    // navigation bar and the header all register their touches with it.
    _controls = TagControls::make(
        d, _group, {.rest = t.TITLE_COLOR, .pressed = t.TITLE_OCOLOR, .end = t.TITLE_COLOR});

    // 1. to 3. The window, the header block and the list panel below the navigation bar.
    auto panel = windowPanel(t, g, w, h);
    panel->setFillColor(WINDOW_FILL);
    panel->name = "window";
    detail::band(t, g, pad, inner, t.STATUSBAR_HEIGHT, true, t.STATUSBAR_COLOR, "header");
    // The panel runs from the top of the list down to the window's bottom edge at h - pad; the
    // navigation bar is then drawn directly above it.
    detail::band(t, g, rect.top, inner, h - pad - rect.top, false, t.NAVBAR_COLOR, "listPanel");

    // 4. The list.
    _list = platform::newTableView(g, {.top = rect.top,
                                       .left = rect.left,
                                       .width = rect.width,
                                       .height = rect.height,
                                       .mask = rect.mask,
                                       .rows = _setup.rows,
                                       .onRowRender = guarded(_setup.onRowRender),
                                       .onRowEvent = guarded(_setup.onRowEvent)});
    _list->name = "list";

    // 8. The close button first, since the user name gives way to it; raised above
    // everything at the end.
    const auto button = closeButton(d, g);
    // 5. and 6.
    navigationBar(d, g, rect.top - t.NAVBAR_HEIGHT);
    // Without a close picture the user name may run to the window's inner right edge instead.
    header(d, g, portrait, button ? button->contentBounds().xMin : windowInnerRight(t, w));

    // 7. The outline.
    auto outline = windowPanel(t, g, w, h);
    // This second panel lies over the finished content, so a filled one would hide the list and
    // the header.
    outline->setFillColor(detail::CLEAR);
    outline->name = "outline";
    if (button) button->toFront();
}

std::shared_ptr<platform::DisplayObject> ListScreen::closeButton(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    const double w = d.runtime().stage->contentWidth();
    const Feature& close = t.interfaceImage(2);
    auto button = t.newPicture(g, close.icon, t.globalScale);
    if (!button) return nullptr;
    button->setPosition(w - t.CORNER_UNDERLAP - 7, t.CORNER_UNDERLAP + 7);
    button->tag = close.tag;
    button->name = "closeButton";
    _controls->add(button, TagControls::Kind::image, true);
    // The callback can outlive the screen, so the liveness token is tested before any member is
    // touched. The isShown test keeps a touch on a screen already sliding out from closing the
    // window that replaced it, as hide itself does not check.
    _controls->onImage(close.tag, [this, alive = alive()] {
        if (alive && isShown()) hide();
    });
    return button;
}

void ListScreen::navigationBar(Delegate& d, platform::Group& g, double top) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double pad = t.WINDOW_PADDING, mid = top + t.NAVBAR_HEIGHT / 2;
    const double textY = mid + t.TEXT_BASELINE_CORRECTION;
    auto bar = g.newRect(pad, top, stage.contentWidth() - 2 * pad, t.NAVBAR_HEIGHT);
    bar->setFillColor(t.NAVBAR_COLOR);
    bar->name = "navigationBar";

    // Tight gaps: in portrait the game's name and the longest title fill the bar.
    const double frameLeft = t.CORNER_UNDERLAP + 6;
    auto frame = g.newRoundedRect(frameLeft, mid - 15, 30, 30, 3);
    frame->setFillColor(detail::BLACK);
    frame->setStrokeColor(t.PROFILE_STROKE_COLOR);
    frame->setStrokeWidth(1);
    frame->name = "gameLogoFrame";
    // The middle of the 30 by 30 frame. The download ends later, and until then the black frame
    // stands alone.
    requestLogo(d, frameLeft + 15, mid);

    // The title is made first so that the game's name knows what room it leaves; it is
    // raised to its place in the drawing order below.
    auto title = detail::label(g, _setup.title, t.COND_FONT, 15, detail::WHITE, "title");
    auto game = detail::label(g, textField(d.cache()._infoCache, "name"), t.BOLD_FONT, 18,
                              t.TITLE_OCOLOR, "gameName");
    const Feature& section = t.interfaceImage(_setup.iconPosition);
    // Made before the name is placed because its scaled width counts in the room left for the
    // name.
    auto icon = t.newPicture(g, section.icon, t.globalScale);
    const double gameLeft = frameLeft + 36;
    // From the end of the name: the gap, the separator, the icon and the title.
    const double iconWidth = icon ? icon->width() * icon->xScale() : 0;
    // Must match the placing below: 5 to the separator, then 4, the icon and 1 back, or 6 without
    // an icon. An icon 30 wide gives 5 + 4 + 30 - 1 = 38; no icon gives 11.
    const double afterName = 5 + (icon ? 4 + iconWidth - 1 : 6);
    const double room = windowInnerRight(t, stage.contentWidth()) - TEXT_GAP - gameLeft;
    // The title keeps its whole width while the name keeps at least a quarter of the room:
    // a board's name tells the boards apart at its end ("Top speed (km/h)", "(mph)").
    const double nameRoom = std::max(room - afterName - title->width(), (room - afterName) / 4);
    // With a room of 240 and 40 after the name, a title 100 wide leaves the name max(100, 50) =
    // 100. A title 180 wide would leave 20, so the name keeps 50 and the title is fitted into the
    // rest. The floor of 1 keeps the limit positive when there is no room at all.
    if (!game->text().empty()) game->setMaxWidth(std::max(nameRoom, 1.0));
    detail::placeLeft(*game, gameLeft, textY);
    // With no game name the separator follows the logo frame, which is 30 wide, so no empty gap is
    // left where the name would be.
    const double sepX = (game->text().empty() ? frameLeft + 30 : detail::right(*game)) + 5;
    auto sep = g.newRect(sepX, mid - 12, 1, 24);
    sep->setFillColor(t.NAVSEP_COLOR);
    sep->name = "navigationSeparator";

    // The section pictures have a clear margin of their own.
    double titleLeft = sepX + 6;
    if (icon) {
        g.insert(icon);
        detail::placeLeft(*icon, sepX + 4, mid);
        icon->tag = _setup.iconTag;
        icon->name = "sectionIcon";
        titleLeft = detail::right(*icon) - 1;
        // On the other screens the icon keeps its tag but is not registered, so a touch on it does
        // not go back.
        if (_setup.navigationGoesBack) {
            _controls->add(icon, TagControls::Kind::image, true);
            _controls->onImage(icon->tag, [this, alive = alive()] {
                if (alive) goBack();
            });
        }
    }
    g.insert(title);
    detail::placeLeft(*title, titleLeft, textY);
    // Needed after the name has taken its share: when the name was held at a quarter of the room,
    // the title may still be wider than what is left.
    fitText(*title, titleLeft, windowInnerRight(t, stage.contentWidth()));
    if (_setup.navigationGoesBack) {
        title->tag = TITLE_TAG;
        _controls->add(title, TagControls::Kind::label, true);
        _controls->onLabel(TITLE_TAG, [this, alive = alive()] {
            if (alive) goBack();
        });
    }
}

void ListScreen::header(Delegate& d, platform::Group& g, bool portrait, double closeLeft) {
    const Theme& t = d.conf();
    const double logoY = t.LOGO_PADDING.y + (portrait ? 13 : 0);
    // The 21 is the gap of 10 before the separator, its width of 1 and a gap of 10 after it.
    const double textLeft = logoButton(d, g, logoY) + 21;
    auto name = userName(d, g, textLeft, logoY + (portrait ? -20 : -10));
    // Lines stand 22 apart. Portrait has three, at -20, 2 and 24 from the logo's middle, the last
    // being the points; landscape has two, at -10 and 12, with the points at the right.
    counters(d, g, textLeft, logoY + (portrait ? 2 : 12));
    // The name gives way to the close button, and in landscape to the points beside it.
    const double pointsLeft = points(d, g, portrait, textLeft, logoY);
    // The fitting has to wait until here, because the left end of the points is known only once
    // their text has been measured and placed.
    fitText(*name, textLeft, portrait ? closeLeft : std::min(closeLeft, pointsLeft));
}

double ListScreen::logoButton(Delegate& d, platform::Group& g, double y) {
    const Theme& t = d.conf();
    const Feature& logoImage = t.interfaceImage(1);
    // Without a logo picture the separator and the texts move left to where the logo would have
    // started.
    double afterLogo = t.LOGO_PADDING.x;
    if (auto logo = t.newPicture(g, logoImage.icon, t.globalScale / 3.2)) {
        detail::placeLeft(*logo, t.LOGO_PADDING.x, y);
        logo->tag = logoImage.tag;
        logo->name = "logoButton";
        afterLogo = detail::right(*logo);
        _controls->add(logo, TagControls::Kind::image, true);
        // No isShown test here, since goBack makes it itself.
        _controls->onImage(logoImage.tag, [this, alive = alive()] {
            if (alive) goBack();
        });
    }
    auto sep = g.newRect(afterLogo + 10, y - 20, 1, 40);
    sep->setFillColor(t.TOPSEP_COLOR);
    sep->name = "logoSeparator";
    return afterLogo;
}

std::shared_ptr<platform::Text> ListScreen::userName(Delegate& d, platform::Group& g, double left,
                                                     double y) {
    const Theme& t = d.conf();
    const std::string username = textField(d.cache()._userCache, "username");
    // The fallback also covers a profile that has not arrived and a name that is not a text, as
    // textField gives an empty text for both.
    auto name = detail::label(g, username.empty() ? "Halvane User" : username, t.BOLD_FONT, 16,
                              t.TITLE_COLOR, "username");
    detail::placeLeft(*name, left, y + t.TEXT_BASELINE_CORRECTION);
    return name;
}

void ListScreen::counters(Delegate& d, platform::Group& g, double left, double y) {
    const Theme& t = d.conf();
    // A count given in the setup wins over the cache; a friends cache that is absent or no list
    // counts 0.
    const std::size_t friends =
        _setup.firstCounter ? std::size_t(*_setup.firstCounter) : d.cache()._friendsCache.size();
    double x = left;
    // The row grows from left to right: each icon and each number is placed first and then
    // measured, and its right edge starts the next piece, with 4 after an icon and 10 after a
    // number.
    for (std::size_t i = 0; i < t.profileEnabledFeatures.size(); ++i) {
        const Feature& f = t.profileEnabledFeatures[i];
        if (auto icon = t.newPicture(g, f.icon, t.globalScale / 2)) {
            detail::placeLeft(*icon, x, y);
            icon->tag = f.tag;
            icon->name = f.internal + "CounterIcon";
            _controls->add(icon, TagControls::Kind::inert, true);
            x = detail::right(*icon) + 4;
        }
        // By position: the friends, then the unread news, then nothing.
        const std::string text = i == 0 ? std::to_string(friends)
                                 : i == 1
                                     ? std::to_string(detail::unreadCount(d.cache()._newsCache))
                                     : std::string();
        auto counter = detail::label(g, text, t.MAIN_FONT, 13, t.TITLE_OCOLOR, "");
        counter->name = f.internal + "Counter";
        detail::placeLeft(*counter, x, y + t.TEXT_BASELINE_CORRECTION);
        counter->tag = f.tag;
        _controls->add(counter, TagControls::Kind::inert, true);
        x = detail::right(*counter) + 10;
    }
}

// Returns the x that the user name must stay left of: the separator's left edge in landscape, and
// the full stage width in portrait, where the points lie on their own line and header uses the
// close button alone.
double ListScreen::points(Delegate& d, platform::Group& g, bool portrait, double left,
                          double logoY) {
    const Theme& t = d.conf();
    const double w = d.runtime().stage->contentWidth();
    const double tbc = t.TEXT_BASELINE_CORRECTION;
    const Feature& logoImage = t.interfaceImage(1);
    // The points behind their mark: at the right of the block in landscape, behind a short
    // separator; under the name in portrait, where that separator is hidden.
    auto points = detail::label(g, groupedField(d.cache()._userCache, "points"), t.BOLDC_FONT, 20,
                                t.TITLE_OCOLOR, "points");
    auto mark = t.newPicture(g, logoImage.icon, t.globalScale / 8);
    auto pointsSep = g.newRect(0, 0, 1, 30);
    pointsSep->setFillColor(t.TOPSEP_COLOR);
    pointsSep->name = "pointsSeparator";
    if (portrait) {
        const double y = logoY + 24;
        double x = left;
        if (mark) {
            detail::placeLeft(*mark, x, y);
            x = detail::right(*mark) + 5;
        }
        detail::placeLeft(*points, x, y + tbc);
        detail::placeLeft(*pointsSep, left, y);
        pointsSep->setIsVisible(false);
    } else {
        // Built from right to left because the number's width varies. If its left edge falls at
        // 400, a mark 20 wide spans 375 to 395 and the separator ends at 365; without a mark the
        // separator ends at 385.
        detail::placeRight(*points, w - t.CORNER_UNDERLAP - 12, logoY + tbc);
        double x = points->contentBounds().xMin - 5;
        if (mark) {
            detail::placeRight(*mark, x, logoY);
            x = mark->contentBounds().xMin;
        }
        detail::placeRight(*pointsSep, x - 10, logoY);
    }
    if (mark) {
        // The mark shares the logo button's tag but is not added to `_controls`, so it does not
        // act as a button through them.
        mark->tag = logoImage.tag;
        mark->name = "pointsMark";
    }
    return portrait ? w : pointsSep->contentBounds().xMin;
}

void ListScreen::requestLogo(Delegate& d, double x, double y) {
    const platform::Json& info = d.cache()._infoCache;
    const std::string url = textField(info, "logo_url");
    platform::Runtime& rt = d.runtime();
    // The logo is optional: without an address, an HTTP client or files the frame simply stays
    // empty.
    if (url.empty() || !rt.http || !rt.files) return;
    const auto path = rt.files->pathFor(platform::FileDir::Temporary, GAME_LOGO_FILE);
    if (!path) return;
    // A weak pointer, so that a slow download neither keeps a closed screen's group in memory nor
    // draws into the group of a later build.
    std::weak_ptr<platform::Group> built = _group;
    // Section and slot are copied because a later show replaces `_setup` before the answer may
    // come.
    const int section = _setup.section;
    const auto slot = _setup.slot;
    rt.http->download(url, "GET", *path,
                      [alive = alive(), &d, built, section, slot, path = *path, x,
                       y](const common::Status& done) {
                          if (!done) {
                              platform::log("Game logo not loaded: " + done.error());
                              return;
                          }
                          auto g = built.lock();
                          // Only the build that asked, while it is the screen shown.
                          if (!alive || !g || d.slots().*slot != g || !g->isOnStage() ||
                              d.windowSection() != section)
                              return;
                          const Theme& t = d.conf();
                          auto logo = g->newImageRect(path, 30, 30);
                          logo->setPosition(x, y);
                          logo->name = "gameLogo";
                          // The picture is as large as the frame and covers its stroke, so the
                          // stroke is drawn again above it with a clear fill.
                          auto border = g->newRoundedRect(x - 15, y - 15, 30, 30, 3);
                          border->setFillColor(detail::CLEAR);
                          border->setStrokeColor(t.PROFILE_STROKE_COLOR);
                          border->setStrokeWidth(1);
                          border->name = "gameLogoBorder";
                      });
}

// The section alone is not enough: after a rebuild, or when another screen takes the same slot,
// the number can still match while the slot holds a different group. The null slot is ruled out
// first because it is dereferenced below.
bool ListScreen::isShown() const {
    if (!delegate || !_group || !_setup.slot) return false;
    return delegate->windowSection() == _setup.section &&
           delegate->slots().*_setup.slot == _group && _group->isOnStage();
}

// Clears the section, the slot and the overlay without asking whether this screen is the one up;
// before the first show there is no delegate and nothing happens.
void ListScreen::hide() {
    if (!delegate) return;
    Delegate& d = *delegate;
    d.setSection(0);
    if (_setup.slot) d.giveBackSlot(_setup.slot);
    d.hideOverlay();
}

// The caller must show the next screen first, since the slide takes whatever group that show left
// in the slot.
void ListScreen::forwardTo(Slot slot) {
    if (!delegate) return;
    Delegate& d = *delegate;
    const auto& incoming = d.slots().*slot;
    // A screen that this build lacks leaves this one where it is.
    if (!incoming || !incoming->isOnStage() || incoming == _group) return;
    dashboard::slideForward(d, incoming, _group);
}

void ListScreen::goBack() {
    // A touch on a screen that is sliding out would leave the screen sliding in behind.
    if (!isShown()) return;
    Delegate& d = *delegate;
    // Kept from before the show calls, so that the group to slide out is the one that was touched,
    // whatever they change.
    const auto leaving = _group;
    Slot slot = &DisplaySlots::_dashboardDisplayGroup;
    if (_setup.back == BackTo::leaderboards) {
        // The empty list is only a placeholder, which the provider replaces by its cached list
        // where it has one.
        d.showLeaderboards(platform::Json::array());
        slot = &DisplaySlots::_leaderboardsDisplayGroup;
    } else {
        d.showDashboard();
    }
    const auto& incoming = d.slots().*slot;
    // If the show put up nothing new there is nothing to slide in, and sliding a group against
    // itself is ruled out too.
    if (!incoming || !incoming->isOnStage() || incoming == leaving) return;
    // By now the show has set the new section, so a second touch on the leaving screen fails
    // isShown and cannot start another slide.
    dashboard::slideBack(d, incoming, leaving);
}

} // namespace dashboard
