#include "platform/base/net/curl_http.h"

#include "platform/base/event_loop.h"
#include "platform/base/liveness.h"
#include "platform/base/log.h"
#include "platform/base/net/certificate_store.h"
#include "platform/base/net/curl_library.h"
#include "platform/base/net/openssl_library.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace detail {

using Clock = std::chrono::steady_clock;

std::int64_t msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Requests to one scheme, host and port share its connections.
std::string hostOf(const CurlLibrary* curl, const std::string& url) {
    std::string key = url;
    if (CURLU* u = curl->url()) {
        if (curl->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* scheme = nullptr;
            char* host = nullptr;
            char* port = nullptr;
            curl->url_get(u, CURLUPART_SCHEME, &scheme, 0);
            curl->url_get(u, CURLUPART_HOST, &host, 0);
            curl->url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
            if (scheme && host) key = std::string(scheme) + "://" + host + ":" + (port ? port : "");
            curl->free(scheme);
            curl->free(host);
            curl->free(port);
        }
        curl->url_cleanup(u);
    }
    return key;
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string host;
    std::string method;
    std::string body;
    std::string received;
    HttpCompletion done;
    // Downloads: the file is written beside its target and renamed over it on success.
    DownloadCompletion downloadDone;
    std::string path;
    std::string partPath;
    int fd = -1;
    int writeErrno = 0; // the reason a write of the file failed
    // The decoded body received so far, against the cap.
    std::size_t answerBytes = 0;
    std::size_t maxAnswerBytes = 0;
    bool tooLarge = false;
    bool hasBody = false;
    bool acceptCompressed = false;
    bool active = false; // handed to libcurl; else waiting for a connection to its host
    Clock::time_point lastActivity = Clock::now();
    curl_off_t seen = 0;
    EventLoop::Id stallTimer = 0;
    EventLoop::Id deadlineTimer = 0;
    char error[CURL_ERROR_SIZE] = {};

    // False once the answer outgrows the cap; libcurl then ends the transfer.
    bool take(std::size_t n) {
        lastActivity = Clock::now();
        answerBytes += n;
        // With a cap of 1000 and 990 bytes received, a piece of 20 makes 1010 and is refused
        // whole; exactly 1000 still passes.
        if (answerBytes > maxAnswerBytes) tooLarge = true;
        return !tooLarge;
    }
};

struct HostQueue {
    int active = 0;
    std::deque<Transfer*> waiting;
};

} // namespace detail

using detail::Transfer;

struct CurlHttpClient::Impl {
    EventLoop& loop;
    HttpOptions options;
    const CurlLibrary* curl = nullptr; // opened by the first request
    std::string loadError;
    CURLM* multi = nullptr;
    // TLS sessions, kept connections and host names shared by every transfer of this client:
    // a connection the service has closed is opened again with an abbreviated handshake. All
    // its users run on the loop's thread, so it needs no locks.
    CURLSH* share = nullptr;
    std::vector<CURL*> idle; // handles of finished transfers, for the next ones
    EventLoop::Id curlTimer = 0;
    std::map<curl_socket_t, EventLoop::Id> watches;
    std::unordered_map<Transfer*, std::unique_ptr<Transfer>> transfers;
    std::map<std::string, detail::HostQueue> hosts;
    Liveness liveness;
    AuthorityStore authorities;

    Impl(EventLoop& l, HttpOptions o) : loop(l), options(std::move(o)) {
        if (options.maxConnectionsPerHost < 1) options.maxConnectionsPerHost = 1;
        common::Result<AuthorityStore> store = authorityStore(options.caFile);
        // Every request then fails its certificate check; nothing runs unverified.
        if (store)
            authorities = std::move(*store);
        else
            log("HTTP: " + store.error());
    }

    void debug(const std::string& line) const {
        if (options.debug) options.debug(maskSecrets(line));
    }

    // --- callbacks from libcurl -----------------------------------------------------------

