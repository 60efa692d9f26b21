/*
 * Takes recorded climbs over HTTP, has worker threads replay them, and serves the ranked results
 * as JSON. A submission is rate limited, read under a size cap, parsed, stored as pending and
 * answered at once. A worker later claims it from the database, replays it or reuses an earlier
 * replay, and writes whether the claim held. Handlers and workers share the database, a wake-up
 * counter and a short-lived cache of board answers, the last two each under its own mutex. Call
 * bind() before run(), which blocks until stop(); the destructor stops and joins the workers.
 */
#include "board/BoardServer.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <time.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/DailySeed.h"
#include "board/Submission.h"

namespace board {

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Steady time, for the age of cached boards: setting the wall clock cannot lengthen or shorten an
// entry's life.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Two lowercase digits per byte, high half first: 0xa7 gives "a7".
std::string hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// The digest is 32 bytes, so the result has 64 digits. With the claimed height it decides whether
// a run is already stored.
std::string sha256(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, EVP_sha256(), nullptr);
    return hex(out, n);
}

// getrandom may give fewer bytes than asked, or -1 when interrupted, so the loop runs until all 16
// are filled. They become the 32 digits that runId() accepts.
std::string randomId() {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    return hex(b, sizeof b);
}

bool runId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Milliseconds are dropped: 1500 gives 1970-01-01T00:00:01Z.
std::string isoTime(long long ms) {
    const time_t t = static_cast<time_t>(ms / 1000);
    tm u{};
    gmtime_r(&t, &u);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &u);
    return buf;
}

// Invalid UTF-8 in a string is replaced instead of making dump() throw, so text taken from a
// client cannot turn an answer into a 500.
void reply(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) { reply(res, status, {{"error", why}}); }

// The day a recording counts for: today's (UTC) when it starts from today's seed, or
// yesterday's, for a climb begun before midnight and sent after.
std::string dayOfSeed(uint64_t seed) {
    // Read once, so both candidates come from the same day even if midnight passes meanwhile.
    // Different days give different seeds, so at most one matches; "" means the run belongs to no
    // daily board.
    const long today = daily::today();
    for (long d : {today, today - 1})
        if (daily::seedOfDay(d) == seed) return daily::dateOf(d);
    return "";
}

}  // namespace

