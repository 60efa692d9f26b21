#pragma once
// Climbs made by the real game (zundo --climbs) and a zundo-board server on a throwaway SQLite
// file, for the board's tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/replay/RunnerFixture.h"

extern char** environ;

namespace boardtest {

// A player who has done the tutorial: PLAY leads to the climb.
inline const char* kProgress =
    R"({"version": 1, "int": {"HighScore": 150, "hasPlayed": 1, "tutorialDone": 1}, "float": {}})";

// The climbs a run of zundo recorded, by file name, with the height the game showed.
struct Made {
    std::string file, text;
    int height = 0;
};

inline std::vector<Made> climbsIn(const std::string& dir) {
    std::vector<Made> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();  // climb-N-HEIGHT.txt
        const size_t dash = name.rfind('-');
        Made m;
        m.file = e.path().string();
        m.text = testsupport::readFile(m.file);
        m.height = std::stoi(name.substr(dash + 1));
        out.push_back(std::move(m));
    }
    std::sort(out.begin(), out.end(), [](const Made& a, const Made& b) { return a.file < b.file; });
    return out;
}

class BoardTest : public testsupport::RunnerTest {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // a server that refuses a body early closes before it is all sent
        RunnerTest::SetUp();
    }
    // Plays `args` with the game and returns the climbs it recorded.
    std::vector<Made> play(const std::string& tag, std::vector<std::string> args) {
        const std::string dir = path("climbs-" + tag);
        std::filesystem::create_directories(dir);
        testsupport::writeFile(path("progress-" + tag + ".json"), kProgress);
        args.insert(args.end(), {"--headless", "--save", path("progress-" + tag + ".json"), "--climbs", dir});
        const testsupport::RunResult r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return climbsIn(dir);
    }

    // Starts zundo-board on a SQLite file in the test folder; returns its port (0 on failure).
    int startServer(const std::vector<std::string>& extra = {}, const std::string& db = "board.db") {
        const std::string log = path("server.log");
        std::filesystem::remove(log);  // a log of an earlier server would name its port
        std::string cmd = "exec " + testsupport::shellQuote(ZUNDO_BOARD_BINARY) + " --db " +
                          testsupport::shellQuote("sqlite:" + path(db)) + " --listen 127.0.0.1:0 --workers 2 --content " +
                          testsupport::shellQuote(ZUNDO_SOURCE_DIR "/content");
        for (const std::string& a : extra) cmd += " " + testsupport::shellQuote(a);
        cmd += " >" + testsupport::shellQuote(log) + " 2>&1 </dev/null";
        char a0[] = "sh", a1[] = "-c";
        char* argv[] = {a0, a1, cmd.data(), nullptr};
        if (posix_spawn(&server, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = testsupport::readFile(log);
            const size_t at = text.find("http://127.0.0.1:");
            if (at != std::string::npos) return std::stoi(text.substr(at + 17));
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) {
                server = -1;
                ADD_FAILURE() << "the server stopped: " << text;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    void stopServer(int sig = SIGTERM) {
        if (server <= 0) return;
        kill(server, sig);
        waitpid(server, nullptr, 0);
        server = -1;
    }

    void TearDown() override {
        stopServer();
        RunnerTest::TearDown();
    }

    pid_t server = -1;
};

}  // namespace boardtest
