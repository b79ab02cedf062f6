// The friends screen `halvaneCloudFriends`: the signed-in user's friends by the user names of
// their profiles in the list screen frame. Each friend row holds a delete button that asks,
// through the provider's friend-delete popup, whether to remove that friend.
//
//   dashboard::halvaneCloudFriends friends;
//   friends.show(nullptr, provider); // always lists provider._cache._friendsCache
#pragma once

#include "dashboard/list_screen.h"
#include "dashboard/window_interfaces.h"

namespace dashboard {

class halvaneCloudFriends final : public ListWindow {
public:
    // The delete button's place in its row and its size.
    static constexpr double DELETE_LEFT = 200, DELETE_TOP = 10, DELETE_SIZE = 18;

    // The list is not read.
    void show(const platform::Json& list, Delegate& delegate) override;
    void hide() override { _frame.hide(); }

    const ListScreen& frame() const { return _frame; }

private:
    ListScreen _frame;
};

} // namespace dashboard
