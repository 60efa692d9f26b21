// zundo-board over HTTP on a throwaway SQLite file: real climbs are verified and ranked,
// forged, repeated and hostile submissions are refused with reasons, and a server killed
// half-way loses no accepted run and decides each exactly once after its restart.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/DailySeed.h"
#include "board/Database.h"
#include "tests/board/BoardFixture.h"

namespace {

using boardtest::Made;
using nlohmann::json;

// The buffer is sized from deflateBound, so one deflate call with Z_FINISH can write the whole
// stream. As in unpacking, 15 + 16 asks zlib for the gzip wrapper, which is what the
// Content-Encoding header announces.
std::string gzip(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A request written by hand (headers only): what a client that announces a body too large hears.
std::string rawAnswer(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buf[4096];
        // Reads until the server closes the connection, so the request has to ask for "Connection:
        // close" or the loop would wait on an open connection. If connecting or sending failed,
        // the result stays empty.
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

// Building the body through the JSON library escapes the quotes and line breaks of a recording,
// which would otherwise break the string it is carried in.
std::string runBody(const std::string& name, int height, const std::string& recording) {
    return json{{"name", name}, {"height", height}, {"recording", recording}}.dump();
}

// Submitting and deciding are separate steps on this server: post() returns the immediate answer
// with the run's id, and decided() follows that id until the verdict is there. Tests read
// "verified" or "rejected" from the second, not from the status code of the first.
class Server : public boardtest::BoardTest {
protected:
    httplib::Result post(httplib::Client& c, const std::string& body, bool packed = false) {
        httplib::Headers h;
        // The header and the packing go together: the server is told gzip exactly when the body is
        // packed.
        if (packed) h.emplace("Content-Encoding", "gzip");
        return c.Post("/api/runs", h, packed ? gzip(body) : body, "application/json");
    }
    // Polls the run until it is decided.
    json decided(httplib::Client& c, const std::string& id) {
        // The limit keeps a stuck run from hanging the test. When it passes, the last answer,
        // still "pending", is returned, so the caller's comparison fails and shows it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        json j;
        while (std::chrono::steady_clock::now() < deadline) {
            auto r = c.Get(("/api/runs/" + id).c_str());
            // An error answer ends the polling at once, with the server's text kept for the
            // failure message.
            if (!r || r->status != 200) return json{{"error", r ? r->body : "no answer"}};
            j = json::parse(r->body);
            if (j["status"] != "pending") return j;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return j;
    }
};

TEST_F(Server, RealClimbsAreVerifiedAndRankedForgedAndRepeatedOnesAreNot) {
    // All climbs are played before the server starts. They differ in seed and in frame timing, so
    // the replay has to reproduce more than one fixed frame length.
    const std::vector<Made> a = play("a", {"--scene", "GamePlay", "--seed", "21", "--frames", "900"});
    const std::vector<Made> b = play("b", {"--scene", "GamePlay", "--seed", "22", "--frames", "900", "--frame-dt", "0.008:0.06"});
    // The day is read once and reused for the seed, the expected date and the board queries, so
    // all of them speak of the same day even if midnight passes during the test.
    const long today = daily::today();
    const std::vector<Made> d = play("d", {"--scene", "GamePlay", "--seed", std::to_string(daily::seedOfDay(today)),
                                           "--frames", "900", "--frame-dt", "0.033333333"});
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(d.size(), 1u);
    const int port = startServer();
    ASSERT_GT(port, 0);
    httplib::Client c("127.0.0.1", port);

    auto honest = post(c, runBody(" Ada ", a[0].height, a[0].text));
    ASSERT_TRUE(honest);
    EXPECT_EQ(honest->status, 202) << honest->body;
    const std::string id = json::parse(honest->body)["id"];
    // The same name and recording with a height one greater is taken as a new run and answered
    // 202; the false claim only shows when the climb is replayed.
    auto forged = post(c, runBody("Ada", a[0].height + 1, a[0].text));
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 202);
    // A different name does not make it a different run: the recording and height match the first
    // submission, so the answer is 200 with the first id and nothing new to decide.
    auto again = post(c, runBody("Someone else", a[0].height, a[0].text));  // the same run
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body)["id"], id);
    auto packed = post(c, runBody("Bea", b[0].height, b[0].text), true);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 202) << packed->body;
    auto daily = post(c, runBody("Cy", d[0].height, d[0].text));
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->status, 202) << daily->body;

    const json ok = decided(c, id);
    EXPECT_EQ(ok["status"], "verified") << ok.dump();
    EXPECT_EQ(ok["height"], a[0].height);
    // Seed 21 is not the daily seed, so the run belongs to no day.
    EXPECT_TRUE(ok["day"].is_null());
    const json no = decided(c, json::parse(forged->body)["id"]);
    EXPECT_EQ(no["status"], "rejected");
    // With a real height of 120 the expected text would be "claims 121; the replay reaches 120".
    EXPECT_EQ(no["reason"], "claims " + std::to_string(a[0].height + 1) + "; the replay reaches " + std::to_string(a[0].height));
    const json bea = decided(c, json::parse(packed->body)["id"]);
    EXPECT_EQ(bea["status"], "verified") << bea.dump();
    const json cy = decided(c, json::parse(daily->body)["id"]);
    EXPECT_EQ(cy["status"], "verified") << cy.dump();
    EXPECT_EQ(cy["day"], daily::dateOf(today));

    // Best per name, best first; today's board holds the daily climb only.
    std::vector<std::pair<int, std::string>> all = {{a[0].height, "Ada"}, {b[0].height, "Bea"}, {d[0].height, "Cy"}};
    // Sorting through reverse iterators puts the greatest height first, the order the board must
    // give.
    std::sort(all.rbegin(), all.rend());
    auto board = c.Get("/api/board?limit=5");
    ASSERT_TRUE(board);
    const json list = json::parse(board->body);
    ASSERT_EQ(list.size(), 3u) << board->body;
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(list[k]["name"], all[k].second);
        EXPECT_EQ(list[k]["height"], all[k].first);
        EXPECT_EQ(list[k]["level"], 1);
        EXPECT_EQ(list[k]["at"].get<std::string>().size(), 20u);
    }
    EXPECT_EQ(list[0]["rank"], 1);
    const json ada = decided(c, id);
    // A rank is one more than the number of strictly higher climbs, so equal heights share it:
    // 300, 200, 200 would rank 1, 2, 2.
    EXPECT_EQ(ada["rank"], 1 + std::count_if(all.begin(), all.end(), [&](auto& x) { return x.first > a[0].height; }));
    auto todays = c.Get(("/api/board?day=" + daily::dateOf(today)).c_str());
    ASSERT_TRUE(todays);
    const json t = json::parse(todays->body);
    ASSERT_EQ(t.size(), 1u) << todays->body;
    EXPECT_EQ(t[0]["name"], "Cy");
    EXPECT_EQ(t[0]["rank"], 1);
    // A daily climb's own rank is its place on that day's board, so it is 1 here wherever Cy
    // stands among the three on the full board.
    EXPECT_EQ(cy["rank"], 1);
    // A day without climbs is a normal answer with an empty list, not an error.
    auto other = c.Get(("/api/board?day=" + daily::dateOf(today - 3)).c_str());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "[]");
}

