// The Graph stand-in for the Facebook bridge: the device login flow, "me" and "me/feed".
// Tokens are issued here and checked again by the back end's Facebook login.
#include "service/backend.h"

#include <sodium.h>

#include <cctype>

namespace service {

namespace detail {

constexpr std::int64_t TOKEN_LIFETIME_MS = 60LL * 24 * 3600 * 1000;

Reply graphError(const std::string& message, int code, int subcode = 0,
                 const std::string& status = {}) {
    Json error{{"message", message}, {"type", "OAuthException"}, {"code", code}};
    if (subcode) error["error_subcode"] = subcode;
    Json body{{"error", error}};
    if (!status.empty()) body["status"] = status;
    return Reply{400, body};
}

std::string issueGraphToken(Backend& backend, Db& db, const std::string& facebookId) {
    std::string token = randomHex(32);
    db.run("INSERT INTO graph_tokens (token_hash, facebook_id, expires_ms) VALUES (?, ?, ?)",
           {tokenHash(token), facebookId, backend.nowMs() + TOKEN_LIFETIME_MS});
    return token;
}

// The user name that Graph gives beside the name: the name in lower case, its words joined
// by dots ("Velmora Driver" -> "velmora.driver"); bytes other than letters and digits go.
std::string graphUsername(const std::string& name) {
    std::string out;
    bool gap = false;
    for (unsigned char c : name) {
        if (std::isalnum(c) && c < 128) {
            if (gap && !out.empty()) out += '.';
            out += char(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

void ensureGraphUser(const Backend& backend, Db& db, const std::string& facebookId,
                     const std::optional<std::string>& name) {
    if (facebookId.empty() || facebookId.size() > 64) refuse(400, "facebook_id is not valid");
    db.run("INSERT INTO graph_users (facebook_id, name, created_at) VALUES (?, ?, ?) "
           "ON CONFLICT (facebook_id) DO NOTHING",
           {facebookId, name.value_or("Facebook User " + facebookId), backend.nowIso()});
    if (name && !name->empty())
        db.run("UPDATE graph_users SET name = ? WHERE facebook_id = ?", {*name, facebookId});
}

std::string seedFacebookId(const Backend& backend) {
    return backend.seed().value("facebookUser", Json::object()).value("id", std::string());
}

// The token of a Graph call: the access_token parameter, or a bearer header.
std::optional<Row> graphUser(const Call& call) {
    std::string token = call.opt("access_token").value_or("");
    if (token.empty() && call.in.authorization.starts_with("Bearer "))
        token = call.in.authorization.substr(7);
    if (token.empty()) return std::nullopt;
    return call.db.one("SELECT g.facebook_id, g.name FROM graph_tokens t JOIN graph_users g ON "
                       "g.facebook_id = t.facebook_id WHERE t.token_hash = ? AND t.expires_ms > ?",
                       {tokenHash(token), call.backend.nowMs()});
}

Reply badToken() {
    return graphError("Invalid OAuth access token.", 190);
}

std::string userCode() {
    static const char letters[] = "BCDFGHJKLMNPQRSTVWXZ23456789";
    std::string code;
    for (int i = 0; i < 8; ++i)
        code.push_back(letters[randombytes_uniform(sizeof letters - 1)]);
    return code;
}

} // namespace detail

void addGraphRoutes(Backend& b) {
    b.add("POST", "graph/device/login", Access::Open, [](Call& call) {
        std::string clientId = call.opt("client_id").value_or("");
        if (clientId.empty()) return detail::graphError("client_id is required", 100);
        const Config& config = call.backend.config();
        std::string code = detail::randomHex(20);
        std::string user = detail::userCode();
        while (call.db.count("SELECT COUNT(*) FROM device_logins WHERE user_code = ?", {user}))
            user = detail::userCode();
        std::int64_t now = call.backend.nowMs();
        Value approvedAs = nullptr;
        if (config.autoApprove) {
            std::string id = detail::seedFacebookId(call.backend);
            detail::ensureGraphUser(call.backend, call.db, id, std::nullopt);
            approvedAs = id;
        }
        call.db.run("INSERT INTO device_logins (code_hash, user_code, status, facebook_id, "
                    "created_ms, expires_ms) VALUES (?, ?, ?, ?, ?, ?)",
                    {detail::tokenHash(code), user, config.autoApprove ? "approved" : "pending",
                     approvedAs, now, now + config.deviceExpiresS * 1000LL});
        return Reply{
            200, Json{{"code", code},
                      {"user_code", user},
                      {"verification_uri", "https://" + call.backend.address() + "/graph/device"},
                      {"expires_in", config.deviceExpiresS},
                      {"interval", config.deviceIntervalS}}};
    });

    b.add("POST", "graph/device/login_status", Access::Open, [](Call& call) {
        std::string code = call.opt("code").value_or("");
        auto row = code.empty() ? std::nullopt
                                : call.db.one("SELECT code_hash, status, facebook_id, expires_ms, "
                                              "last_poll_ms FROM device_logins WHERE code_hash = ?",
                                              {detail::tokenHash(code)});
        if (!row || row->text(1) == "spent")
            return detail::graphError("invalid_code", 100, 0, "invalid");
        std::int64_t now = call.backend.nowMs();
        if (now >= row->integer(3))
            return detail::graphError("expired_token", 31, 1349152, "expired");
        std::string status = row->text(1);
        if (status == "declined")
            return detail::graphError("authorization_declined", 31, 1349173, "declined");
        if (status == "approved") {
            call.db.run("UPDATE device_logins SET status = 'spent' WHERE code_hash = ?",
                        {row->text(0)});
            std::string token = detail::issueGraphToken(call.backend, call.db, row->text(2));
            return Reply{200, Json{{"status", "approved"},
                                   {"access_token", token},
                                   {"expires_in", detail::TOKEN_LIFETIME_MS / 1000}}};
        }
        bool tooSoon = !row->isNull(4) &&
                       now - row->integer(4) < call.backend.config().deviceIntervalS * 1000LL;
        call.db.run("UPDATE device_logins SET last_poll_ms = ? WHERE code_hash = ?",
                    {now, row->text(0)});
        Reply reply = tooSoon ? detail::graphError("slow_down", 17, 1349172, "slow_down")
                              : detail::graphError("authorization_pending", 31, 1349174, "pending");
        reply.commitAnyway = true;
        return reply;
    });

    b.add("GET", "graph/device", Access::Open, [](Call&) {
        return Reply{200, Json{{"message", "This local service approves device logins through "
                                           "POST /admin/device/approve, or at once when started "
                                           "with --auto-approve."}}};
    });

    b.add("GET", "graph/me", Access::Open, [](Call& call) {
        auto user = detail::graphUser(call);
        if (!user) return detail::badToken();
        return Reply{200, Json{{"id", user->text(0)},
                               {"name", user->text(1)},
                               {"username", detail::graphUsername(user->text(1))}}};
    });

    b.add("POST", "graph/me/feed", Access::Open, [](Call& call) {
        auto user = detail::graphUser(call);
        if (!user) return detail::badToken();
        std::string message = call.opt("message").value_or("");
        if (message.empty()) return detail::graphError("message is required", 100);
        if (message.size() > 8000) return detail::graphError("message is too long", 100);
        std::string id = detail::newId();
        call.db.run("INSERT INTO feed_posts (id, facebook_id, message, created_at, seq) VALUES "
                    "(?, ?, ?, ?, ?)",
                    {id, user->text(0), message, call.backend.nowIso(), detail::nextSeq(call.db)});
        return Reply{200, Json{{"id", user->text(0) + "_" + id}}};
    });

    b.add("GET", "graph/me/feed", Access::Open, [](Call& call) {
        auto user = detail::graphUser(call);
        if (!user) return detail::badToken();
        Json data = Json::array();
        for (const Row& r : call.db.rows("SELECT id, message, created_at FROM feed_posts WHERE "
                                         "facebook_id = ? ORDER BY seq DESC LIMIT 100",
                                         {user->text(0)}))
            data.push_back(Json{{"id", user->text(0) + "_" + r.text(0)},
                                {"message", r.text(1)},
                                {"created_time", r.text(2)}});
        return Reply{200, Json{{"data", data}}};
    });
}

namespace detail {
// Shared with the admin routes.
std::string adminIssueGraphToken(Backend& backend, Db& db, const std::string& facebookId,
                                 const std::optional<std::string>& name) {
    ensureGraphUser(backend, db, facebookId, name);
    return issueGraphToken(backend, db, facebookId);
}
void adminEnsureGraphUser(const Backend& backend, Db& db, const std::string& facebookId,
                          const std::optional<std::string>& name) {
    ensureGraphUser(backend, db, facebookId, name);
}
} // namespace detail

} // namespace service
