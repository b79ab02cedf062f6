// The friends, news and chat-room groups.
#include "client/cloud_client.h"
#include "client/params.h"

namespace client {

using detail::pathSegment;

// The key EventGroup::friends must stay the one that the completions below pass, find included,
// although find sends no token.
void FriendsGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::friends, std::move(listener),
                         "You must provide a listener to the cloud.friends.setListener call.");
}

void FriendsGroup::getAll() {
    _client.getRequest("friends.json", _client._authParams().take(),
                       _client._standardCompletion(EventGroup::friends, "getAll", "Friends: "));
}

// The id travels as a parameter, not in the path, so add form-encodes it and pathSegment has no
// part here.
void FriendsGroup::add(const std::string& friendId) {
    _client.postRequest("friends.json", _client._authParams().add("friend_id", friendId).take(),
                        _client._standardCompletion(EventGroup::friends, "add", "Friend Added: "));
}

// Uses the path of add with a DELETE request, but the entry is named "user_id" here and
// "friend_id" there; the two names are not interchangeable in this code.
void FriendsGroup::remove(const std::string& friendId) {
    _client.deleteRequest(
        "friends.json", _client._authParams().add("user_id", friendId).take(),
        _client._standardCompletion(EventGroup::friends, "remove", "Friend Deleted: "));
}

// The one call in this file that gives _standardCompletion a fifth argument, its own network error
// text. That text says "findUser" while the call name is "find". An empty keyword is still sent,
// as "keyword=".
void FriendsGroup::find(const std::string& keyword) {
    // The user search is public: the keyword alone, no token.
    _client.getRequest("users/search.json", detail::Params().add("keyword", keyword).take(),
                       _client._standardCompletion(EventGroup::friends, "find",
                                                   "Search Results: ", "findUser Network Error"));
}

void NewsGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::news, std::move(listener),
                         "You must provide a listener to the cloud.news.setListener call.");
}

void NewsGroup::getAll() {
    _client.getRequest("news.json", _client._authParams().take(),
                       _client._standardCompletion(EventGroup::news, "getAll", "News: "));
}

void NewsGroup::getAllUnread() {
    _client.getRequest(
        "news/unread.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::news, "getAllUnread", "News (Unread): "));
}

// The id is encoded before ".json" is added: "42" gives "news/42.json", and "4?2" gives
// "news/4%3F2.json", so the "?" cannot start a query.
void NewsGroup::getDetails(const std::string& newsId) {
    _client.getRequest(
        "news/" + pathSegment(newsId) + ".json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::news, "getDetails", "News Article: "));
}

// The key is EventGroup::chat, while the text for the caller spells the group "chatRoom"; the
// completions below use the key.
void ChatRoomGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::chat, std::move(listener),
                         "You must provide a listener to the cloud.chatRoom.setListener call.");
}

// The call name given to the completion is "create", not the method's name. Code that matches on
// call names has to look for that word.
void ChatRoomGroup::newRoom(const std::string& roomName) {
    _client.postRequest(
        "chats.json", _client._authParams().add("name", roomName).take(),
        _client._standardCompletion(EventGroup::chat, "create", "Chat Room Created: "));
}

// Reported as "delete", the second call name in this group that differs from its method. The room
// is named by the path alone, so no entry is added to the parameters.
void ChatRoomGroup::deleteRoom(const std::string& roomId) {
    _client.deleteRequest(
        "chats/" + pathSegment(roomId) + ".json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::chat, "delete", "Chat Room Deleted: "));
}

// The room goes into the path and the message into the parameters, each with its own encoding.
// Form encoding keeps a message such as "a&b=c" one "content" value instead of splitting it into
// two entries.
void ChatRoomGroup::sendMessage(const std::string& roomId, const std::string& message) {
    _client.postRequest(
        "chats/" + pathSegment(roomId) + "/send_message.json",
        _client._authParams().add("content", message).take(),
        _client._standardCompletion(EventGroup::chat, "sendMessage", "Message Sent: "));
}

// The user comes first and the room second, the reverse of their order in the request and unlike
// sendMessage, which starts with the room. Both are strings, so swapped arguments compile without
// a word.
void ChatRoomGroup::addUser(const std::string& userId, const std::string& roomId) {
    _client.postRequest(
        "chats/" + pathSegment(roomId) + "/add_user.json",
        _client._authParams().add("user_id", userId).take(),
        _client._standardCompletion(EventGroup::chat, "addUser", "User Added to Chat Room: "));
}

// Takes its arguments in the order of addUser, user then room. It is a DELETE on its own path,
// "remove_user.json", with the user still named by a parameter.
void ChatRoomGroup::removeUser(const std::string& userId, const std::string& roomId) {
    _client.deleteRequest("chats/" + pathSegment(roomId) + "/remove_user.json",
                          _client._authParams().add("user_id", userId).take(),
                          _client._standardCompletion(EventGroup::chat, "removeUser",
                                                      "User Removed from Chat Room: "));
}

// Reads the same "chats.json" that newRoom posts to; here the parameters are the _authParams()
// text alone.
void ChatRoomGroup::getAll() {
    _client.getRequest("chats.json", _client._authParams().take(),
                       _client._standardCompletion(EventGroup::chat, "getAll", "Chat Rooms: "));
}

// The path ends in "get_recent_chats.json", though the completion reports the call as
// "getHistory". No count or range is sent, so how far back the answer goes is not chosen here.
void ChatRoomGroup::getHistory(const std::string& roomId) {
    _client.getRequest(
        "chats/" + pathSegment(roomId) + "/get_recent_chats.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::chat, "getHistory", "Chat Room History: "));
}

// Asks "members.json" but reports as "getUsers"; the path word and the call name are separate
// strings and change separately.
void ChatRoomGroup::getUsers(const std::string& roomId) {
    _client.getRequest(
        "chats/" + pathSegment(roomId) + "/members.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::chat, "getUsers", "Chat Room Members: "));
}

} // namespace client
