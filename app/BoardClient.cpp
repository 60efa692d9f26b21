/*
 * Sends finished climbs to a board server and brings back its ranking lists, with the network work
 * on a thread of its own so the game never waits for a reply. A climb enters the outbox, the
 * worker writes the outbox to the state file, posts the climb, polls for a verdict and then
 * fetches the lists again. What the worker learns goes into learned_, learnedRank_ and learnedSeq_
 * under m_, and pump() copies it to view_ and rank_, so pump() has to be called regularly. The
 * worker reads sharedName_, never name_, which belongs to the calling side and is used there
 * without the lock.
 */
#include "app/BoardClient.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/HttpClient.h"
#include "board/DailySeed.h"
#include "board/Submission.h"
#include "platform/engine/Engine.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

BoardClient::BoardClient(std::string url, std::string stateFile) : url_(std::move(url)), stateFile_(std::move(stateFile)) {}

// stop_ is set under m_ so the worker cannot miss it between testing its condition and going to
// sleep. The join waits for a request under way to return.
BoardClient::~BoardClient() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool BoardClient::validUrl(const std::string& url, std::string& why) {
    std::string host, prefix;
    int port = 0;
    if (!http::splitUrl(url, host, port, prefix)) {
        why = "'" + url + "' is not http://HOST[:PORT]/";
        return false;
    }
    return true;
}

void BoardClient::start(eng::Engine& engine, std::function<void(const Climb&)> also) {
    signal(SIGPIPE, SIG_IGN);  // a server that goes away mid-request is an error, not the end of the game
    attach(engine, [this, also](Climb&& c) {
        // The other listener comes first, because onClimb moves the recording out of the climb.
        if (also) also(c);
        onClimb(std::move(c));
    });
    // The name and the climbs not sent yet, from an earlier start. A broken file is moved aside.
    std::ifstream in(stateFile_);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        try {
            const json j = json::parse(ss.str());
            std::string name;
            // The name is read before the outbox, since it stands in for a climb stored without
            // one. A name that checkName no longer accepts is ignored.
            if (j.contains("name") && j["name"].is_string() && board::checkName(j["name"].get<std::string>(), name).empty())
                name_ = name;
            if (j.contains("outbox") && j["outbox"].is_array())
                for (const json& o : j["outbox"])
                    if (o.is_object() && o.value("recording", json()).is_string() && o.value("height", json()).is_number_integer())
                        outbox_.push_back({o.value("name", name_), o["recording"].get<std::string>(), o["height"].get<int>(), 0});
        } catch (const std::exception&) {
            std::error_code ec;
            std::filesystem::rename(stateFile_, stateFile_ + ".broken", ec);
            std::fprintf(stderr, "zundo: %s is not the board's state file; moved aside\n", stateFile_.c_str());
        }
    }
    sharedName_ = name_;
    view_.status = "LOADING...";
    // The worker starts last: the fields above are filled without the lock, which is only right
    // while no second thread exists.
    worker_ = std::thread([this] { work(); });
}

void BoardClient::pump() {
    std::lock_guard<std::mutex> g(m_);
    if (!fresh_) return;
    fresh_ = false;
    // While a name is being typed the prompt stays up, though the lists beneath it are renewed.
    const std::string shownStatus = typing_ ? view_.status : learned_.status;
    view_ = learned_;
    if (typing_) view_.status = shownStatus;
    // Only the word on the latest climb is shown: if climb 1 gets its verdict after climb 2 has
    // ended, climbs_ is 2 and the verdict is passed over.
    if (learnedSeq_ == climbs_ && !learnedRank_.empty()) rank_ = learnedRank_;
}

// Gives the outbox up to this many seconds to empty, cutting short any wait between retries. A
// climb leaves the outbox only when send() is done with it, so this can include the wait for its
// verdict. Without a name nothing can be sent, so it returns at once.
void BoardClient::finish(double seconds) {
    std::unique_lock<std::mutex> g(m_);
    if (!worker_.joinable()) return;
    hurry_ = true;
    cv_.notify_all();
    cv_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return outbox_.empty() || sharedName_.empty(); });
}

size_t BoardClient::outboxSize() const {
    std::lock_guard<std::mutex> g(m_);
    return outbox_.size();
}

