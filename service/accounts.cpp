// Accounts: logins, profiles, registration, devices, password recovery and the game's record.
#include "service/backend.h"

namespace service {

using detail::refuse;

namespace detail {

// The owner's view of an account, shared by the reading, updating and registering routes so that
// their answers have one shape. Values are read by column number: a column added in the middle of
// the SELECT shifts every number after it. An unknown id ends in a 404.
Json ownProfile(Db& db, const std::string& userId) {
    auto r = db.one("SELECT id, username, email, first_name, last_name, points, profile_picture, "
                    "facebook_id, facebook_enabled, twitter_enabled, created_at, updated_at "
                    "FROM users WHERE id = ?",
                    {userId});
    if (!r) refuse(404, "Unknown user: " + userId);
    // The e-mail and the Facebook id may be NULL in the table and are passed on as JSON null, not
    // as empty text.
    return Json{{"_id", r->text(0)},
                {"username", r->text(1)},
                {"email", jsonOrNull(*r, 2)},
                {"first_name", r->text(3)},
                {"last_name", r->text(4)},
                {"points", r->integer(5)},
                {"profile_picture", r->text(6)},
                {"facebook_id", jsonOrNull(*r, 7)},
                {"facebook_enabled", r->integer(8) != 0},
                {"twitter_enabled", r->integer(9) != 0},
                {"created_at", r->text(10)},
                {"updated_at", r->text(11)}};
}

// The token itself goes only into the answer; the table gets its hash, so a lost token cannot be
// read back from there. Each call adds a row and removes none, so signing in on a second device
// leaves the first session's row in place.
Json startSession(const Call& call, const std::string& userId, const std::string& username) {
    std::string token = randomHex(32);
    call.db.run("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)",
                {tokenHash(token), userId, call.backend.nowIso()});
    return Json{{"auth_token", token}, {"user_id", userId}, {"username", username}};
}

// Counts bytes, not letters: 200 pass and 201 are refused with 400. Empty text passes, so a caller
// that needs a value tests for that itself.
void checkName(const std::string& name, const char* what) {
    if (name.size() > 200) refuse(400, std::string(what) + " is too long");
}

} // namespace detail

// Handlers end early through refuse, whose status and text take the place of the reply. Routes
// with Access::User act on call.userId, while those with Access::Keys take what identifies an
// account from the parameters.
void addAccountRoutes(Backend& b) {
    b.add("POST", "user_sessions/user_login.json", Access::Keys, [](Call& call) {
        std::string email = call.need("login");
        std::string password = call.need("password");
        // A row without a password hash is caught by the null test before checkPassword would read
        // it, and gets the same 401.
        auto user =
            call.db.one("SELECT id, username, password_hash FROM users WHERE email = ?", {email});
        // Unknown address and wrong password read alike, so the answer tells no one who is here.
        if (!user || user->isNull(2) || !call.backend.checkPassword(user->text(2), password))
            refuse(401, "Invalid email or password");
        return Reply{200, detail::startSession(call, user->text(0), user->text(1))};
    });

    b.add("POST", "facebook_login.json", Access::Keys, [](Call& call) {
        std::string facebookId = call.need("facebook_id");
        std::string token = call.need("access_token");
        // One query checks three things: the token is known by its hash, it belongs to the
        // Facebook id that was sent, and it has not expired. A token whose expiry equals the
        // current time is already refused.
        auto graph = call.db.one(
            "SELECT g.name FROM graph_tokens t JOIN graph_users g ON g.facebook_id = t.facebook_id "
            "WHERE t.token_hash = ? AND t.facebook_id = ? AND t.expires_ms > ?",
            {detail::tokenHash(token), facebookId, call.backend.nowMs()});
        if (!graph) refuse(401, "The Facebook access token is not valid for this Facebook id");
        auto user =
            call.db.one("SELECT id, username FROM users WHERE facebook_id = ?", {facebookId});
        std::string userId, username;
        // A returning user keeps the stored username, even if the name on the Facebook side has
        // changed since.
        if (user) {
            userId = user->text(0);
            username = user->text(1);
        } else {
            // The first login with this Facebook id creates the account. It is inserted without
            // e-mail or password and named after the graph user.
            userId = detail::newId();
            username = graph->text(0);
            std::string now = call.backend.nowIso();
            call.db.run("INSERT INTO users (id, username, facebook_id, facebook_enabled, "
                        "created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)",
                        {userId, username, facebookId, now, now});
        }
        return Reply{200, detail::startSession(call, userId, username)};
    });

    b.add("GET", "my_profile.json", Access::User, [](Call& call) {
        return Reply{200, detail::ownProfile(call.db, call.userId)};
    });

    // Registered ahead of users/:.json, whose open segment could also be read as "search"; keep
    // this order unless the router is known to prefer exact names.
    b.add("GET", "users/search.json", Access::Keys, [](Call& call) {
        std::string keyword = call.need("keyword");
        std::string pattern;
        // Makes the wildcards of LIKE literal: the keyword 5%_a becomes 5\%\_a. Without this, a
        // keyword of a single % would match everyone. The backslash is escaped too, as it is the
        // escape character itself.
        for (char c : keyword) {
            if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
            pattern.push_back(c);
        }
        // Added after the escaping, so that these two signs stay wildcards and the keyword matches
        // anywhere in a name.
        pattern = "%" + pattern + "%";
        // Starts as an array so that a search without a match answers [] and not null.
        Json list = Json::array();
        // The pattern is bound once and used four times through ?1. The joined name lets "Ann Le"
        // find first name Ann, last name Lee, which neither column matches alone. The limit
        // applies after sorting, so a longer result is cut to the first 50 usernames, and the
        // answer does not say so.
        for (const Row& r : call.db.rows(
                 "SELECT id, username, first_name, last_name FROM users WHERE username LIKE ?1 "
                 "ESCAPE '\\' OR first_name LIKE ?1 ESCAPE '\\' OR last_name LIKE ?1 ESCAPE '\\' "
                 "OR (first_name || ' ' || last_name) LIKE ?1 ESCAPE '\\' "
                 "ORDER BY username LIMIT 50",
                 {pattern}))
            list.push_back(Json{{"_id", r.text(0)},
                                {"username", r.text(1)},
                                {"first_name", r.text(2)},
                                {"last_name", r.text(3)}});
        return Reply{200, list};
    });

    // What one signed-in user sees of another: unlike ownProfile, it leaves out the e-mail and the
    // Facebook fields.
    b.add("GET", "users/:.json", Access::User, [](Call& call) {
        std::string id = call.id(0, "user");
        auto r = call.db.one("SELECT id, username, first_name, last_name, points, profile_picture, "
                             "created_at FROM users WHERE id = ?",
                             {id});
        if (!r) refuse(404, "Unknown user: " + id);
        return Reply{200, Json{{"_id", r->text(0)},
                               {"username", r->text(1)},
                               {"first_name", r->text(2)},
                               {"last_name", r->text(3)},
                               {"points", r->integer(4)},
                               {"profile_picture", r->text(5)},
                               {"created_at", r->text(6)}}};
    });

    // Changes only the parameters that were sent, each with its own UPDATE, and then reads the row
    // again, so the answer shows what is stored.
    b.add("PUT", "my_profile.json", Access::User, [](Call& call) {
        struct Field {
            const char* param;
            const char* column;
        };
        // Column names are joined into the SQL text and must come from fixed tables like this one,
        // never from the request; the values are bound.
        static const Field texts[] = {{"username", "username"},
                                      {"first_name", "first_name"},
                                      {"last_name", "last_name"},
                                      {"profile_picture", "profile_picture"}};
        for (const Field& f : texts) {
            if (auto v = call.opt(f.param)) {
                detail::checkName(*v, f.param);
                // The other three texts may be sent empty, which clears them.
                if (std::string(f.param) == "username" && v->empty())
                    refuse(400, "username must not be empty");
                call.db.run(std::string("UPDATE users SET ") + f.column + " = ? WHERE id = ?",
                            {*v, call.userId});
            }
        }
        static const Field flags[] = {{"facebook_enabled", "facebook_enabled"},
                                      {"twitter_enabled", "twitter_enabled"}};
        for (const Field& f : flags) {
            if (auto v = call.opt(f.param)) {
                // parseBool reports through its result whether the text was a boolean and through
                // this variable which one. It is stored as 0 or 1, and ownProfile reads it back
                // with != 0.
                bool on = false;
                if (!detail::parseBool(*v, on))
                    refuse(400, std::string("Parameter ") + f.param + " must be true or false");
                call.db.run(std::string("UPDATE users SET ") + f.column + " = ? WHERE id = ?",
                            {std::int64_t{on}, call.userId});
            }
        }
        if (auto v = call.opt("facebook_id")) {
            // An empty value unlinks the account by storing NULL, and skips the conflict test. A
            // later Facebook login with the old id then no longer finds this account.
            Value id = v->empty() ? Value(nullptr) : Value(*v);
            // The user's own row is left out of the count, so sending the id already linked is no
            // conflict.
            if (!v->empty() && call.db.count("SELECT COUNT(*) FROM users WHERE facebook_id = ? AND "
                                             "id != ?",
                                             {*v, call.userId}) > 0)
                refuse(409, "facebook_id belongs to another user");
            call.db.run("UPDATE users SET facebook_id = ? WHERE id = ?", {id, call.userId});
        }
        if (auto v = call.opt("password")) {
            if (v->empty()) refuse(400, "password must not be empty");
            call.db.run("UPDATE users SET password_hash = ? WHERE id = ?",
                        {call.backend.hashPassword(*v), call.userId});
        }
        // Runs even when no field was sent, so an empty update still moves updated_at.
        call.db.run("UPDATE users SET updated_at = ? WHERE id = ?",
                    {call.backend.nowIso(), call.userId});
        return Reply{200, detail::ownProfile(call.db, call.userId)};
    });

    b.add("POST", "devices.json", Access::User, [](Call& call) {
        std::string device = call.need("device_id");
        std::string platform = call.need("platform");
        detail::checkName(device, "device_id");
        detail::checkName(platform, "platform");
        // A device is known by user and device id together. Registering it again keeps its _id and
        // created_at and replaces the platform; the same device under another user gets a row of
        // its own.
        auto existing = call.db.one("SELECT id, created_at FROM devices WHERE user_id = ? AND "
                                    "device_id = ?",
                                    {call.userId, device});
        std::string id = existing ? existing->text(0) : detail::newId();
        std::string created = existing ? existing->text(1) : call.backend.nowIso();
        if (existing)
            call.db.run("UPDATE devices SET platform = ? WHERE id = ?", {platform, id});
        else
            call.db.run("INSERT INTO devices (id, user_id, device_id, platform, created_at) "
                        "VALUES (?, ?, ?, ?, ?)",
                        {id, call.userId, device, platform, created});
        return Reply{200, Json{{"_id", id},
                               {"device_id", device},
                               {"platform", platform},
                               {"user_id", call.userId},
                               {"created_at", created}}};
    });

    // Registration sends the current token, empty before any login: the keys suffice here.
    b.add("POST", "users.json", Access::Keys, [](Call& call) {
        std::string email = call.need("email");
        std::string password = call.need("password");
        if (email.find('@') == std::string::npos || email.size() > 200)
            refuse(400, "Email is not valid");
        std::string username = call.opt("username").value_or("");
        // Without a username, the part of the e-mail before the @ serves as one. The @ is known to
        // be there from the test above.
        if (username.empty()) username = email.substr(0, email.find('@'));
        detail::checkName(username, "username");
        std::string first = call.opt("first_name").value_or("");
        std::string last = call.opt("last_name").value_or("");
        detail::checkName(first, "first_name");
        detail::checkName(last, "last_name");
        if (call.db.count("SELECT COUNT(*) FROM users WHERE email = ?", {email}) > 0)
            refuse(409, "Email has already been taken");
        std::string id = detail::newId();
        std::string now = call.backend.nowIso();
        call.db.run(
            "INSERT INTO users (id, email, username, first_name, last_name, password_hash, "
            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, email, username, first, last, call.backend.hashPassword(password), now, now});
        // Answers with the profile and no token: registration starts no session, so the client has
        // to log in afterwards.
        return Reply{200, detail::ownProfile(call.db, id)};
    });

    b.add("POST", "users/forgot.json", Access::Keys, [](Call& call) {
        (void)call.need("email");
        return Reply{200, Json{{"message", "If the address is registered, instructions to reset "
                                           "the password have been sent."}}};
    });

    b.add("GET", "info.json", Access::Keys, [](Call& call) {
        auto game = call.db.one("SELECT id, name, description FROM game");
        // A missing game row is a fault of the server's setup and not of the request, hence 500
        // and not 404.
        if (!game) refuse(500, "The game is not set up");
        return Reply{200, Json{{"_id", game->text(0)},
                               {"name", game->text(1)},
                               {"description", game->text(2)},
                               {"logo_url", "https://" + call.backend.address() + "/logo.png"}}};
    });
}

} // namespace service
