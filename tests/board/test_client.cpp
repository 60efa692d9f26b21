// The game's side of the board: a climb is sent only once a name is set; offline it waits in
// the outbox beside the save, and it is sent when the board is back.
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/board/BoardFixture.h"

namespace {

using nlohmann::json;

class Client : public boardtest::BoardTest {
protected:
    // One idle climb from the start of the scene, played against the board at `port`.
    testsupport::RunResult climb(int port, int seed) {
        testsupport::writeFile(path("progress.json"), boardtest::kProgress);
        return run({"--headless", "--scene", "GamePlay", "--seed", std::to_string(seed), "--frames", "900", "--save",
                    path("progress.json"), "--board", "http://127.0.0.1:" + std::to_string(port) + "/"});
    }
    json state() { return json::parse(testsupport::readFile(path("board.json"))); }
    json board(int port) {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/api/board");
        return r && r->status == 200 ? json::parse(r->body) : json{{"error", "no answer"}};
    }
};

TEST_F(Client, NothingIsSentBeforeANameIsSet) {
    const int port = startServer();
    ASSERT_GT(port, 0);
    auto r = climb(port, 5);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(board(port), json::array());
    // No outbox: the climb was not kept either.
    if (std::filesystem::exists(path("board.json"))) EXPECT_EQ(state()["outbox"], json::array());
}

TEST_F(Client, AClimbPlayedOfflineIsSentWhenTheBoardIsBack) {
    int port = startServer();
    ASSERT_GT(port, 0);
    stopServer();  // the board is down
    testsupport::writeFile(path("board.json"), R"({"name": "  Dee "})");
    auto offline = climb(port, 6);
    ASSERT_EQ(offline.code, 0) << offline.err;
    const json kept = state();
    ASSERT_EQ(kept["outbox"].size(), 1u);
    EXPECT_EQ(kept["name"], "Dee");
    const int height = kept["outbox"][0]["height"];
    EXPECT_GT(height, 0);

    ASSERT_EQ(startServer({"--listen", "127.0.0.1:" + std::to_string(port)}), port);
    // The next start sends what waited (and the climb it plays); a slow board may take a few
    // starts (each gives the outbox a last try as it quits).
    auto back = climb(port, 7);
    ASSERT_EQ(back.code, 0) << back.err;
    for (int start = 0; start < 30 && !state()["outbox"].empty(); ++start) {
        auto again = run({"--headless", "--scene", "GamePlay", "--frames", "1", "--save", path("progress.json"), "--board",
                          "http://127.0.0.1:" + std::to_string(port) + "/"});
        ASSERT_EQ(again.code, 0) << again.err;
    }
    EXPECT_EQ(state()["outbox"].size(), 0u);
    const json list = board(port);
    ASSERT_EQ(list.size(), 1u) << list.dump();  // one name, its best run
    EXPECT_EQ(list[0]["name"], "Dee");
    EXPECT_GE(list[0]["height"].get<int>(), height);
}

}  // namespace