    static int onSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
        static_cast<Impl*>(self)->socket(s, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* self) {
        static_cast<Impl*>(self)->timer(timeoutMs);
        return 0;
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* p) {
        auto* t = static_cast<Transfer*>(p);
        const std::size_t n = size * count;
        if (!t->take(n)) return 0; // makes libcurl end the transfer with a write error
        if (t->fd >= 0) {
            std::size_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(t->fd, data + done, n - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    t->writeErrno = errno;
                    return 0;
                }
                done += static_cast<std::size_t>(w);
            }
        } else {
            t->received.append(data, n);
        }
        return n;
    }

    static std::size_t onHeader(char*, std::size_t size, std::size_t count, void* p) {
        static_cast<Transfer*>(p)->lastActivity = detail::Clock::now();
        return size * count;
    }

    static int onProgress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(p);
        // libcurl also calls this while nothing moves, so only a changed total counts as activity;
        // otherwise a dead connection would never reach the stall limit.
        if (dlnow + ulnow != t->seen) {
            t->seen = dlnow + ulnow;
            t->lastActivity = detail::Clock::now();
        }
        return 0;
    }

    static CURLcode onSslContext(CURL*, void* sslCtx, void* self) {
        // Every connection gets the one store of the process for these authorities, instead
        // of libcurl parsing a bundle again.
        auto* impl = static_cast<Impl*>(self);
        std::string error;
        const OpenSslLibrary* ssl = OpenSslLibrary::open(error);
        if (!impl->authorities || !ssl) return CURLE_SSL_CACERT_BADFILE;
        ssl->SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), impl->authorities.get());
        return CURLE_OK;
    }

    // libcurl names the events it wants for a socket: the first call makes a watch, later ones
    // change its flags, and CURL_POLL_REMOVE ends it.
    void socket(curl_socket_t s, int what) {
        auto it = watches.find(s);
        if (what == CURL_POLL_REMOVE) {
            if (it != watches.end()) {
                loop.unwatchFd(it->second);
                watches.erase(it);
            }
            return;
        }
        int flags = 0;
        if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) flags |= EventLoop::Readable;
        if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) flags |= EventLoop::Writable;
        if (it != watches.end()) {
            loop.setWatchFlags(it->second, flags);
            return;
        }
        watches[s] = loop.watchFd(s, flags, [this](int fd, int ready) {
            int mask = 0;
            if (ready & EventLoop::Readable) mask |= CURL_CSELECT_IN;
            if (ready & EventLoop::Writable) mask |= CURL_CSELECT_OUT;
            if (ready & EventLoop::Failed) mask |= CURL_CSELECT_ERR;
            drive(fd, mask);
        });
    }

    void timer(long timeoutMs) {
        // libcurl has one timer and each call replaces it; a negative time only removes it. A time
        // of 0 also goes through the loop, since libcurl must not be driven from inside its own
        // callback.
        if (curlTimer) loop.cancelTimer(curlTimer);
        curlTimer = 0;
        if (timeoutMs < 0) return;
        curlTimer = loop.addRealTimer(timeoutMs, [this] {
            // Cleared before drive, because drive may call timer again and that must not cancel
            // the timer now running.
            curlTimer = 0;
            drive(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    void drive(curl_socket_t s, int mask) {
        int running = 0;
        curl->multi_socket_action(multi, s, mask, &running);
        int queued = 0;
        while (CURLMsg* msg = curl->multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            const CURLcode result = msg->data.result;
            curl->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (t) finish(t, result, {});
        }
    }

    // --- requests -------------------------------------------------------------------------

    void armStall(Transfer* t, std::int64_t delayMs) {
        // One timer serves the whole transfer instead of being reset at each byte. With a limit of
        // 30000 ms and the last activity 10000 ms ago, it is armed again for the remaining 20000;
        // at 30000 ms idle the transfer ends. finish cancels it before t is freed.
        t->stallTimer = loop.addRealTimer(delayMs, [this, t] {
            t->stallTimer = 0;
            const std::int64_t idle = detail::msSince(t->lastActivity);
            if (idle < options.stallTimeoutMs) {
                armStall(t, options.stallTimeoutMs - idle);
                return;
            }
            finish(t, CURLE_OPERATION_TIMEDOUT,
                   "no answer for " + std::to_string(options.stallTimeoutMs) + " ms");
        });
    }

    // Opens libcurl and makes the multi handle, at the first request; false (loadError says
    // why, once in the log) when that cannot be done.
    bool begin() {
        if (multi) return true;
        if (!loadError.empty()) return false;
        curl = CurlLibrary::open(options.curlLibrary, loadError);
        if (curl) multi = curl->multi_init();
        if (curl && !multi) loadError = "cannot start the HTTP client";
        if (!multi) {
            log("HTTP: " + loadError);
            return false;
        }
        share = curl->share_init();
        for (curl_lock_data shared :
             {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS})
            if (share) curl->share_setopt(share, CURLSHOPT_SHARE, shared);
        curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
        curl->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
        curl->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        return true;
    }

    void start(std::unique_ptr<Transfer> t, const HttpHeaders& headers,
               const std::optional<std::string>& body, bool acceptCompressed) {
        loop.beginWork();
        if (!begin()) {
            complete(std::move(t), HttpResponse{true, loadError, 0});
            return;
        }
        t->host = detail::hostOf(curl, t->url);
        t->maxAnswerBytes = options.maxAnswerBytes;
        t->acceptCompressed = acceptCompressed;
        t->hasBody = body.has_value();
        if (body) t->body = *body;
        std::string shown = t->method + " " + t->url;
        for (const auto& [name, value] : headers) {
            const std::string line = name + ": " + value;
            t->headers = curl->slist_append(t->headers, line.c_str());
            shown += "\n" + line;
        }
        // No waiting for "100 Continue" before a body is sent.
        t->headers = curl->slist_append(t->headers, "Expect:");
        // A bodiless PUT says so; some servers otherwise wait for a body until they time out.
        if (!body && (t->method == "PUT" || t->method == "PATCH"))
            t->headers = curl->slist_append(t->headers, "Content-Length: 0");
        if (body) shown += "\n\n" + *body;
        debug("HTTP request: " + shown);

        Transfer* raw = t.get();
        transfers.emplace(raw, std::move(t));
        hosts[raw->host].waiting.push_back(raw);
        startWaiting(raw->host);
    }

    // A handle for a transfer about to start: one that an earlier transfer finished with, or
    // a new one. Thousands of requests queued for a host thus cost a handful of handles, each
    // made only when its turn comes.
    bool prepare(Transfer* t) {
        CURL* e = nullptr;
        if (!idle.empty()) {
            e = idle.back();
            idle.pop_back();
            curl->easy_reset(e);
        } else {
            e = curl->easy_init();
        }
        if (!e) return false;
        t->easy = e;
        curl->easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl->easy_setopt(e, CURLOPT_PRIVATE, t);
        curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        if (share) curl->easy_setopt(e, CURLOPT_SHARE, share);
        // Only TLS: a plain URL would send keys and tokens readable to anyone on the way.
        curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // libcurl reads no bundle of its own; the callback puts the shared store in.
        curl->easy_setopt(e, CURLOPT_CAINFO, static_cast<char*>(nullptr));
        curl->easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        curl->easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::onSslContext);
        curl->easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
        curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.stallTimeoutMs));
        curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl->easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl->easy_setopt(e, CURLOPT_HEADERDATA, t);
        curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl->easy_setopt(e, CURLOPT_XFERINFODATA, t);
        curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        // A length announced beyond the cap fails before the body comes.
        curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(options.maxAnswerBytes));
        if (t->acceptCompressed) curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        if (t->method == "GET") {
            curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (t->method == "HEAD") {
            curl->easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (t->method != "POST") curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
            if (t->hasBody || t->method == "POST") {
                curl->easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
                curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(t->body.size()));
            }
        }
        curl->easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        return true;
    }

    // Hands waiting requests of the host to libcurl while it has fewer than the cap under
    // way; libcurl gives each a kept connection when one is free.
    void startWaiting(const std::string& host) {
        auto it = hosts.find(host);
        if (it == hosts.end()) return;
        detail::HostQueue& q = it->second;
        while (q.active < options.maxConnectionsPerHost && !q.waiting.empty()) {
            Transfer* t = q.waiting.front();
            if (!prepare(t)) {
                finish(t, CURLE_FAILED_INIT, "cannot create a transfer");
                return; // finish started the next one
            }
            q.waiting.pop_front();
            t->active = true;
            ++q.active;
            t->lastActivity = detail::Clock::now();
            armStall(t, options.stallTimeoutMs);
            // From the start of the transfer: waiting for a connection of the host is no
            // failure of the exchange.
            const std::int64_t deadline = options.deadline();
            t->deadlineTimer = loop.addRealTimer(deadline, [this, t, deadline] {
                t->deadlineTimer = 0;
                finish(t, CURLE_OPERATION_TIMEDOUT,
                       "no complete answer within " + std::to_string(deadline) + " ms");
            });
            if (curl->multi_add_handle(multi, t->easy) != CURLM_OK) {
                finish(t, CURLE_FAILED_INIT, "cannot start the transfer");
                return; // finish started the next one
            }
        }
        if (q.active == 0 && q.waiting.empty()) hosts.erase(it);
    }

    void finish(Transfer* raw, CURLcode result, std::string reason) {
        auto it = transfers.find(raw);
        if (it == transfers.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        if (t->stallTimer) loop.cancelTimer(t->stallTimer);
        if (t->deadlineTimer) loop.cancelTimer(t->deadlineTimer);
        t->stallTimer = t->deadlineTimer = 0;
        long status = 0;
        if (t->easy) curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        detail::HostQueue& q = hosts[t->host];
        if (t->active) {
            curl->multi_remove_handle(multi, t->easy);
            --q.active;
        } else {
            std::erase(q.waiting, t.get());
        }
        HttpResponse r;
        r.status = static_cast<int>(status);
        if (result == CURLE_OK) {
            r.text = std::move(t->received);
        } else {
            r.isError = true;
            if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                result = CURLE_FILESIZE_EXCEEDED;
                reason = "the answer is larger than " + std::to_string(options.maxAnswerBytes) +
                         " bytes";
            }
            if (reason.empty()) reason = t->error[0] ? t->error : curl->easy_strerror(result);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
                reason.pop_back();
            r.text = std::string(curl->easy_strerror(result)) + ": " + reason;
        }
        const std::string host = t->host;
        complete(std::move(t), std::move(r));
        startWaiting(host);
    }

    // Hands the result to the loop: the caller's callback runs as an event of its own, never
    // inside libcurl, and not at all once the client is gone.
    void complete(std::unique_ptr<Transfer> t, HttpResponse r) {
        // Kept for the next transfer, up to one for each connection it may have at once.
        if (t->easy && idle.size() < static_cast<std::size_t>(options.maxConnectionsPerHost))
            idle.push_back(t->easy);
        else if (t->easy)
            curl->easy_cleanup(t->easy);
        t->easy = nullptr;
        if (t->headers) curl->slist_free_all(t->headers);
        t->headers = nullptr;
        if (r.isError) {
            debug("HTTP failed: " + t->method + " " + t->url + ": " + logExcerpt(r.text));
        } else {
            debug("HTTP answer " + std::to_string(r.status) + ": " + t->method + " " + t->url +
                  " (" +
                  std::to_string(t->fd >= 0 ? t->seen : static_cast<curl_off_t>(r.text.size())) +
                  " bytes)");
        }
        if (t->downloadDone) {
            common::Status done = closeDownload(*t, r);
            loop.post([&l = loop, alive = liveness.watch(), fn = std::move(t->downloadDone),
                       done = std::move(done)] {
                if (alive) fn(done);
                l.endWork();
            });
            return;
        }
        loop.post([&l = loop, alive = liveness.watch(), fn = std::move(t->done), r = std::move(r)] {
            if (alive && fn) fn(r);
            l.endWork();
        });
    }

    // Puts the downloaded file in place of the target, or removes it and says why not.
    common::Status closeDownload(Transfer& t, const HttpResponse& r) {
        common::Status done = placeDownload(t, r);
        if (!done && !t.partPath.empty()) ::unlink(t.partPath.c_str());
        return done;
    }

    common::Status placeDownload(Transfer& t, const HttpResponse& r) {
        if (t.fd >= 0) {
            // A failed write ends the transfer too; its own reason says more than libcurl's.
            int failed = t.writeErrno;
            if (!failed && !r.isError && ::fsync(t.fd) != 0) failed = errno;
            ::close(t.fd);
            t.fd = -1;
            if (failed) return common::failErrno("cannot write " + t.partPath, failed);
        }
        if (r.isError) return common::fail(r.text);
        // An error page, a redirect that is not followed or an empty answer is not the image
        // that was asked for; the old file stays.
        if (r.status < 200 || r.status > 299)
            return common::fail("HTTP status " + std::to_string(r.status));
        struct stat written {};
        if (::stat(t.partPath.c_str(), &written) != 0 || written.st_size == 0)
            return common::fail("an empty answer (HTTP status " + std::to_string(r.status) + ")");
        if (::rename(t.partPath.c_str(), t.path.c_str()) != 0)
            return common::failErrno("cannot replace " + t.path);
        return {};
    }

    ~Impl() {
        liveness.end();
        if (!multi) return; // libcurl was never needed, or could not be had
        for (auto& [raw, t] : transfers) {
            if (t->stallTimer) loop.cancelTimer(t->stallTimer);
            if (t->deadlineTimer) loop.cancelTimer(t->deadlineTimer);
            if (t->active) curl->multi_remove_handle(multi, t->easy);
            curl->easy_cleanup(t->easy);
            curl->slist_free_all(t->headers);
            if (t->fd >= 0) {
                ::close(t->fd);
                ::unlink(t->partPath.c_str());
            }
            loop.endWork();
        }
        transfers.clear();
        for (CURL* e : idle)
            curl->easy_cleanup(e);
        curl->multi_cleanup(multi);
        // After every transfer that used it is gone.
        if (share) curl->share_cleanup(share);
        // Removing handles and the cleanup may have set libcurl's timer again.
        if (curlTimer) loop.cancelTimer(curlTimer);
        for (auto& [s, id] : watches) {
            loop.unwatchFd(id);
        }
    }
};

