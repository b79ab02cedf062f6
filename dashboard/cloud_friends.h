// The friends screen `halvaneCloudFriends`: the signed-in user's friends by the user names of
// their profiles in the list screen frame. Each friend row holds a delete button that asks,
// through the provider's friend-delete popup, whether to remove that friend.
//
//   dashboard::halvaneCloudFriends friends;
//   friends.show(nullptr, provider); // always lists provider._cache._friendsCache
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace dashboard {

class halvaneCloudFriends final : public FriendsWindow {
public:
    // The delete button's place in its row and its size.
    static constexpr double DELETE_LEFT = 200, DELETE_TOP = 10, DELETE_SIZE = 18;

    // The list is not read.
    void show(const platform::Json& list, Delegate& delegate) override;
    void hide() override { _frame.hide(); }
    // Draws that friend's rows again where they are, when this screen is the one up: the
    // scroll position stays, and the rows out of view take the name when they come in.
    void friendChanged(const std::string& friendId) override;

    const ListScreen& frame() const { return _frame; }

private:
    ListScreen _frame;
    // The rows (from 1) of each friend of the last build.
    std::unordered_map<std::string, std::vector<int>> _rowsOf{};
};

} // namespace dashboard
