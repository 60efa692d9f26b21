// A session played in a real window (Xvfb, driven by xdotool: mouse clicks and drags, keys, a
// resize) is recorded, then replayed headless: the state dumps are the very same. The test acts
// on what the window's own dumps show (every few frames), never after a fixed time, so it plays
// the same on a fast machine and on a slow one (two cores, a sanitized build).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "tests/replay/RunnerFixture.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using testsupport::readFile;
using testsupport::shellQuote;
using testsupport::splitLines;

class WindowReplay : public testsupport::RunnerTest {
protected:
    // Runs one xdotool command line on the test's display; false when it fails.
    bool xdotool(const std::string& args) const {
        const std::string cmd = "DISPLAY=" + display + " timeout 20 xdotool " + args + " >" +
                                shellQuote(path("xdotool.txt")) + " 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // Where a UI element's centre lies on a 450 x 800 screen, from a headless dump of frame
    // `frame` (world position; the camera sits at the origin and shows 10 units of height).
    bool elementCentre(const std::string& name, long frame, int& x, int& y) {
        auto r = run({"--headless", "--screen", "450x800", "--frames", std::to_string(frame), "--dump", "-", "--save",
                      path("find-save.json")});
        const size_t at = r.out.find("\"/Canvas/" + name + "\":{\"active\":true,\"x\":");
        if (r.code != 0 || at == std::string::npos) return false;
        float wx = 0, wy = 0;
        if (std::sscanf(r.out.c_str() + r.out.find("\"x\":", at), "\"x\":%f,\"y\":%f", &wx, &wy) != 2) return false;
        x = static_cast<int>((wx / 5.625f + 0.5f) * 450);
        y = static_cast<int>((0.5f - wy / 10) * 800);
        return true;
    }
    // The last whole line of the live dump, "" before the first.
    std::string lastDump() const {
        const std::string all = readFile(path("live.json"));
        const size_t end = all.rfind('\n');
        if (end == std::string::npos) return "";
        const size_t begin = all.rfind('\n', end - 1);
        return all.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
    }
    // Waits until the window's latest dump satisfies `ok` (or the game ends, or three minutes
    // pass: a safety net far beyond any machine's pace); false then.
    bool waitFor(const std::function<bool(const std::string&)>& ok, pid_t game) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < end) {
            if (ok(lastDump())) return true;
            if (waitpid(game, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The frame of a dump line.
    static long frameOf(const std::string& dump) {
        long f = -1;
        return std::sscanf(dump.c_str(), "{\"frame\":%ld", &f) == 1 ? f : -1;
    }
    std::string display;
};

// Dump tests: whether the line holds `text`, or the object NAME is active / has the state `anim`.
bool has(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }
bool active(const std::string& dump, const std::string& name) {
    return has(dump, "\"" + name + "\":{\"active\":true");
}

TEST_F(WindowReplay, AWindowSessionReplaysHeadlessToTheSameDump) {
    if (!testsupport::onPath("Xvfb") || !testsupport::onPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs both)";
    int startX = 0, startY = 0;
    ASSERT_TRUE(elementCentre("StartButton", 60, startX, startY));

    testsupport::VirtualDisplay x("1280x1024x24");
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    display = x.display;
    // The window opens 450 x 800 points, so window points are game pixels.
    const pid_t game = spawn({"--screen", "450x800", "--seed", "7", "--save", path("save.json"), "--record",
                              path("rec.txt"), "--dump", path("live.json"), "--dump-every", "3"},
                             "DISPLAY=" + display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy", path("game.log"));
    ASSERT_GT(game, 0);
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reap{game};
    ASSERT_TRUE(xdotool("search --sync --onlyvisible --name '^Zundo$'")) << readFile(path("game.log"));
    std::string window = readFile(path("xdotool.txt"));
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    const std::string w = "--window " + window + " ";
    // Waits for what the window shows; a failure says what was awaited and where the game stood.
    auto await = [&](const char* what, const std::function<bool(const std::string&)>& ok) {
        const bool seen = waitFor(ok, game);
        EXPECT_TRUE(seen) << "never saw " << what << "; the last dump:\n" << lastDump().substr(0, 600) << "\n"
                          << readFile(path("game.log"));
        return seen;
    };
    // Lets `frames` frames of the game go by.
    auto frames = [&](long n) {
        const long from = frameOf(lastDump());
        return await("the game going on", [&](const std::string& d) { return frameOf(d) >= from + n; });
    };

    // The menu: once PLAY is up (where the headless run found it), a click on it. The intro
    // runs, then the tutorial begins and waits for a swipe.
    ASSERT_TRUE(await("the menu's PLAY", [](const std::string& d) {
        return has(d, "\"scene\":\"Menu\"") && active(d, "/Canvas/StartButton") && frameOf(d) >= 60;
    }));
    ASSERT_TRUE(xdotool("mousemove " + w + std::to_string(startX) + " " + std::to_string(startY) + " click 1"));
    ASSERT_TRUE(await("the tutorial asking for a swipe", [](const std::string& d) {
        return has(d, "\"scene\":\"Tutorial\"") && has(d, "\"TutorialZundo.canChangeWall\":true");
    }));
    // A mouse swipe to the left wall; Esc pauses.
    ASSERT_TRUE(xdotool("mousemove " + w + "225 600 mousedown 1 sleep 0.05 mousemove " + w +
                        "160 600 sleep 0.05 mouseup 1"));
    ASSERT_TRUE(await("the hero on the left wall", [](const std::string& d) { return has(d, "\"anim\":\"Climbing Left\""); }));
    ASSERT_TRUE(xdotool("key " + w + "Escape"));
    ASSERT_TRUE(await("the pause", [](const std::string& d) {
        return active(d, "/Canvas/PausePanel") && has(d, "\"timeScale\":0,");
    }));
    // The player makes the window narrower, a taller phone: the game screen follows (400 x 800).
    ASSERT_TRUE(xdotool("windowsize " + window + " 400 800"));
    ASSERT_TRUE(await("the narrower screen", [&](const std::string&) {
        return readFile(path("rec.txt")).find(" screen 400 800\n") != std::string::npos;
    }));
    ASSERT_TRUE(frames(3));
    // RESUME sits 1.5625 units above the centre: 275 pixels from the top.
    ASSERT_TRUE(xdotool("mousemove " + w + "200 275 click 1"));
    ASSERT_TRUE(await("play going on", [](const std::string& d) {
        return !active(d, "/Canvas/PausePanel") && !has(d, "\"timeScale\":0,");
    }));
    // Keys: Space (a tap), Right (a swipe), M (mute); then a mouse tap.
    ASSERT_TRUE(xdotool("key " + w + "space"));
    ASSERT_TRUE(await("the key in the recording", [&](const std::string&) {
        return readFile(path("rec.txt")).find(" key space\n") != std::string::npos;
    }));
    ASSERT_TRUE(frames(20));
    ASSERT_TRUE(xdotool("key " + w + "Right"));
    ASSERT_TRUE(await("the key in the recording", [&](const std::string&) {
        return readFile(path("rec.txt")).find(" key right\n") != std::string::npos;
    }));
    ASSERT_TRUE(frames(15));
    ASSERT_TRUE(xdotool("key " + w + "m"));
    ASSERT_TRUE(await("the sound switched off and stored", [](const std::string& d) { return has(d, "\"soundMuted\":1"); }));
    ASSERT_TRUE(xdotool("mousemove " + w + "200 650 click 1"));
    ASSERT_TRUE(await("the tap in the recording", [&](const std::string&) {
        const std::string rec = readFile(path("rec.txt"));
        return rec.rfind(" up\n") != std::string::npos && rec.rfind(" up\n") > rec.find(" key m\n");
    }));
    ASSERT_TRUE(frames(10));
    // Closing: SDL turns SIGTERM into a quit, so the dump and the recording are written as on
    // any close of the window.
    kill(game, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(game, &status, 0), game);
    reap.pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << readFile(path("game.log"));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readFile(path("game.log"));

    const std::string rec = readFile(path("rec.txt"));
    const std::string live = readFile(path("live.json"));
    ASSERT_FALSE(live.empty());
    EXPECT_NE(live.find("\"scene\":\"Tutorial\""), std::string::npos) << "the click on PLAY reached the game";
    // Everything the player did is in the recording.
    std::string events;  // the recording without its frame steps
    for (const std::string& l : splitLines(rec))
        if (l.find(" dt ") == std::string::npos) events += l + "\n";
    for (const char* what : {" down ", " move ", " up\n", " key space\n", " key right\n", " key m\n",
                             " screen 400 800\n", " key escape\n"})
        EXPECT_NE(events.find(what), std::string::npos) << what << " is missing from\n" << events;

    // The replay's dumps, every third frame and the last, are the window's, line for line.
    auto replay = run({"--headless", "--input", path("rec.txt"), "--dump", path("replay.json"), "--dump-every", "3"});
    ASSERT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(readFile(path("replay.json")), live);
}

// The window's size: without --screen it has the game screen's portrait shape, 800 points
// high (450 x 800); --screen WxH opens it at that size (the display here holds it), and the
// screenshot is the game screen letterboxed inside the 600 x 1000 window, 563 x 1000.
TEST_F(WindowReplay, TheWindowOpensPortraitOrAtTheScreenGiven) {
    if (!testsupport::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::VirtualDisplay x("1280x1100x24");
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    struct Case {
        std::vector<std::string> screen;
        unsigned width, height;
    } cases[] = {{{}, 450, 800}, {{"--screen", "600x1000"}, 563, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.empty() ? "no --screen" : c.screen[1]);
        std::vector<std::string> args{"--scene", "GamePlay", "--frames", "2", "--screenshot", path("shot.png"), "--save",
                                      path("save.json")};
        args.insert(args.end(), c.screen.begin(), c.screen.end());
        std::filesystem::remove(path("shot.png"));
        auto r = run(args, "DISPLAY=" + x.display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string png = readFile(path("shot.png"));
        ASSERT_GE(png.size(), 24u);
        auto be32 = [&](size_t at) {
            return (unsigned(static_cast<unsigned char>(png[at])) << 24) | (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | unsigned(static_cast<unsigned char>(png[at + 3]));
        };
        EXPECT_EQ(be32(16), c.width) << "width";  // the PNG header's size
        EXPECT_EQ(be32(20), c.height) << "height";
    }
}

}  // namespace