CurlHttpClient::CurlHttpClient(EventLoop& loop, HttpOptions options)
    : _impl(std::make_unique<Impl>(loop, std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

// Counts waiting and active transfers; one that has finished is gone from here before its callback
// runs.
std::size_t CurlHttpClient::inFlight() const {
    return _impl->transfers.size();
}

void CurlHttpClient::request(HttpRequest request, HttpCompletion done) {
    auto t = std::make_unique<Transfer>();
    t->url = std::move(request.url);
    t->method = request.method.empty() ? "GET" : std::move(request.method);
    t->done = std::move(done);
    _impl->start(std::move(t), request.headers, request.body, request.acceptCompressed);
}

void CurlHttpClient::download(std::string url, std::string method, std::string path,
                              DownloadCompletion done) {
    auto t = std::make_unique<Transfer>();
    t->url = std::move(url);
    t->method = method.empty() ? "GET" : std::move(method);
    t->downloadDone = std::move(done);
    t->path = std::move(path);
    // Each download writes a file of its own beside the target, so two downloads to one path
    // at once never write into each other; the last to finish replaces the target whole.
    std::string part = t->path + ".part-XXXXXX";
    t->fd = ::mkostemp(part.data(), O_CLOEXEC);
    if (t->fd >= 0) t->partPath = part;
    if (t->fd < 0) {
        common::Status failed = common::failErrno("cannot create " + t->path + ".part-XXXXXX");
        _impl->loop.beginWork();
        _impl->loop.post([&l = _impl->loop, alive = _impl->liveness.watch(),
                          fn = std::move(t->downloadDone), failed = std::move(failed)] {
            if (alive) fn(failed);
            l.endWork();
        });
        return;
    }
    _impl->start(std::move(t), {}, std::nullopt, false);
}

} // namespace platform