TEST_F(Server, BadRequestsGetAReasonAndNothingOfTheInside) {
    const int port = startServer();
    ASSERT_GT(port, 0);
    httplib::Client c("127.0.0.1", port);
    const std::string header = "# zundo recording: seed 1 screen 450x800 scene GamePlay\n# store {}\n1 dt 0.02\n";
    // 5 MiB of one byte packs into a few kilobytes.
    const std::string bomb = gzip(runBody("Ada", 1, std::string(5u << 20, 'a')));
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
        const char* says;
    };
    // The lambdas hold the client by reference and send only when the loop calls them, so the
    // requests go out one after another in table order.
    const Case cases[] = {
        {"unknown address", [&] { return c.Get("/api/nothing"); }, 404, "no such address"},
        {"bad id", [&] { return c.Get("/api/runs/'; DROP TABLE runs; --"); }, 400, "32 hexadecimal"},
        {"unknown id", [&] { return c.Get("/api/runs/0123456789abcdef0123456789abcdef"); }, 404, "no run"},
        {"bad day", [&] { return c.Get("/api/board?day=2027-02-30"); }, 400, "day:"},
        {"bad limit", [&] { return c.Get("/api/board?limit=1000"); }, 400, "limit:"},
        {"not json", [&] { return c.Post("/api/runs", "{name", "application/json"); }, 400, "not JSON"},
        {"bad name", [&] { return c.Post("/api/runs", runBody("a\u202Eb", 3, header), "application/json"); }, 400, "U+202E"},
        {"gzip bomb", [&] { return c.Post("/api/runs", {{"Content-Encoding", "gzip"}}, bomb, "application/json"); }, 413, "4 MiB"},
        {"broken gzip", [&] { return c.Post("/api/runs", {{"Content-Encoding", "gzip"}}, "\x1f\x8bnot really", "application/json"); }, 400, ""},
        {"other packing", [&] { return c.Post("/api/runs", {{"Content-Encoding", "compress"}}, "x", "application/json"); }, 415, "Content-Encoding"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto r = k.send();
        ASSERT_TRUE(r) << "no answer";
        EXPECT_EQ(r->status, k.status) << r->body;
        json j;
        // Every refusal in the table has to be a JSON object with an "error" text, including those
        // for unknown addresses and bodies that could not be unpacked.
        ASSERT_NO_THROW(j = json::parse(r->body)) << r->body;
        ASSERT_TRUE(j.contains("error"));
        const std::string why = j["error"];
        EXPECT_NE(why.find(k.says), std::string::npos) << why;
        // These words would show that a database message, an exception or a source path had leaked
        // into the answer. The search is case-sensitive, so "sqlite" and "SQL" are listed
        // separately.
        for (const char* inside : {"sqlite", "SQL", "SELECT", "exception", "board/", ".cpp"})
            EXPECT_EQ(why.find(inside), std::string::npos) << why;
    }
    // A body announced larger than 4 MiB is refused before it is read.
    const std::string big = rawAnswer(port, "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                            "Content-Length: 5000000\r\nConnection: close\r\n\r\n{");
    // Only one byte of the announced 5000000 was sent, so a server that waited for the body would
    // not have answered here. The limit of 4 MiB is 4194304 bytes.
    EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big;
    EXPECT_NE(big.find("4 MiB"), std::string::npos) << big;
    // Still serving.
    auto r = c.Get("/api/board");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(Server, OneAddressSendingTooFastIsToldToWait) {
    const int port = startServer({"--rate", "2"});  // two a minute, four at once
    ASSERT_GT(port, 0);
    httplib::Client c("127.0.0.1", port);
    std::vector<int> statuses;
    // The body "{}" is refused with 400, and such refusals still use up the allowance: four go
    // through, then the fifth and sixth get 429. At two a minute a new place opens about every 30
    // seconds, so the loop has to finish well before that.
    for (int k = 0; k < 6; ++k) {
        auto r = c.Post("/api/runs", "{}", "application/json");
        ASSERT_TRUE(r);
        statuses.push_back(r->status);
        if (r->status == 429) {
            // The wait must be a positive whole number; a missing header would make stoi throw and
            // fail the test.
            EXPECT_GT(std::stoi(r->get_header_value("Retry-After")), 0);
            EXPECT_NE(r->body.find("too many"), std::string::npos);
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{400, 400, 400, 400, 429, 429}));
}

TEST_F(Server, AServerKilledHalfWayLosesNoRunAndDecidesEachOnce) {
    std::vector<Made> climbs;
    // Playing the six climbs first lets the posts follow each other quickly, so the kill below
    // comes while runs are still waiting.
    for (int s = 0; s < 6; ++s) {
        auto m = play("k" + std::to_string(s), {"--scene", "GamePlay", "--seed", std::to_string(40 + s), "--frames", "900"});
        ASSERT_EQ(m.size(), 1u);
        climbs.push_back(m[0]);
    }
    int port = startServer();
    ASSERT_GT(port, 0);
    std::vector<std::string> ids;
    {
        httplib::Client c("127.0.0.1", port);
        for (const Made& m : climbs) {
            // All six use one name. The board would list only the best of them, but each run still
            // has to get its own verdict.
            auto r = post(c, runBody("K", m.height, m.text));
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 202);
            ids.push_back(json::parse(r->body)["id"]);
        }
    }
    // SIGKILL leaves the server no chance to save anything, so whatever it answered with 202 must
    // already be on disk.
    stopServer(SIGKILL);  // with replays under way or not yet begun
    port = startServer();
    ASSERT_GT(port, 0);
    // The restarted server may have another port, so the old client cannot be reused; the ids from
    // before the kill must still be known.
    httplib::Client c("127.0.0.1", port);
    for (const std::string& id : ids) EXPECT_EQ(decided(c, id)["status"], "verified");
    // The server is stopped before the database is opened here, so the counts are final and
    // nothing else is writing.
    stopServer();
    std::string error;
    auto db = board::openDatabase("sqlite:" + path("board.db"), error);
    ASSERT_TRUE(db) << error;
    // Six results with a maximum of one per run rule out a run decided twice: a second verdict for
    // one of them would give 7 and 2.
    const board::Counts n = db->counts();
    EXPECT_EQ(n.verified, 6);
    EXPECT_EQ(n.pending, 0);
    EXPECT_EQ(n.results, 6);
    EXPECT_EQ(n.mostResults, 1);
}

TEST_F(Server, AServerWhoseVerifierIsGoneStopsAndKeepsTheRunPending) {
    const std::vector<Made> a = play("v", {"--scene", "GamePlay", "--seed", "31", "--frames", "900"});
    ASSERT_EQ(a.size(), 1u);
    const int port = startServer();
    ASSERT_GT(port, 0);
    // The verifier is the server's child; kill it.
    const std::string children = testsupport::readFile("/proc/" + std::to_string(server) + "/task/" +
                                                       std::to_string(server) + "/children");
    // The children file lists process ids separated by spaces, and stoi below takes the first.
    // This relies on the verifier being the server's first child.
    ASSERT_FALSE(children.empty());
    const pid_t verifier = std::stoi(children);
    kill(verifier, SIGKILL);
    httplib::Client c("127.0.0.1", port);
    auto r = post(c, runBody("Vic", a[0].height, a[0].text));
    ASSERT_TRUE(r);
    // 202 means the run was accepted, not verified, so it is expected even though no verifier is
    // left.
    EXPECT_EQ(r->status, 202);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // With WNOHANG waitpid returns 0 while the server still runs, which lets the loop give up
    // after 30 seconds instead of blocking.
    while ((ended = waitpid(server, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ended, server) << "the server goes on without its verifier";
    // The process has been reaped, so its id may be given to another one. Clearing the field keeps
    // later code from signalling or waiting for it.
    server = -1;
    // The server must leave by its own exit with status 1; ending by a signal would make WIFEXITED
    // false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(testsupport::readFile(path("server.log")).find("stopping"), std::string::npos);
    // Started again, it verifies the run that waited.
    const int again = startServer();
    ASSERT_GT(again, 0);
    httplib::Client d("127.0.0.1", again);
    // The id comes from the answer of the first server, so this follows the same run across the
    // restart.
    EXPECT_EQ(decided(d, json::parse(r->body)["id"])["status"], "verified");
}

}  // namespace

// SIGTERM the moment the server says where it serves (its loop may not be listening yet) stops
// it, every time, by its own way out: a stop asked that early used to be lost about one start in
// thirty, and the server served on. The line is read from a pipe, to ask as early as a script can.
TEST_F(Server, AStopAskedAsSoonAsTheServerServesIsNeverLost) {
    // A loss that strikes one start in thirty would slip through fifty starts with a chance of
    // (29/30)^50, about 18 percent. Fewer starts would make a pass say less.
    for (int start = 0; start < 50; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // These actions run in the child in this order: its standard output becomes the pipe, its
        // errors are discarded, and the reading end is closed.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        // A new database for each start keeps one round from depending on what the previous one
        // left behind.
        const std::string db = "sqlite:" + path("stop-" + std::to_string(start) + ".db");
        std::vector<std::string> args{ZUNDO_BOARD_BINARY, "--db", db, "--listen", "127.0.0.1:0", "--workers", "2",
                                      "--content", ZUNDO_SOURCE_DIR "/content"};
        std::vector<char*> argv;
        // The pointers refer to the strings in `args`, which must stay unchanged until the spawn;
        // the list has to end with a null pointer.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, ZUNDO_BOARD_BINARY, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up its copy of the writing end. Otherwise a server that died before
        // printing would leave the read below waiting, as the pipe would never reach its end.
        close(out[1]);
        ASSERT_EQ(spawned, 0);
        // Reading one byte at a time stops exactly at the line break, so the signal follows
        // without waiting for more output.
        char c = 0;
        std::string line;
        while (c != '\n' && read(out[0], &c, 1) == 1) line += c;
        close(out[0]);
        ASSERT_NE(line.find("serving http://127.0.0.1:"), std::string::npos) << line;
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A server that did not stop is killed and reaped here, so none is left running. `done`
        // stays 0, and the assertion below reports the failure.
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_GT(done, 0) << "the server served on after SIGTERM";
        // A SIGTERM that arrives before a handler is in place would end the process by signal, and
        // WIFEXITED would be false. Only a normal exit with status 0 passes.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it did not stop by its own way out";
    }
}
