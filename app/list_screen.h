// A full-screen list in the style of the world records screen: a group over the main screen,
// hidden until shown, with the background, the scrolling list of rows in a monospaced font, and
// the navigation bar with its title and the back button. The laps and runs screens are ones.
//
//   app::ListScreen screen(stage, index, {.name = "runs", .title = " Runs", .fontSize = 10});
//   screen.show(rows);
#pragma once

#include "app/records_table_view.h"

#include "platform/base/liveness.h"
#include "platform/display/display.h"
#include "platform/display/stage.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace app {

// The index (1-based) just over the last child of root named one of names, so that a screen
// put there lies over them and under what is put up later.
int indexOver(platform::Group& root, std::initializer_list<const char*> names);

class ListScreen {
public:
    struct Look {
        // "laps": the group "lapsScreen", the title "lapsTitle", the back button
        // "lapsBackButton", and the log's "laps screen shown".
        std::string name;
        std::string title;
        double fontSize = 12;
        // The navigation bar centred on the background rather than on the stage's width when
        // the screen is made.
        bool barOnBackground = false;
    };

    // Placed in root at index (1-based).
    ListScreen(platform::Stage& stage, int index, Look look);
    ~ListScreen();
    ListScreen(const ListScreen&) = delete;
    ListScreen& operator=(const ListScreen&) = delete;

    void show(const std::vector<std::string>& rows);
    // The rows again while the screen is up.
    void update(const std::vector<std::string>& rows);
    void hide();
    bool isShown() const { return _group->alpha() > 0; }
    const std::vector<std::string>& rows() const { return _rows; }
    platform::Group& group() const { return *_group; }

protected:
    // The middle of the navigation bar's height, for what a screen adds to the bar.
    double barMiddle() const { return _barMiddle; }

private:
    void _fillList(const std::vector<std::string>& rows);

    platform::Stage& _stage;
    Look _look;
    double _barMiddle = 0;
    std::shared_ptr<tableView> _tableView;
    std::shared_ptr<platform::Group> _group;
    std::shared_ptr<platform::Group> _listContainer;
    std::shared_ptr<List> _list;
    std::vector<std::string> _rows;
    platform::Liveness _liveness;
};

} // namespace app