// The limiters read opt_, not options, which has been moved from by then; this relies on opt_
// being declared before them in the class. The constructor only registers handlers: nothing
// listens until bind() and run().
BoardServer::BoardServer(Database& db, Verifier& verifier, ServerOptions options)
    : db_(db),
      verifier_(verifier),
      opt_(std::move(options)),
      http_(std::make_unique<httplib::Server>()),
      submits_(opt_.submitsPerMinute, opt_.submitBurst),
      reads_(opt_.readsPerMinute, opt_.readBurst) {
    httplib::Server& s = *http_;
    const int threads = opt_.httpThreads;
    // httplib calls this when it starts listening and owns the pool it returns.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // A gzip body is unpacked by the library as it arrives; the reader below caps what comes out.
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);

    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zundo-board: %s\n", e.what());  // the details stay in the log
        } catch (...) {
        }
        refuse(res, 500, "the board could not answer; try again later");
    });
    // httplib also comes here for errors the handlers answered themselves; their body is already
    // set and must keep its more precise reason.
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        const char* why = res.status == 404 ? "no such address (see docs/board.md)"
                        : res.status == 413 ? "the body is larger than 4 MiB"
                        : res.status == 415 ? "unsupported Content-Encoding (gzip or none)"
                        : res.status == 405 ? "method not allowed here"
                                            : "bad request";
        refuse(res, res.status, why);
    });

    s.Post("/api/runs", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& read) {
        int wait = 0;
        // Checked before the body is read, so a refused client costs little. The unread body is
        // why the connection is marked to close instead of being reused.
        if (!submits_.take(req.remote_addr, wait)) {
            res.set_header("Retry-After", std::to_string(wait));
            res.set_header("Connection", "close");
            return refuse(res, 429, "too many runs from this address; try again in " + std::to_string(wait) + " s");
        }
        const std::string packing = req.get_header_value("Content-Encoding");
        if (!packing.empty() && packing != "gzip" && packing != "identity")
            return refuse(res, 415, "unsupported Content-Encoding '" + packing.substr(0, 20) + "' (gzip or none)");
        // Only an early way out when the declared length is already too large. A missing or
        // understated length is caught by the count in the reader below.
        if (req.has_header("Content-Length") &&
            std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxBodyBytes) {
            res.set_header("Connection", "close");
            return refuse(res, 413, "the body is larger than 4 MiB");
        }
        std::string body;
        bool tooBig = false;
        // Counts the bytes after unpacking, so a small gzip body cannot grow past the cap in
        // memory. Returning false ends the read.
        const bool whole = read([&](const char* data, size_t n) {
            if (body.size() + n > kMaxBodyBytes) {
                tooBig = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        // Must come before the test of whole: a read ended by the cap also reports false and would
        // otherwise be answered 400 instead of 413.
        if (tooBig) {
            res.set_header("Connection", "close");
            return refuse(res, 413, "the body is larger than 4 MiB (unpacked)");
        }
        if (!whole) {
            res.set_header("Connection", "close");
            return refuse(res, 400, packing == "gzip" ? "the body could not be unpacked (not a whole gzip stream)"
                                                      : "the body could not be read whole");
        }
        Submission sub;
        RecordingFacts facts;
        // An empty string means the submission was accepted and sub and facts are filled.
        if (std::string why = readSubmission(body, sub, facts); !why.empty()) return refuse(res, 400, why);
        NewRun run;
        run.id = randomId();
        // The hash has to be taken before the recording is moved into run below.
        run.recHash = sha256(sub.recording);
        run.name = sub.name;
        run.claimed = sub.height;
        run.recording = std::move(sub.recording);
        run.seed = std::to_string(facts.seed);
        run.day = dayOfSeed(facts.seed);
        checkProgress(facts.store, &run.level);  // the level shown beside the height; a bad one is rejected later
        run.createdMs = nowMs();
        bool isNew = false;
        // For a recording and claim already stored, this is the earlier row, so the client gets
        // that run's id and current status with 200, and the new id is dropped. Only a new run has
        // work to wake a worker for.
        const RunRow stored = db_.submit(run, isNew);
        if (isNew) wake();
        reply(res, isNew ? 202 : 200, {{"id", stored.id}, {"status", stored.status}});
    });

    // The pattern takes any text without a slash, so a malformed id gets the 400 below rather than
    // the general 404.
    s.Get(R"(/api/runs/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
        int wait = 0;
        if (!reads_.take(req.remote_addr, wait)) {
            res.set_header("Retry-After", std::to_string(wait));
            return refuse(res, 429, "too many requests from this address; try again in " + std::to_string(wait) + " s");
        }
        const std::string id = req.matches[1];
        if (!runId(id)) return refuse(res, 400, "a run's id is 32 hexadecimal digits");
        const std::optional<RunRow> r = db_.find(id);
        if (!r) return refuse(res, 404, "no run " + id);
        nlohmann::json j;
        j["status"] = r->status;
        // A pending or rejected run shows the height it claimed; the replayed height appears only
        // once verified.
        j["height"] = r->status == "verified" && r->height ? *r->height : r->claimed;
        j["rank"] = nullptr;
        j["allTimeRank"] = nullptr;
        if (r->status == "verified" && r->height) {
            const int all = db_.rankOf("", *r->height, r->name);
            j["allTimeRank"] = all;
            // A run outside the daily climb has no board of its own day, so its rank is the
            // all-time one.
            j["rank"] = r->day.empty() ? all : db_.rankOf(r->day, *r->height, r->name);
        }
        j["day"] = r->day.empty() ? nlohmann::json(nullptr) : nlohmann::json(r->day);
        j["reason"] = r->reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(r->reason);
        reply(res, 200, j);
    });

    s.Get("/api/board", [this](const httplib::Request& req, httplib::Response& res) {
        int wait = 0;
        if (!reads_.take(req.remote_addr, wait)) {
            res.set_header("Retry-After", std::to_string(wait));
            return refuse(res, 429, "too many requests from this address; try again in " + std::to_string(wait) + " s");
        }
        std::string day;
        if (req.has_param("day")) {
            day = req.get_param_value("day");
            if (daily::dayOf(day) < 0) return refuse(res, 400, "day: not a date YYYY-MM-DD");
        }
        int limit = 10;
        if (req.has_param("limit")) {
            const std::string v = req.get_param_value("limit");
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // *end catches trailing text such as "10x", and a number too large for long comes back
            // as LONG_MAX and fails the upper bound.
            if (v.empty() || *end || n < 1 || n > 100) return refuse(res, 400, "limit: a whole number from 1 to 100");
            limit = static_cast<int>(n);
        }
        res.status = 200;
        res.set_content(boardJson(day, limit), "application/json");
    });

    if (!opt_.staticDir.empty()) s.set_mount_point("/", opt_.staticDir);
}

