#include "dashboard/list_screen.h"

#include "dashboard/digit_grouping.h"
#include "dashboard/overlay.h"
#include "dashboard/slides.h"
#include "dashboard/window_panel.h"

#include "platform/base/log.h"
#include "platform/base/net/http.h"
#include "platform/base/storage/files.h"
#include "platform/display/stage.h"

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
    if (height <= r) return;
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

ListRect listRect(bool portrait) {
    if (portrait) return {150, 21, 278, 302, "cloud_assets/mask-portrait.png"};
    return {127, 21, 438, 162, "cloud_assets/mask-320x366.png"};
}

platform::TableRow listRow(int position, double height) {
    platform::TableRow row;
    row.height = height;
    row.color = position % 2 == 1 ? platform::Color{191, 191, 191, 255}
                                  : platform::Color{221, 221, 221, 255};
    return row;
}

std::string textField(const platform::Json& record, const char* key) {
    if (!record.is_object()) return "";
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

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

std::vector<platform::Json> recordsOf(const platform::Json& list) {
    if (!list.is_array()) return {};
    return {list.begin(), list.end()};
}

ListScreen::~ListScreen() {
    if (_group) _group->removeSelf();
}

void ListScreen::show(Delegate& d, ListSetup setup) {
    delegate = &d;
    _setup = std::move(setup);
    d._currentSection = _setup.section;
    d.visible = true;
    std::shared_ptr<platform::Group>& slot = d.*_setup.slot;
    if (slot) slot->removeSelf();
    platform::Stage* stage = d.runtime().stage;
    if (!stage) return;
    slot = stage->root().newGroup();
    slot->name = _setup.name;
    _group = slot;
    showOverlay(d);
    build(d, *_group);
}

void ListScreen::build(Delegate& d, platform::Group& g) {
    const Theme& t = d.conf();
    const platform::Stage& stage = *d.runtime().stage;
    const double w = stage.contentWidth(), h = stage.contentHeight();
    const bool portrait = d.cloudHelper().isOrientationPortrait();
    const ListRect rect = listRect(portrait);
    const double pad = t.WINDOW_PADDING, inner = w - 2 * pad;
    _controls = TagControls::make(
        d, _group, {.rest = t.TITLE_COLOR, .pressed = t.TITLE_OCOLOR, .end = t.TITLE_COLOR});

    // 1. to 3. The window, the header block and the list panel below the navigation bar.
    auto panel = windowPanel(t, g, w, h);
    panel->setFillColor(WINDOW_FILL);
    panel->name = "window";
    detail::band(t, g, pad, inner, t.STATUSBAR_HEIGHT, true, t.STATUSBAR_COLOR, "header");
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

    // 5. and 6.
    navigationBar(d, g, rect.top - t.NAVBAR_HEIGHT);
    header(d, g, portrait);

    // 7. The outline, 8. the close button above everything.
    auto outline = windowPanel(t, g, w, h);
    outline->setFillColor(detail::CLEAR);
    outline->name = "outline";
    const Feature& close = t.interfaceImage(2);
    if (auto button = t.newPicture(g, close.icon, t.globalScale)) {
        button->setPosition(w - t.CORNER_UNDERLAP - 7, t.CORNER_UNDERLAP + 7);
        button->tag = close.tag;
        button->name = "closeButton";
        _controls->add(button, TagControls::Kind::image, true);
        _controls->onImage(close.tag, [this, alive = alive()] {
            if (alive && isShown()) hide();
        });
    }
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
    requestLogo(d, frameLeft + 15, mid);

    auto game = detail::label(g, textField(d._cache._infoCache, "name"), t.BOLD_FONT, 18,
                              t.TITLE_OCOLOR, "gameName");
    detail::placeLeft(*game, frameLeft + 36, textY);
    const double sepX = (game->text().empty() ? frameLeft + 30 : detail::right(*game)) + 5;
    auto sep = g.newRect(sepX, mid - 12, 1, 24);
    sep->setFillColor(t.NAVSEP_COLOR);
    sep->name = "navigationSeparator";

    // The section pictures have a clear margin of their own.
    double titleLeft = sepX + 6;
    const Feature& section = t.interfaceImage(_setup.iconPosition);
    if (auto icon = t.newPicture(g, section.icon, t.globalScale)) {
        detail::placeLeft(*icon, sepX + 4, mid);
        icon->tag = _setup.iconTag;
        icon->name = "sectionIcon";
        titleLeft = detail::right(*icon) - 1;
        if (_setup.navigationGoesBack) {
            _controls->add(icon, TagControls::Kind::image, true);
            _controls->onImage(icon->tag, [this, alive = alive()] {
                if (alive) goBack();
            });
        }
    }
    auto title = detail::label(g, _setup.title, t.COND_FONT, 15, detail::WHITE, "title");
    detail::placeLeft(*title, titleLeft, textY);
    if (_setup.navigationGoesBack) {
        title->tag = TITLE_TAG;
        _controls->add(title, TagControls::Kind::label, true);
        _controls->onLabel(TITLE_TAG, [this, alive = alive()] {
            if (alive) goBack();
        });
    }
}

void ListScreen::header(Delegate& d, platform::Group& g, bool portrait) {
    const Theme& t = d.conf();
    const double w = d.runtime().stage->contentWidth();
    const double logoY = t.LOGO_PADDING.y + (portrait ? 13 : 0);
    const double tbc = t.TEXT_BASELINE_CORRECTION;
    const Feature& logoImage = t.interfaceImage(1);

    // The logo button and the separator right of it.
    double afterLogo = t.LOGO_PADDING.x;
    if (auto logo = t.newPicture(g, logoImage.icon, t.globalScale / 3.2)) {
        detail::placeLeft(*logo, t.LOGO_PADDING.x, logoY);
        logo->tag = logoImage.tag;
        logo->name = "logoButton";
        afterLogo = detail::right(*logo);
        _controls->add(logo, TagControls::Kind::image, true);
        _controls->onImage(logoImage.tag, [this, alive = alive()] {
            if (alive) goBack();
        });
    }
    auto sep = g.newRect(afterLogo + 10, logoY - 20, 1, 40);
    sep->setFillColor(t.TOPSEP_COLOR);
    sep->name = "logoSeparator";
    const double textLeft = afterLogo + 21;

    // The user name, and under it the counters (and in portrait the points).
    const std::string username = textField(d._cache._userCache, "username");
    auto name = detail::label(g, username.empty() ? "Halvane User" : username, t.BOLD_FONT, 16,
                              t.TITLE_COLOR, "username");
    const double nameY = logoY + (portrait ? -20 : -10);
    const double countersY = logoY + (portrait ? 2 : 12);
    detail::placeLeft(*name, textLeft, nameY + tbc);

    const std::size_t friends = _setup.firstCounter ? std::size_t(*_setup.firstCounter)
                                                    : recordsOf(d._cache._friendsCache).size();
    double x = textLeft;
    for (std::size_t i = 0; i < t.profileEnabledFeatures.size(); ++i) {
        const Feature& f = t.profileEnabledFeatures[i];
        if (auto icon = t.newPicture(g, f.icon, t.globalScale / 2)) {
            detail::placeLeft(*icon, x, countersY);
            icon->tag = f.tag;
            icon->name = f.internal + "CounterIcon";
            _controls->add(icon, TagControls::Kind::inert, true);
            x = detail::right(*icon) + 4;
        }
        // By position: the friends, then the unread news, then nothing.
        const std::string text = i == 0   ? std::to_string(friends)
                                 : i == 1 ? std::to_string(detail::unreadCount(d._cache._newsCache))
                                          : std::string();
        auto counter = detail::label(g, text, t.MAIN_FONT, 13, t.TITLE_OCOLOR, "");
        counter->name = f.internal + "Counter";
        detail::placeLeft(*counter, x, countersY + tbc);
        counter->tag = f.tag;
        _controls->add(counter, TagControls::Kind::inert, true);
        x = detail::right(*counter) + 10;
    }

    // The points behind their mark: at the right of the block in landscape, behind a short
    // separator; under the name in portrait, where that separator is hidden.
    auto points = detail::label(g, groupedField(d._cache._userCache, "points"), t.BOLDC_FONT, 20,
                                t.TITLE_OCOLOR, "points");
    auto mark = t.newPicture(g, logoImage.icon, t.globalScale / 8);
    auto pointsSep = g.newRect(0, 0, 1, 30);
    pointsSep->setFillColor(t.TOPSEP_COLOR);
    pointsSep->name = "pointsSeparator";
    if (portrait) {
        const double y = logoY + 24;
        double left = textLeft;
        if (mark) {
            detail::placeLeft(*mark, left, y);
            left = detail::right(*mark) + 5;
        }
        detail::placeLeft(*points, left, y + tbc);
        detail::placeLeft(*pointsSep, textLeft, y);
        pointsSep->setIsVisible(false);
    } else {
        detail::placeRight(*points, w - t.CORNER_UNDERLAP - 12, logoY + tbc);
        double left = points->contentBounds().xMin - 5;
        if (mark) {
            detail::placeRight(*mark, left, logoY);
            left = mark->contentBounds().xMin;
        }
        detail::placeRight(*pointsSep, left - 10, logoY);
    }
    if (mark) {
        mark->tag = logoImage.tag;
        mark->name = "pointsMark";
    }
}

void ListScreen::requestLogo(Delegate& d, double x, double y) {
    const platform::Json& info = d._cache._infoCache;
    const std::string url = textField(info, "logo_url");
    platform::Runtime& rt = d.runtime();
    if (url.empty() || !rt.http || !rt.files) return;
    const auto path = rt.files->pathFor(platform::FileDir::Temporary, GAME_LOGO_FILE);
    if (!path) return;
    std::weak_ptr<platform::Group> built = _group;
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
                          if (!alive || !g || d.*slot != g || !g->isOnStage() ||
                              d._currentSection != section)
                              return;
                          const Theme& t = d.conf();
                          auto logo = g->newImageRect(path, 30, 30);
                          logo->setPosition(x, y);
                          logo->name = "gameLogo";
                          auto border = g->newRoundedRect(x - 15, y - 15, 30, 30, 3);
                          border->setFillColor(detail::CLEAR);
                          border->setStrokeColor(t.PROFILE_STROKE_COLOR);
                          border->setStrokeWidth(1);
                          border->name = "gameLogoBorder";
                      });
}

