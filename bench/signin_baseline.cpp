// The baseline of bench/signin-compare: the provider's sign-in as a plain libcurl multi
// program written with care. It logs in, makes the same seven requests, then one profile request
// per friend, queuing them itself: six at a time over six connections to the host, on handles
// reused as they finish, TLS sessions shared; it decodes every answer, and writes the final
// cache record once, atomically (a temporary file, fsync, rename). It prints one JSON line:
// {"ms", "friends", "cached", "failed", "rss_kb"}.
//
//   signin_baseline HOST CA_FILE ACCESS SECRET EMAIL PASSWORD FRIENDS DIR
#include <curl/curl.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// One request under way. The body must live here because libcurl keeps only a pointer to a POST
// body, and the address of the whole object is what onWrite receives.
struct Transfer {
    CURL* easy = nullptr;
    std::string body, answer;
    std::function<void(Transfer&)> done;
};

// The program's own queue: at most PARALLEL transfers are with libcurl at once (one per
// connection to the host), each on a handle that finished before it, so libcurl never walks
// more handles than connections, and a handle keeps its connection and TLS session.
struct Client {
    static constexpr size_t PARALLEL = 6;
    struct Pending {
        std::string path, form;
        bool post;
        std::function<void(Transfer&)> done;
    };
    std::string base, ca;
    curl_slist* headers = nullptr; // the same for every request
    CURLM* multi = curl_multi_init();
    CURLSH* share = curl_share_init();
    std::deque<Pending> pending;
    std::vector<CURL*> idle;
    std::map<CURL*, std::unique_ptr<Transfer>> open;
    long failed = 0;