void BoardClient::onClimb(Climb&& c) {
    ++climbs_;
    // A climb made without a name is not queued, so setting a name later does not send it.
    if (name_.empty()) {
        rank_ = "SET A NAME ON THE BOARD TO SEND CLIMBS";
        return;
    }
    rank_ = "SENDING...";
    std::lock_guard<std::mutex> g(m_);
    // The name is stored with the climb, so a later change of name leaves queued climbs under the
    // old one.
    outbox_.push_back({name_, std::move(c.recording), c.height, climbs_});
    dirty_ = true;
    cv_.notify_all();
}

std::string BoardClient::playerName() const { return typing_ ? draft_ + "_" : name_; }

void BoardClient::editName() {
    typing_ = true;
    draft_ = name_;
    view_.status = "TYPE YOUR NAME, ENTER TO KEEP IT";
}

void BoardClient::typed(std::string_view utf8) {
    if (!typing_) return;
    std::string next = draft_ + std::string(utf8), trimmed;
    const std::string why = board::checkName(next, trimmed);
    // These complaints cannot be cured by typing on, so the input is refused; any other is let
    // through until Keep checks the whole name. The test relies on the wording of checkName's
    // messages.
    if (why.find("longer") != std::string::npos || why.find("printable") != std::string::npos || why.find("UTF-8") != std::string::npos)
        return;  // the character does not go in
    draft_ = next;
}

void BoardClient::edit(Edit e) {
    if (!typing_) return;
    if (e == Edit::Erase) {
        while (!draft_.empty() && (static_cast<unsigned char>(draft_.back()) & 0xC0) == 0x80) draft_.pop_back();
        if (!draft_.empty()) draft_.pop_back();
        return;
    }
    typing_ = false;
    view_.status.clear();
    std::string trimmed;
    // A draft that fails the check is dropped and the earlier name stays.
    if (e == Edit::Keep && board::checkName(draft_, trimmed).empty()) {
        name_ = trimmed;
        std::lock_guard<std::mutex> g(m_);
        sharedName_ = name_;
        dirty_ = true;
        cv_.notify_all();
    }
}

void BoardClient::refresh() {
    std::lock_guard<std::mutex> g(m_);
    wantBoard_ = true;
    cv_.notify_all();
}

void BoardClient::playToday() {
    if (engine_) engine_->setNextFreshSeed(daily::seedOfDay(daily::today()));
}

void BoardClient::save() {
    // Worker thread, with m_ held by the caller.
    json j;
    j["name"] = sharedName_;
    j["outbox"] = json::array();
    for (const Item& i : outbox_) j["outbox"].push_back({{"name", i.name}, {"height", i.height}, {"recording", i.recording}});
    // Written beside the state file and renamed over it, so an interrupted write leaves the
    // previous file whole.
    const std::string tmp = stateFile_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump();
        if (!out.flush()) return;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, stateFile_, ec);
}

void BoardClient::work() {
    std::unique_lock<std::mutex> g(m_);
    int failures = 0;
    Clock::time_point nextTry = Clock::now();
    bool first = true;
    // Each round does one job and starts over, because flags and outbox may have changed while m_
    // was released. Saving comes before the network, so a new climb is on disk before the attempt
    // to send it.
    while (!stop_) {
        if (dirty_) {
            save();
            dirty_ = false;
        }
        if (wantBoard_ || first) {
            // Cleared before the fetch, so a refresh() arriving during it causes another.
            wantBoard_ = first = false;
            g.unlock();
            fetchBoard();
            g.lock();
            continue;
        }
        if (hurry_) {
            hurry_ = false;
            nextTry = Clock::now();
        }
        if (!outbox_.empty() && !sharedName_.empty() && Clock::now() >= nextTry) {
            Item item = outbox_.front();
            g.unlock();
            std::string word;
            const bool done = send(item, word);
            g.lock();
            if (done) {
                // Still the item just sent: new climbs join at the back, and only this thread
                // removes any.
                if (!outbox_.empty()) outbox_.pop_front();
                save();
                failures = 0;
                wantBoard_ = true;  // the lists may hold the new run
            } else {
                ++failures;
                // The wait doubles with each failure in a row: 2 s, 4 s, 8 s, up to 256 s after
                // the eighth, then 300 s. Capping the shift at 9 keeps it from overflowing.
                nextTry = Clock::now() + std::chrono::seconds(std::min(300, 1 << std::min(failures, 9)));
            }
            learnedSeq_ = item.seq;
            learnedRank_ = word;
            fresh_ = true;
            cv_.notify_all();  // finish() may be waiting
            continue;
        }
        const auto until = outbox_.empty() || sharedName_.empty() ? Clock::now() + std::chrono::seconds(60) : nextTry;
        // A new climb needs no test of its own here, as onClimb sets dirty_ along with it.
        cv_.wait_until(g, until, [&] { return stop_ || dirty_ || wantBoard_ || hurry_; });
    }
    // Catches a change that came in together with the stop, which the loop did not get round to
    // saving.
    if (dirty_) save();
}

