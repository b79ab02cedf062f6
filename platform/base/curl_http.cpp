/*
 * Turns each request into one libcurl transfer and lets the event loop drive them all. libcurl
 * announces its sockets and its next timeout through callbacks, the loop's watches and timers call
 * back into libcurl, and finished transfers are collected from its message queue. A transfer goes
 * through start, finish and complete: registered in a map, taken out of it, then released with its
 * result posted to the loop. Downloads take the same path but write into a part file. Each
 * beginWork is paired with one endWork, called by the posted event or, for transfers still
 * registered, by the destructor.
 */
#include "platform/base/curl_http.h"

#include "platform/base/event_loop.h"
#include "platform/base/liveness.h"
#include "platform/base/log.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform {

namespace detail {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the wall clock neither triggers a stall nor hides one.
std::int64_t msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Lowers only s, so a needle holding capitals never matches.
bool lowerContains(std::string_view s, std::string_view needle) {
    std::string lower(s);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(needle) != std::string::npos;
}

// Matches parts of a name: access_token and apiKey count, and so does monkey, which merely
// contains key.
bool isSecretName(std::string_view name) {
    for (const char* word : {"pass", "secret", "token", "key", "auth", "sig", "session"}) {
        if (lowerContains(name, word)) return true;
    }
    return false;
}

// The brackets and the percent sign keep user[token] and user%5Btoken%5D in one piece, so the word
// inside is still found.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == '[' || c == ']' || c == '%';
}

// One exchange. libcurl keeps raw pointers into it (user data, error buffer, body), so it stays at
// one heap address and must outlive its easy handle.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string url;
    std::string method;
    // libcurl does not copy POSTFIELDS, so this must not change while the transfer runs.
    std::string body;
    std::string received;
    HttpCompletion done;
    // Downloads: the file is written beside its target and renamed over it on success.
    DownloadCompletion downloadDone;
    std::string path;
    std::string partPath;
    // An open descriptor sends the answer to the part file instead of into received; -1 when there
    // is none.
    int fd = -1;
    bool writeFailed = false;
    Clock::time_point lastActivity = Clock::now();
    // Bytes moved in both directions, as of the last progress call.
    curl_off_t seen = 0;
    EventLoop::Id stallTimer = 0;
    char error[CURL_ERROR_SIZE] = {};
};

} // namespace detail

using detail::Transfer;

