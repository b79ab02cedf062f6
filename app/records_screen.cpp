#include "app/records_screen.h"

#include "app/main.h"
#include "app/score_rows.h"
#include "app/speed_records.h"

#include "platform/base/device_info.h"
#include "platform/base/log.h"
#include "platform/base/plain_text.h"
#include "platform/display/controls.h"
#include "platform/display/font_list.h"
#include "platform/display/stage.h"
#include "platform/social/facebook.h"

namespace app {

namespace detail {

constexpr platform::Color ROW_COLOR{255, 255, 255, 255};
constexpr double ROW_LEFT = 10, ROW_MIDDLE = 20, ROW_SIZE = 14;

std::shared_ptr<platform::Text> rowText(platform::Group& g, const std::string& text,
                                        const char* font) {
    auto t = g.newText(text, 0, 0, font, ROW_SIZE);
    t->setTextColor(ROW_COLOR);
    t->setReferencePoint(platform::ReferencePoint::CenterLeft);
    t->setPosition(ROW_LEFT, ROW_MIDDLE);
    return t;
}

} // namespace detail

// A row whose text is all ASCII is one text in the monospaced font. Any other row is drawn
// field by field, so that a name in another script can move nothing else: the rank and the
// rest (value and unit) are texts of their own at exactly the places and baseline they have
// in an ASCII row, and the name, laid out in its own direction, starts where an ASCII name
// starts, stands on the same baseline whatever fallback font it needs, and is narrowed
// rather than reach the value.
std::shared_ptr<platform::DisplayObject> recordsRowContent(const std::string& item,
                                                           platform::Group& row, const char* font) {
    using namespace detail;
    const auto fields = platform::isAscii(item) ? std::nullopt : rowFields(item);
    if (!fields) return rowText(row, item, font);
    auto g = row.newGroup();
    g->name = "scoreRow";
    auto rank = rowText(*g, std::string(fields->rank), font);
    rank->name = "rank";
    // Where an ASCII row's rest begins: after its rank field and 16 name columns.
    auto columns = rowText(*g, std::string(fields->rank) + std::string(NAME_FIELD, ' '), font);
    const double restLeft = ROW_LEFT + columns->width();
    const double cell = columns->width() / double(fields->rank.size() + NAME_FIELD);
    const double baselineY = columns->contentBounds().yMin + columns->baseline();
    columns->removeSelf();
    std::string_view shown = fields->name;
    while (!shown.empty() && shown.back() == ' ')
        shown.remove_suffix(1);
    auto name = g->newText(std::string(shown), 0, 0, font, ROW_SIZE);
    name->name = "name";
    name->setTextColor(ROW_COLOR);
    name->setReferencePoint(platform::ReferencePoint::TopLeft);
    name->setPosition(ROW_LEFT + rank->width(), baselineY - name->baseline());
    // Fallback faces are not cells wide: a name wider than its 15 columns is narrowed to them,
    // whole, so at least four columns stay between it and the value as in an ASCII row.
    const double field = cell * double(NAME_BYTES);
    if (name->width() > field) name->setXScale(field / name->width());
    auto rest = rowText(*g, std::string(fields->rest), font);
    rest->name = "rest";
    rest->setPosition(restLeft, ROW_MIDDLE);
    return g;
}

RecordsScreen::RecordsScreen(Main& main) : _main(main) {}

RecordsScreen::~RecordsScreen() {
    // The group exists only once createRecordsScreen has run, so a screen that was never opened
    // has nothing to remove.
    if (_recordsScreen) _recordsScreen->removeSelf();
}

void RecordsScreen::createRecordsScreen() {
    platform::Stage& stage = *_main.runtime().stage;
    _tableView = tableView::create(stage);
    _recordsScreen = stage.root().newGroup();
    _recordsScreen->name = "recordsScreen";
    // Stays hidden until showRecordsScreen, so it can be filled without the user seeing it half
    // built.
    _recordsScreen->setAlpha(0);
}

// Creates the group if needed, then adds all widgets to it from back to front. A second call would
// add a second set on top of the first.
void RecordsScreen::fillRecordsScreen() {
    if (!_recordsScreen) createRecordsScreen();
    platform::Stage& stage = *_main.runtime().stage;
    auto alive = _liveness.watch();

    auto background = _recordsScreen->newImage("bg.jpg", 0, 0);
    // The screen lies over the main screen: touches on it must not reach the buttons below.
    background->setTouchListener([](const platform::TouchEvent&) { return true; });
    // The container takes its place in the drawing order now, below the bar and buttons added
    // later. Lists that are swapped in afterwards go into it and so never cover them.
    _listContainer = _recordsScreen->newGroup();

    for (const auto& name : platform::fontNames())
        platform::log(name);
    // Fills the list until the first answer with scores arrives.
    updateRecordsList({PLACEHOLDER_ROW});

    auto navBar = _recordsScreen->newImage("navBar.png");
    navBar->setReferencePoint(platform::ReferencePoint::TopCenter);
    navBar->setPosition(stage.contentWidth() / 2, stage.screenOriginY() + 24);
    // Read only after the bar has been placed, because the title and the back button are aligned
    // to its middle.
    const auto bar = navBar->contentBounds();
    const double barMiddle = (bar.yMin + bar.yMax) / 2;

    auto title = _recordsScreen->newText(" World Records", 0, 0, platform::systemFontBold, 16);
    title->setTextColor({255, 255, 255, 255});
    title->setPosition((bar.xMin + bar.xMax) / 2, barMiddle);

    platform::ButtonOptions backLook;
    backLook.defaultFile = "backButton.png";
    backLook.overFile = "backButton_over.png";
    backLook.onRelease = [this, alive](const platform::TouchEvent& e) {
        return alive ? backBtnRelease(e) : false;
    };
    auto back = platform::newButton(*_recordsScreen, std::move(backLook));
    back->setReferencePoint(platform::ReferencePoint::CenterLeft);
    back->setPosition(10, barMiddle);

    platform::ButtonOptions shareLook;
    shareLook.defaultFile = shareLook.overFile = "share.png";
    shareLook.width = 66;
    shareLook.height = 33;
    shareLook.onRelease = [this, alive](const platform::TouchEvent& e) {
        return alive ? onShareButtonRelease(e) : false;
    };
    auto share = platform::newButton(*_recordsScreen, std::move(shareLook));
    share->setReferencePoint(platform::ReferencePoint::TopLeft);
    share->setPosition(250, 27);
}

// Must be in place before scores are requested, since the answer comes only through this listener.
void RecordsScreen::registerScoresListener() {
    auto alive = _liveness.watch();
    _main.cloud().leaderboards.setListener([this, alive](const client::cloudEvent& e) {
        if (alive) scoresListener(e);
    });
}

// Picks the board by the unit selected at the time of the request. A change of unit does not
// reload the list by itself; this has to be called again.
void RecordsScreen::getSpeedRecordsForCurrentUnit() {
    const Settings& s = _main.settings();
    _main.cloud().leaderboards.getScores(_main.kmhSelected() ? s.kmhLeaderboardId
                                                             : s.mphLeaderboardId);
}

void RecordsScreen::showRecordsScreen() {
    if (_recordsScreen) _recordsScreen->setAlpha(1);
}

void RecordsScreen::scoresListener(const client::cloudEvent& event) {
    // Submissions answer here too; only a scores answer changes the list.
    if (event.type != "getScores" || event.error) return;
    const std::string text = event.response.value_or("");
    platform::log("event.response = " + platform::logExcerpt(text));
    auto answer = platform::decodeJson(text);
    platform::log("results = " +
                  platform::logExcerpt(answer ? platform::encodeJson(*answer) : std::string()));
    if (!answer) {
        platform::log("no results");
        platform::log("World records: the scores answer is " + platform::whyNotJson(text) +
                      ", not JSON; the list stays as it is");
        return;
    }
    if (answer->is_array()) {
        if (!answer->empty() && (*answer)[0].is_object()) {
            auto name = (*answer)[0].find("username");
            if (name != (*answer)[0].end() && name->is_string())
                platform::log(platform::logExcerpt(name->get<std::string>()));
        }
        platform::log(std::to_string(answer->size()));
    } else {
        // An answer that holds no list has no results either (the list still empties below).
        platform::log("no results");
        platform::log("World records: the scores answer holds " + platform::kindOfJson(*answer) +
                      " where a list belongs");
    }
    // The unit of the rows is the one selected now, when the answer arrives.
    updateRecordsList(scoreRows(*answer, _main.kmhSelected()));
}

void RecordsScreen::updateRecordsList(const std::vector<std::string>& rows) {
    if (!_listContainer || !_tableView) return;
    platform::Stage& stage = *_main.runtime().stage;
    if (_recordsList) _recordsList->group->removeSelf();
    const char* font =
        platform::device().platformName == "Android" ? "AverageMonoBold" : "AverageMono-Bold";
    auto alive = _liveness.watch();
    _recordsList = _tableView->newList(
        {.data = rows,
         .defaultImage = "listItemBg_white.png",
         .over = "listItemBg_white.png",
         .onRelease =
             [this, alive](const platform::TouchEvent& e) {
                 return alive ? listButtonRelease(e) : true;
             },
         .top = stage.screenOriginY() + 60,
         .bottom = stage.screenOriginY(),
         .callback = [font](const std::string& item,
                            platform::Group& row) { return recordsRowContent(item, row, font); }});
    _listContainer->insert(_recordsList->group);
    _rows = rows;
}

bool RecordsScreen::listButtonRelease(const platform::TouchEvent&) {
    // Rows have no action of their own; the tap is just taken.
    return true;
}

bool RecordsScreen::backBtnRelease(const platform::TouchEvent&) {
    platform::log("back button released");
    // Only hides the screen. The widgets and the rows remain for the next showing.
    if (_recordsScreen) _recordsScreen->setAlpha(0);
    return true;
}

std::string RecordsScreen::postMessage() const {
    // The record is held in metres per second and converted only for the text: 10 m/s is posted as
    // 36 km/h or about 22 mph, depending on the selected unit.
    const double today = _main.maxSpeedTodayFloat();
    const std::string speed = _main.kmhSelected() ? formatSpeed(KMH_PER_MS * today) + " km/h"
                                                  : formatSpeed(MPH_PER_MS * today) + " mph";
    return "My top speed today: " + speed +
           ". Get Velmora for iPhone and Android and try to beat me! - " +
           _main.settings().appPageLink;
}

bool RecordsScreen::onShareButtonRelease(const platform::TouchEvent&) {
    // Kept in a member so that the text posted is the one the user confirmed, even if the record
    // rises while the alert is open.
    _fbPostMessage = postMessage();
    platform::log(_fbPostMessage);
    // Without a native UI no alert appears and nothing is posted; the release still counts as
    // handled.
    if (platform::NativeUi* ui = _main.runtime().ui) {
        auto alive = _liveness.watch();
        ui->showAlert("Post score to Facebook", _fbPostMessage, {"Post", "Cancel"},
                      [this, alive](const platform::AlertEvent& e) {
                          if (alive) onClickFbPostScoreAlertViewComplete(e);
                      });
    }
    return true;
}

void RecordsScreen::onClickFbPostScoreAlertViewComplete(const platform::AlertEvent& event) {
    // Only a click with index 1 posts; any other action or index sends nothing.
    if (event.action != "clicked" || event.index != 1) return;
    // The bridge may be null, and then the confirmed post is dropped silently.
    if (platform::FacebookBridge* facebook = _main.runtime().facebook)
        facebook->request("me/feed", "POST", {{"message", _fbPostMessage}});
}

} // namespace app
