#pragma once
// Runs the zundo executable on the real content in a private folder (save files, recordings,
// dumps), for the record, replay, autoplay and soak tests.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct RunResult {
    int code = -1;
    std::string out, err;
};

inline std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& p, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zundo-replay-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { if (!std::getenv("ZUNDO_KEEP_TEST_DIR")) std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // zundo with the real content and `args`, from the test folder, with XDG_DATA_HOME inside
    // it (so a run that forgets --save is seen: it writes there). `env` holds NAME=VALUE words
    // for the game's environment. The shell becomes the game (exec), so its pid is the game's.
    std::string command(const std::vector<std::string>& args, const std::string& env = "") const {
        std::string cmd = "cd " + shellQuote(dir) + " && exec env XDG_DATA_HOME=" + shellQuote(dir + "/xdg") + " " + env +
                          " " + shellQuote(ZUNDO_BINARY) + " --content " + shellQuote(ZUNDO_SOURCE_DIR "/content");
        for (const std::string& a : args) cmd += " " + shellQuote(a);
        return cmd;
    }

    RunResult run(const std::vector<std::string>& args, const std::string& env = "") const {
        const std::string outFile = path("stdout.txt"), errFile = path("stderr.txt");
        const std::string cmd = command(args, env) + " >" + shellQuote(outFile) + " 2>" + shellQuote(errFile) + " </dev/null";
        RunResult r;
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readFile(outFile);
        r.err = readFile(errFile);
        return r;
    }

    // Starts `command(args, env)` with output to `log` and returns the game's pid.
    pid_t spawn(const std::vector<std::string>& args, const std::string& env, const std::string& log) const {
        std::string sh = command(args, env) + " >" + shellQuote(log) + " 2>&1 </dev/null";
        char a0[] = "sh", a1[] = "-c";
        char* argv[] = {a0, a1, sh.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
        return pid;
    }

    std::string dir;
};

}  // namespace testsupport