// Copies text from left to right and decides at each '=' by looking back at the name already
// copied. For "x?access_token=abc&id=7" the walk back stops at '?', the name contains token, and
// the result is "x?access_token=***&id=7".
std::string maskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // "Authorization: value" (and Proxy-Authorization) up to the end of its line.
        if ((i == 0 || text[i - 1] == '\n' || text[i - 1] == ' ' || text[i - 1] == '-') &&
            text.size() - i >= 14 && detail::lowerContains(text.substr(i, 14), "authorization:")) {
            // 14 is the length of "authorization:". The name keeps its own spelling; only what
            // follows it is replaced.
            out.append(text.substr(i, 14));
            out.append(" ***");
            i += 14;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n')
                ++i;
            continue;
        }
        if (text[i] == '=') {
            std::size_t start = out.size();
            while (start > 0 && detail::isNameChar(out[start - 1]))
                --start;
            out.push_back('=');
            ++i;
            if (detail::isSecretName(std::string_view(out).substr(start))) {
                // The value ends at the first separator, blank or quote, so the next parameter is
                // judged on its own. An empty value gets no stars, so the log still shows that it
                // was empty.
                std::size_t end = i;
                while (end < text.size() &&
                       std::string_view("& \r\n\t;,\"'").find(text[end]) == std::string_view::npos)
                    ++end;
                if (end > i) out.append("***");
                i = end;
            }
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The state behind libcurl's callbacks. Nothing here is locked, so calls must come from the loop's
// thread, and the loop must outlive this object.
struct CurlHttpClient::Impl {
    EventLoop& loop;
    HttpOptions options;
    CURLM* multi = nullptr;
    EventLoop::Id curlTimer = 0;
    std::map<curl_socket_t, EventLoop::Id> watches;
    // Owns the running transfers. finish acts only on handles listed here, so a transfer cannot
    // end twice.
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;
    Liveness liveness;
    X509_STORE* authorities = nullptr;

    Impl(EventLoop& l, HttpOptions o) : loop(l), options(std::move(o)) {
        // Without an extra authority the store stays null and start installs no callback, which
        // leaves libcurl's default certificates in use.
        if (options.caFile.empty()) return;
        authorities = X509_STORE_new();
        if (!authorities || X509_STORE_set_default_paths(authorities) != 1 ||
            X509_STORE_load_file(authorities, options.caFile.c_str()) != 1) {
            // Every request then fails its certificate check; nothing runs unverified.
            log("HTTP: cannot read the certificate authority " + options.caFile);
            if (authorities) X509_STORE_free(authorities);
            authorities = nullptr;
        }
    }

    // The one way to options.debug, so callers pass raw text and the masking happens here.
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

    // Any return value other than n makes libcurl abort. write may take only part of a chunk: if
    // it accepts 4096 of 16384 bytes, the loop goes on at data + 4096 with 12288 left.
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* p) {
        auto* t = static_cast<Transfer*>(p);
        const std::size_t n = size * count;
        t->lastActivity = detail::Clock::now();
        if (t->fd >= 0) {
            std::size_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(t->fd, data + done, n - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    t->writeFailed = true;
                    return 0; // makes libcurl end the transfer with a write error
                }
                done += static_cast<std::size_t>(w);
            }
        } else {
            t->received.append(data, n);
        }
        return n;
    }

    // Header bytes count as activity too. The full length must be returned, or libcurl ends the
    // transfer.
    static std::size_t onHeader(char*, std::size_t size, std::size_t count, void* p) {
        static_cast<Transfer*>(p)->lastActivity = detail::Clock::now();
        return size * count;
    }

    // libcurl also calls this while nothing moves, so only a changed total refreshes lastActivity;
    // otherwise a silent server would never count as stalled. Uploaded bytes are included because
    // a long upload may bring no answer bytes meanwhile. A nonzero return would abort the
    // transfer.
    static int onProgress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto* t = static_cast<Transfer*>(p);
        if (dlnow + ulnow != t->seen) {
            t->seen = dlnow + ulnow;
            t->lastActivity = detail::Clock::now();
        }
        return 0;
    }

    static CURLcode onSslContext(CURL*, void* sslCtx, void* self) {
        // Every connection shares one store: the system authorities plus the extra one, read
        // once, instead of parsing the whole system bundle again per connection.
        auto* impl = static_cast<Impl*>(self);
        if (!impl->authorities) return CURLE_SSL_CACERT_BADFILE;
        // set1 takes a reference of its own for the context, so the one held here stays ours until
        // the destructor frees it.
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), impl->authorities);
        return CURLE_OK;
    }

    // Mirrors what libcurl wants to wait for on s into the loop. A known socket keeps its watch
    // and only gets new flags, so there is never more than one watch per descriptor.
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

    // Keeps at most one timer for libcurl: each call replaces the previous deadline, and a
    // negative timeout means that none is wanted.
    void timer(long timeoutMs) {
        if (curlTimer) loop.cancelTimer(curlTimer);
        curlTimer = 0;
        if (timeoutMs < 0) return;
        curlTimer = loop.addRealTimer(timeoutMs, [this] {
            // Cleared before drive, because libcurl may ask for a new timer in there and timer()
            // would otherwise cancel an id that has already fired.
            curlTimer = 0;
            drive(CURL_SOCKET_TIMEOUT, 0);
        });
    }

    void drive(curl_socket_t s, int mask) {
        int running = 0;
        curl_multi_socket_action(multi, s, mask, &running);
        int queued = 0;
        // One action can end several transfers, so the queue is emptied. finish removes the
        // handle, which invalidates msg; its fields are therefore passed by value and msg is not
        // read afterwards.
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result, {});
        }
    }

    // --- requests -------------------------------------------------------------------------

    void armStall(Transfer* t, std::int64_t delayMs) {
        // The timer is not restarted for every byte; when it fires it checks how long the transfer
        // has been idle. With a limit of 30000 ms and activity 12000 ms ago, it is armed again for
        // 18000 ms. The raw pointer stays valid because finish and the destructor cancel the timer
        // before the transfer is freed.
        t->stallTimer = loop.addRealTimer(delayMs, [this, t] {
            t->stallTimer = 0;
            const std::int64_t idle = detail::msSince(t->lastActivity);
            if (idle < options.stallTimeoutMs) {
                armStall(t, options.stallTimeoutMs - idle);
                return;
            }
            finish(t->easy, CURLE_OPERATION_TIMEDOUT,
                   "no answer for " + std::to_string(options.stallTimeoutMs) + " ms");
        });
    }

    void start(std::unique_ptr<Transfer> t, const HttpHeaders& headers,
               const std::optional<std::string>& body) {
        // Counted before anything can fail, since complete posts an endWork on the error paths as
        // well.
        loop.beginWork();
        CURL* e = curl_easy_init();
        if (!e) {
            complete(std::move(t), HttpResponse{true, "cannot create a transfer", 0});
            return;
        }
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
        // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Only TLS: a plain URL would send keys and tokens readable to anyone on the way.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty()) {
            // libcurl reads only this small file; the callback then puts the shared store in.
            curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::onSslContext);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
        }
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.stallTimeoutMs));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        // Progress calls are off by default; without this onProgress would never run.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

        if (body) t->body = *body;
        if (t->method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (t->method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // CUSTOMREQUEST changes only the verb, while POSTFIELDS makes libcurl send a body. A
            // PUT with a body sets both, a DELETE without one only the verb, and a POST without
            // one sends zero bytes.
            if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
            if (body || t->method == "POST") {
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
                // With an explicit size the body may contain zero bytes; libcurl would otherwise
                // stop at the first one.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(t->body.size()));
            }
        }
        std::string shown = t->method + " " + t->url;
        for (const auto& [name, value] : headers) {
            const std::string line = name + ": " + value;
            // The list copies the string, so line may go out of scope; the list itself must live
            // until the easy handle is cleaned up.
            t->headers = curl_slist_append(t->headers, line.c_str());
            shown += "\n" + line;
        }
        // No waiting for "100 Continue" before a body is sent.
        t->headers = curl_slist_append(t->headers, "Expect:");
        // A bodiless PUT says so; some servers otherwise wait for a body until they time out.
        if (!body && (t->method == "PUT" || t->method == "PATCH"))
            t->headers = curl_slist_append(t->headers, "Content-Length: 0");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (body) shown += "\n\n" + *body;
        debug("HTTP request: " + shown);

        // Registered before it is added to multi, so that finish can find and report it when
        // adding fails.
        Transfer* raw = t.get();
        transfers.emplace(e, std::move(t));
        armStall(raw, options.stallTimeoutMs);
        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            finish(e, CURLE_FAILED_INIT, "cannot start the transfer");
        }
    }

    void finish(CURL* easy, CURLcode result, std::string reason) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers.erase(it);
        if (t->stallTimer) loop.cancelTimer(t->stallTimer);
        t->stallTimer = 0;
        long status = 0;
        // Must be read while the handle exists; complete cleans it up. It stays 0 when no answer
        // arrived.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        HttpResponse r;
        r.status = static_cast<int>(status);
        // Only the transport decides here: a 404 with a body is CURLE_OK, so isError stays false
        // and the caller has to look at status.
        if (result == CURLE_OK) {
            r.text = std::move(t->received);
        } else {
            r.isError = true;
            if (reason.empty()) reason = t->error[0] ? t->error : curl_easy_strerror(result);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
                reason.pop_back();
            // A stall, for example, reads "Timeout was reached: no answer for 30000 ms".
            r.text = std::string(curl_easy_strerror(result)) + ": " + reason;
        }
        complete(std::move(t), std::move(r));
    }

    // Hands the result to the loop: the caller's callback runs as an event of its own, never
    // inside libcurl, and not at all once the client is gone.
    void complete(std::unique_ptr<Transfer> t, HttpResponse r) {
        // The easy handle goes first, as it still refers to the header list and to buffers inside
        // t.
        if (t->easy) curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
        if (r.isError) {
            debug("HTTP failed: " + t->method + " " + t->url + ": " + r.text);
        } else {
            // Has to run before closeDownload, which resets fd. A download's bytes are in the
            // file, so its size comes from the progress count.
            debug("HTTP answer " + std::to_string(r.status) + ": " + t->method + " " + t->url +
                  " (" +
                  std::to_string(t->fd >= 0 ? t->seen : static_cast<curl_off_t>(r.text.size())) +
                  " bytes)");
        }
        if (t->downloadDone) {
            bool ok = !r.isError;
            std::string error = r.text;
            ok = closeDownload(*t, ok, r.status, error);
            // Captures the loop rather than this, because the client may be gone when the event
            // runs. endWork is called either way, or the loop would count this work forever.
            loop.post([&l = loop, alive = liveness.watch(), fn = std::move(t->downloadDone), ok,
                       error = ok ? std::string() : error] {
                if (alive) fn(ok, error);
                l.endWork();
            });
            return;
        }
        loop.post([&l = loop, alive = liveness.watch(), fn = std::move(t->done), r = std::move(r)] {
            if (alive && fn) fn(r);
            l.endWork();
        });
    }

    // Syncs, closes and only then renames, so path never names a file whose bytes are not yet on
    // disk. Any failure removes the part file and leaves the reason in error.
    bool closeDownload(Transfer& t, bool ok, int status, std::string& error) {
        if (t.fd >= 0) {
            if (ok && (t.writeFailed || ::fsync(t.fd) != 0)) {
                ok = false;
                error = "cannot write " + t.partPath;
            }
            ::close(t.fd);
            t.fd = -1;
        }
        // An error page is not the image that was asked for; the old file stays.
        if (ok && status >= 400) {
            ok = false;
            error = "HTTP status " + std::to_string(status);
        }
        if (ok && ::rename(t.partPath.c_str(), t.path.c_str()) != 0) {
            ok = false;
            error = "cannot replace " + t.path;
        }
        if (!ok && !t.partPath.empty()) ::unlink(t.partPath.c_str());
        return ok;
    }

    ~Impl() {
        // Comes first so that completions already posted skip their callbacks; those events still
        // call endWork themselves.
        liveness.end();
        for (auto& [easy, t] : transfers) {
            if (t->stallTimer) loop.cancelTimer(t->stallTimer);
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            curl_slist_free_all(t->headers);
            if (t->fd >= 0) {
                ::close(t->fd);
                ::unlink(t->partPath.c_str());
            }
            // No event was posted for this transfer, so its unit of work is given back here.
            loop.endWork();
        }
        transfers.clear();
        curl_multi_cleanup(multi);
        // Removing handles and the cleanup may have set libcurl's timer again.
        if (curlTimer) loop.cancelTimer(curlTimer);
        // Watches that libcurl did not remove itself; their handlers hold this and must not
        // outlive it.
        for (auto& [s, id] : watches) {
            loop.unwatchFd(id);
        }
        if (authorities) X509_STORE_free(authorities);
    }
};