    Client() { curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION); }
    // The order counts: a share cannot be freed while handles use it, and the handles point at the
    // header list. Once run() has returned, every handle is in idle, so none is missed.
    ~Client() {
        for (CURL* e : idle)
            curl_easy_cleanup(e);
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
        curl_slist_free_all(headers);
    }

    // May be called several times for one answer, so it appends; returning any other count than
    // size * n would make libcurl abort the transfer.
    static size_t onWrite(char* data, size_t size, size_t n, void* self) {
        static_cast<Transfer*>(self)->answer.append(data, size * n);
        return size * n;
    }
    void request(const std::string& path, const std::string& form, bool post,
                 std::function<void(Transfer&)> done) {
        pending.push_back({path, form, post, std::move(done)});
        startWaiting();
    }
    // Fills free places from the front of the queue. It runs after each new request and each
    // finished transfer, the two moments at which a transfer may be able to start.
    void startWaiting() {
        while (open.size() < PARALLEL && !pending.empty()) {
            Pending p = std::move(pending.front());
            pending.pop_front();
            auto t = std::make_unique<Transfer>();
            if (idle.empty()) {
                t->easy = curl_easy_init();
            } else {
                t->easy = idle.back();
                idle.pop_back();
                // Reset drops the last request's options, without which a GET on the login's
                // handle would still carry its POST settings; connections and TLS sessions survive
                // it.
                curl_easy_reset(t->easy);
            }
            t->done = std::move(p.done);
            const std::string url = base + p.path + (p.post ? "" : "?" + p.form);
            curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(t->easy, CURLOPT_CAINFO, ca.c_str());
            curl_easy_setopt(t->easy, CURLOPT_SHARE, share);
            curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &Client::onWrite);
            curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, headers);
            if (p.post) {
                // Moved before its pointer is handed over: POSTFIELDS is not copied, unlike the
                // URL, whose string may end with this pass of the loop.
                t->body = std::move(p.form);
                curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, t->body.c_str());
            }
            curl_multi_add_handle(multi, t->easy);
            open.emplace(t->easy, std::move(t));
        }
    }
    // Returns when no transfer is open. The queue is empty then too, because startWaiting()
    // refills the places before the loop tests them.
    void run() {
        int running = 1;
        while (!open.empty()) {
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
                if (m->msg != CURLMSG_DONE) continue;
                auto it = open.find(m->easy_handle);
                // Taken out of the map before done runs, so the place is free for requests the
                // callback makes, while t keeps the answer alive until the end of this pass.
                std::unique_ptr<Transfer> t = std::move(it->second);
                open.erase(it);
                curl_multi_remove_handle(multi, t->easy);
                if (m->data.result != CURLE_OK) ++failed;
                idle.push_back(t->easy);
                t->done(*t);
                startWaiting();
            }
            if (!open.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
};

// Percent-encodes for a form or a path: "a@b" becomes "a%40b". The escaped text is allocated by
// libcurl and must go back through curl_free.
std::string encoded(const std::string& text) {
    char* e = curl_easy_escape(nullptr, text.c_str(), int(text.size()));
    std::string out = e;
    curl_free(e);
    return out;
}

// Does not throw on malformed text: the result is then a discarded value, which fails is_object().
Json decoded(const Transfer& t) {
    return Json::parse(t.answer, nullptr, false);
}

// Replaces cData by rename, so a reader finds either the old record or the whole new one. Every
// failure up to the rename returns false and leaves the old one.
bool writeOnce(const std::string& dir, const std::string& text) {
    const std::string path = dir + "/cData", temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Synced before the rename, or a crash could leave the final name on data that never reached
    // the disk. A short write counts as failure.
    const bool ok =
        ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) return false;
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        (void)::fsync(d);
        ::close(d);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr, "usage: signin_baseline HOST CA ACCESS SECRET EMAIL PASSWORD "
                             "FRIENDS DIR\n");
        return 2;
    }
    // Comes before the Client, whose member initialisers already call libcurl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Client c;
    c.base = std::string("https://") + argv[1] + "/";
    c.ca = argv[2];
    const std::string credentials = std::string(argv[3]) + ":" + argv[4];
    {
        // Basic authorisation, as the client sends it.
        static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string b64;
        unsigned bits = 0;
        int count = 0;
        for (unsigned char ch : credentials) {
            bits = (bits << 8) | ch;
            count += 8;
            while (count >= 6)
                b64 += A[(bits >> (count -= 6)) & 63];
        }
        // Two or four bits can be left; zeros fill them up to six. For "a:" the loop writes "YT",
        // the remaining 1010 becomes 101000, which is 40 or "o", and the padding makes "YTo=".
        if (count > 0) b64 += A[(bits << (6 - count)) & 63];
        while (b64.size() % 4)
            b64 += '=';
        const std::string authorization = "Authorization: Basic " + b64;
        c.headers = curl_slist_append(c.headers, authorization.c_str());
        // An empty Expect removes the header with which libcurl may wait for a 100 Continue before
        // sending a POST body.
        c.headers = curl_slist_append(c.headers, "Expect:");
    }
    const std::string email = argv[5], password = argv[6], dir = argv[8];
    const long friends = std::strtol(argv[7], nullptr, 10);

    Json record = {{"_friendDetailsCache", Json::object()}};
    std::string token;
    const auto start = std::chrono::steady_clock::now();
    // The only request made up front: the rest need its token and start from its callback. Without
    // a token none of them is made, run() ends and the program returns 1.
    c.request("user_sessions/user_login.json",
              "login=" + encoded(email) + "&password=" + encoded(password), true, [&](Transfer& t) {
                  const Json answer = decoded(t);
                  if (!answer.is_object() || !answer.contains("auth_token")) return;
                  token = answer["auth_token"];
                  const std::string auth = "auth_token=" + encoded(token);
                  const auto keep = [&record](const char* key) {
                      return [&record, key](Transfer& r) { record[key] = decoded(r); };
                  };
                  c.request("my_profile.json", auth, false, keep("_userCache"));
                  c.request("leaderboards.json", auth, false, [&](Transfer& r) {
                      record["_leaderboardsCache"] = decoded(r);
                      Json details = Json::object();
                      for (const Json& board : record["_leaderboardsCache"])
                          if (board.is_object() && board.contains("_id"))
                              details[board["_id"].get<std::string>()] = Json::array();
                      record["_leaderboardDetailsCache"] = details;
                  });
                  c.request("info.json", auth, false, keep("_infoCache"));
                  // auth is captured by value: this callback runs after the login's has returned
                  // and its locals are gone.
                  c.request("friends.json", auth, false, [&, auth](Transfer& r) {
                      record["_friendsCache"] = decoded(r);
                      for (const Json& f : record["_friendsCache"]) {
                          if (!f.is_object() || !f.contains("friend_id")) continue;
                          const std::string id = f["friend_id"];
                          record["_friendDetailsCache"][id] = Json::object();
                          c.request("users/" + encoded(id) + ".json", auth, false,
                                    [&record, id](Transfer& p) {
                                        record["_friendDetailsCache"][id] = decoded(p);
                                    });
                      }
                  });
                  c.request("news.json", auth, false, keep("_newsCache"));
                  c.request("leaderboards.json", auth, false, keep("_leaderboardsCache"));
                  // The seventh request: the six above have taken all the places, so it waits in
                  // the queue for the first of them to finish.
                  c.request("achievements.json", auth, false, keep("_achievementsCache"));
              });
    c.run();
    record["_loginMode"] = "w";
    record["_sessionCache"] = "";
    const bool written = writeOnce(dir, record.dump());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // An entry counts only with a username, so placeholders and error answers are left out.
    long cached = 0;
    for (const Json& profile : record["_friendDetailsCache"])
        if (profile.is_object() && profile.contains("username")) ++cached;
    rusage usage{};
    // On Linux ru_maxrss is the peak in KiB, not the present size.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"ms\":%.1f,\"friends\":%ld,\"cached\":%ld,\"failed\":%ld,\"complete\":%s,"
                "\"rss_kb\":%ld}\n",
                ms, friends, cached, friends - cached + c.failed,
                !token.empty() && written ? "true" : "false", usage.ru_maxrss);
    return token.empty() || !written ? 1 : 0;
}