// Workers use the database, the verifier and this object's mutexes, so they are joined before any
// member goes. A replay under way is finished first, and both references must outlive the server.
BoardServer::~BoardServer() {
    stop();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

// The key joins day and limit: "2027-01-02/10" for a day, "/10" for all time. The age counts from
// before the query, so an entry is never taken for fresher than its data.
std::string BoardServer::boardJson(const std::string& day, int limit) {
    const std::string key = day + "/" + std::to_string(limit);
    const double now = nowSeconds();
    {
        std::lock_guard<std::mutex> g(cacheM_);
        for (const Cached& c : cache_)
            if (c.key == key && now - c.at < 1.0) return c.body;
    }
    // The query runs without cacheM_, so a slow database does not hold up cached answers. Two
    // requests may therefore both miss; the search below makes the later one overwrite the entry
    // instead of adding a second.
    nlohmann::json list = nlohmann::json::array();
    for (const BoardRow& b : db_.board(day, limit))
        list.push_back({{"rank", b.rank}, {"name", b.name}, {"height", b.height}, {"level", b.level}, {"at", isoTime(b.atMs)}});
    std::string body = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard<std::mutex> g(cacheM_);
    for (Cached& c : cache_)
        if (c.key == key) {
            c.body = body;
            c.at = now;
            return body;
        }
    // Stale entries are not removed one by one; dropping them all here bounds the memory that many
    // different days and limits can take.
    if (cache_.size() > 256) cache_.clear();
    cache_.push_back({key, body, now});
    return body;
}

bool BoardServer::bind(std::string& error) {
    if (opt_.port == 0) {
        port_ = http_->bind_to_any_port(opt_.host);
        if (port_ <= 0) {
            error = "cannot listen on " + opt_.host;
            return false;
        }
    } else {
        if (!http_->bind_to_port(opt_.host, opt_.port)) {
            error = "cannot listen on " + opt_.host + ":" + std::to_string(opt_.port) + " (in use?)";
            return false;
        }
        port_ = opt_.port;
    }
    return true;
}

// runStarted_ is set before the workers start, because a worker that loses its verifier may call
// stop() at once, and stop() waits for the listening loop only if it sees this flag.
void BoardServer::run() {
    runStarted_ = true;
    for (int k = 0; k < opt_.workers; ++k) workers_.emplace_back([this, k] { work(k); });
    if (!stopping_) http_->listen_after_bind();
    listenEnded_ = true;
}

void BoardServer::stop() {
    stopping_ = true;
    wake();
    if (!http_) return;
    // httplib stops only a loop that is listening: a stop asked while run() is on its way there
    // would be lost, and the server would serve on. Wait for the loop to begin (or run() to skip
    // it, having seen stopping_).
    while (runStarted_ && !listenEnded_ && !http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    http_->stop();
}

// The count changes under the mutex so that a waiting worker cannot miss it between its test and
// its sleep. Only one worker is notified; at a stop the others notice within their 200 ms wait.
void BoardServer::wake() {
    {
        std::lock_guard<std::mutex> g(wakeM_);
        ++wakes_;
    }
    wakeCv_.notify_one();
}

// Each pass owns at most one job, and leaving the pass destroys it, which lets go of a run that
// was not finished.
void BoardServer::work(int lane) {
    while (!stopping_) {
        std::unique_ptr<Job> job;
        try {
            job = db_.claim();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zundo-board: taking a job: %s\n", e.what());
        }
        // A failed claim also ends up here, so a database that is down is retried after a pause
        // and not in a tight loop.
        if (!job) {
            // Nothing pending: wait for a submission here, or look again soon (another server's).
            std::unique_lock<std::mutex> g(wakeM_);
            const long seen = wakes_;
            wakeCv_.wait_for(g, std::chrono::milliseconds(200), [&] { return wakes_ != seen || stopping_; });
            continue;
        }
        // A recording replayed before replays the same: its height is known.
        std::optional<int> height;
        std::string why;
        Verdict v;
        try {
            // A stored result without a height means the replay did not reach one, and the stored
            // reason is then used. With a height, the reason is worked out anew below, since this
            // run may claim a different one.
            if (db_.knownReplay(job->recHash, height, why)) {
                v.reached = height.has_value();
                v.height = height.value_or(0);
                v.reason = why;
            } else {
                v = verifier_.verify(lane, job->recording);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zundo-board: %s\n", e.what());
            continue;  // the job goes back (its transaction rolls back, or it leaves our hands)
        }
        if (v.unavailable) {
            // Without its verifier a server can only pile runs up: it stops, for whatever keeps it
            // running to start it again (the run stays pending for the next taker).
            std::fprintf(stderr, "zundo-board: %s; run %s stays pending; stopping\n", v.reason.c_str(), job->id.c_str());
            verifierLost_ = true;
            stop();
            return;
        }
        // The match must be exact: a claim of 120 whose replay reaches 118 is rejected, with 118
        // stored as its height.
        const bool ok = v.reached && v.height == job->claimed;
        std::string reason;
        if (v.reached && !ok)
            reason = "claims " + std::to_string(job->claimed) + "; the replay reaches " + std::to_string(v.height);
        else if (!v.reached)
            reason = v.reason;
        try {
            db_.finish(*job, ok, v.reached ? std::optional<int>(v.height) : std::nullopt, reason, nowMs());
            // Boards list only verified runs, so a rejection leaves the cached answers as they
            // are.
            if (ok) {
                std::lock_guard<std::mutex> g(cacheM_);
                cache_.clear();
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zundo-board: writing run %s: %s\n", job->id.c_str(), e.what());
        }
    }
}

}  // namespace board