// Impl's constructor calls no libcurl function, so the global initialisation below still precedes
// the first use, and it runs once however many clients there are.
CurlHttpClient::CurlHttpClient(EventLoop& loop, HttpOptions options)
    : _impl(std::make_unique<Impl>(loop, std::move(options))) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _impl->multi = curl_multi_init();
    curl_multi_setopt(_impl->multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
    curl_multi_setopt(_impl->multi, CURLMOPT_SOCKETDATA, _impl.get());
    curl_multi_setopt(_impl->multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
    curl_multi_setopt(_impl->multi, CURLMOPT_TIMERDATA, _impl.get());
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CurlHttpClient::~CurlHttpClient() = default;

// A finished transfer whose completion is still queued in the loop no longer counts.
std::size_t CurlHttpClient::inFlight() const {
    return _impl->transfers.size();
}

void CurlHttpClient::request(HttpRequest request, HttpCompletion done) {
    auto t = std::make_unique<Transfer>();
    t->url = std::move(request.url);
    t->method = request.method.empty() ? "GET" : std::move(request.method);
    t->done = std::move(done);
    _impl->start(std::move(t), request.headers, request.body);
}

void CurlHttpClient::download(std::string url, std::string method, std::string path,
                              DownloadCompletion done) {
    auto t = std::make_unique<Transfer>();
    t->url = std::move(url);
    t->method = method.empty() ? "GET" : std::move(method);
    t->downloadDone = std::move(done);
    t->path = std::move(path);
    // In the target's own directory, so the rename stays within one file system and replaces the
    // old file in one step.
    t->partPath = t->path + ".part";
    t->fd = ::open(t->partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (t->fd < 0) {
        const std::string error = "cannot create " + t->partPath;
        // No transfer was started, so the work is counted here; the failure goes through the loop
        // like other results.
        _impl->loop.beginWork();
        _impl->loop.post([&l = _impl->loop, alive = _impl->liveness.watch(),
                          fn = std::move(t->downloadDone), error] {
            if (alive) fn(false, error);
            l.endWork();
        });
        return;
    }
    _impl->start(std::move(t), {}, std::nullopt);
}

} // namespace platform