// Returns true when the item is finished with, whether accepted or refused for good, and false
// when it should stay queued for another try. Called without m_, on a copy of the item.
bool BoardClient::send(Item& item, std::string& word) {
    std::string host, prefix;
    int port = 0;
    http::splitUrl(url_, host, port, prefix);
    const http::Timeouts t;
    const std::string body = json{{"name", item.name}, {"height", item.height}, {"recording", item.recording}}.dump();
    http::Reply reply;
    const http::Reply* r = http::request(host, port, "POST", prefix + "/api/runs", body, true, t, reply) ? &reply : nullptr;
    if (!r) {
        word = "OFFLINE: WILL SEND LATER";
        return false;
    }
    if (r->status == 429 || r->status >= 500) {
        word = "BOARD BUSY: WILL SEND LATER";
        return false;
    }
    std::string id;
    try {
        const json j = json::parse(r->body);
        if (r->status != 200 && r->status != 202) {
            word = "NOT SENT: " + upper(j.value("error", std::string("refused"))).substr(0, 60);
            return true;  // the board will never take it: out of the outbox
        }
        id = j.at("id").get<std::string>();
    } catch (const std::exception&) {
        word = "BOARD BUSY: WILL SEND LATER";
        return false;
    }
    // Sent: wait for the replay's verdict (a busy board takes a while; the climb is safe there).
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(m_);
            // Leaving early still returns true below: the board has given the climb an id, so it
            // need not be posted again.
            if (stop_) break;
        }
        http::Reply q;
        // A failed request or an unreadable reply counts as no verdict yet, and the loop asks
        // again until the deadline.
        if (http::request(host, port, "GET", prefix + "/api/runs/" + id, "", false, t, q) && q.status == 200) {
            try {
                const json j = json::parse(q.body);
                const std::string status = j.at("status");
                if (status == "verified") {
                    const bool today = j["day"].is_string();
                    word = "#" + std::to_string(j["rank"].get<int>()) + (today ? " TODAY" : " ALL TIME");
                    return true;
                }
                if (status == "rejected") {
                    word = "NOT COUNTED: " + upper(j.value("reason", std::string())).substr(0, 60);
                    return true;
                }
            } catch (const std::exception&) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    word = "SENT: THE BOARD CHECKS IT SOON";
    return true;
}

void BoardClient::fetchBoard() {
    std::string host, prefix, name;
    int port = 0;
    http::splitUrl(url_, host, port, prefix);
    {
        std::lock_guard<std::mutex> g(m_);
        name = sharedName_;
    }
    eng::BoardView v;
    auto list = [&](const std::string& query, std::vector<eng::BoardLine>& out, int& own) -> bool {
        http::Reply r;
        if (!http::request(host, port, "GET", prefix + "/api/board?" + query, "", false, http::Timeouts{}, r) || r.status != 200)
            return false;
        try {
            for (const json& e : json::parse(r.body)) {
                eng::BoardLine l{e.at("rank").get<int>(), e.at("name").get<std::string>(), e.at("height").get<int>()};
                // The first line with the player's name gives the rank. All the lines received are
                // searched though ten are kept, so a player at rank 57 still learns it.
                if (!name.empty() && l.name == name && own == 0) own = l.rank;
                if (out.size() < 10) out.push_back(std::move(l));
            }
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };
    const bool ok = list("day=" + daily::dateOf(daily::today()) + "&limit=100", v.today, v.ownRankToday) &&
                    list("limit=100", v.allTime, v.ownRankAllTime);
    // Unless both lists arrive, neither is used: the ones learned earlier stay and only the status
    // changes.
    if (!ok) {
        std::lock_guard<std::mutex> g(m_);
        learned_.status = "OFFLINE";
        fresh_ = true;
        return;
    }
    std::lock_guard<std::mutex> g(m_);
    learned_ = std::move(v);
    fresh_ = true;
}
