// The world records screen: a group over the main screen, hidden at start, with the
// background, the scrolling list of score rows (the placeholder row until scores arrive), the
// navigation bar with its title, and the back and share buttons. Its list is replaced whenever
// scores of the app's `cloud` arrive, whether the screen is up or not. Share posts today's
// record to Facebook after asking.
//
//   app::RecordsScreen records(main);
//   records.createRecordsScreen();  records.fillRecordsScreen();   // at start
//   records.getSpeedRecordsForCurrentUnit();  records.showRecordsScreen();
#pragma once

#include "app/records_table_view.h"

#include "client/cloud_event.h"
#include "platform/base/liveness.h"
#include "platform/display/native_ui.h"

#include <memory>
#include <string>
#include <vector>

namespace app {

class Main;

// What one row of the list shows: the row text in the monospaced font, white, size 14, its
// left edge 10 units from the row's origin and its middle 20 below. A row whose name is not
// ASCII is drawn field by field (rank, name, the rest), its rank, value and unit at the very
// pixels they have in an ASCII row.
std::shared_ptr<platform::DisplayObject> recordsRowContent(const std::string& row,
                                                           platform::Group& g, const char* font);

class RecordsScreen {
public:
    explicit RecordsScreen(Main& main);
    ~RecordsScreen();
    RecordsScreen(const RecordsScreen&) = delete;
    RecordsScreen& operator=(const RecordsScreen&) = delete;

    void createRecordsScreen();
    void fillRecordsScreen();
    void registerScoresListener();
    void getSpeedRecordsForCurrentUnit();
    void showRecordsScreen();

    void scoresListener(const client::cloudEvent& event);
    void updateRecordsList(const std::vector<std::string>& rows);
    bool listButtonRelease(const platform::TouchEvent& event);
    bool backBtnRelease(const platform::TouchEvent& event);
    bool onShareButtonRelease(const platform::TouchEvent& event);
    void onClickFbPostScoreAlertViewComplete(const platform::AlertEvent& event);

    // The text of the post for the current record and unit.
    std::string postMessage() const;

    std::shared_ptr<platform::Group> recordsScreen() const { return _recordsScreen; }
    std::shared_ptr<List> recordsList() const { return _recordsList; }
    const std::vector<std::string>& rows() const { return _rows; }
    const std::string& fbPostMessage() const { return _fbPostMessage; }
    bool isShown() const { return _recordsScreen && _recordsScreen->alpha() > 0; }

private:
    Main& _main;
    std::shared_ptr<tableView> _tableView;
    std::shared_ptr<platform::Group> _recordsScreen;
    std::shared_ptr<platform::Group> _listContainer;
    std::shared_ptr<List> _recordsList;
    std::vector<std::string> _rows;
    std::string _fbPostMessage;
    platform::Liveness _liveness;
};

} // namespace app