bool ListScreen::isShown() const {
    if (!delegate || !_group || !_setup.slot) return false;
    return delegate->_currentSection == _setup.section && delegate->*_setup.slot == _group &&
           _group->isOnStage();
}

void ListScreen::hide() {
    if (!delegate) return;
    Delegate& d = *delegate;
    d._currentSection = 0;
    d.visible = false;
    if (_setup.slot && d.*_setup.slot) (d.*_setup.slot)->removeSelf();
    hideOverlay(d);
}

void ListScreen::forwardTo(std::shared_ptr<platform::Group> Delegate::*slot) {
    if (!delegate) return;
    Delegate& d = *delegate;
    const auto& incoming = d.*slot;
    // A screen that this build lacks leaves this one where it is.
    if (!incoming || !incoming->isOnStage() || incoming == _group) return;
    dashboard::slideForward(d, incoming, _group);
}

void ListScreen::goBack() {
    // A touch on a screen that is sliding out would leave the screen sliding in behind.
    if (!isShown()) return;
    Delegate& d = *delegate;
    const auto leaving = _group;
    std::shared_ptr<platform::Group> Delegate::*slot = &Delegate::_dashboardDisplayGroup;
    if (_setup.back == BackTo::leaderboards) {
        d.showLeaderboards(platform::Json::array());
        slot = &Delegate::_leaderboardsDisplayGroup;
    } else {
        d.showDashboard();
    }
    const auto& incoming = d.*slot;
    if (!incoming || !incoming->isOnStage() || incoming == leaving) return;
    dashboard::slideBack(d, incoming, leaving);
}

} // namespace dashboard
