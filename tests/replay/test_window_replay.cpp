// A session played in a real window (Xvfb, driven by xdotool: mouse clicks and drags, keys, a
// resize) is recorded, then replayed headless: the final state dump is the very same.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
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
    std::string display;
};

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
                              path("rec.txt"), "--dump", path("live.json")},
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
    auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // The menu: a click on PLAY. The intro runs, then the tutorial begins.
    pause(1200);
    ASSERT_TRUE(xdotool("mousemove " + w + std::to_string(startX) + " " + std::to_string(startY) + " click 1"));
    pause(6000);
    // A mouse swipe to the left wall; Esc pauses.
    ASSERT_TRUE(xdotool("mousemove " + w + "225 600 mousedown 1 sleep 0.05 mousemove " + w +
                        "160 600 sleep 0.05 mouseup 1"));
    pause(900);
    ASSERT_TRUE(xdotool("key " + w + "Escape"));
    pause(900);
    // The player makes the window narrower, a taller phone: the game screen follows (400 x 800).
    ASSERT_TRUE(xdotool("windowsize " + window + " 400 800"));
    pause(600);
    // RESUME sits 1.5625 units above the centre: 275 pixels from the top.
    ASSERT_TRUE(xdotool("mousemove " + w + "200 275 click 1"));
    pause(700);
    // Keys: Space (a tap), Right (a swipe), M (mute); then a mouse tap.
    ASSERT_TRUE(xdotool("key " + w + "space"));
    pause(700);
    ASSERT_TRUE(xdotool("key " + w + "Right"));
    pause(500);
    ASSERT_TRUE(xdotool("key " + w + "m"));
    pause(500);
    ASSERT_TRUE(xdotool("mousemove " + w + "200 650 click 1"));
    pause(800);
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

    auto replay = run({"--headless", "--input", path("rec.txt"), "--dump", path("replay.json")});
    ASSERT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(readFile(path("replay.json")), live);
}

// --screen WxH opens the window at that size (the display here holds it): its screenshot is
// the game screen letterboxed inside a 600 x 1000 window, 563 x 1000 (not the 450 x 800 of a
// window 800 points high).
TEST_F(WindowReplay, ScreenOpensTheWindowAtThatSize) {
    if (!testsupport::onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::VirtualDisplay x("1280x1100x24");
    ASSERT_TRUE(x.ready) << "Xvfb did not start";
    auto r = run({"--scene", "GamePlay", "--screen", "600x1000", "--frames", "2", "--screenshot", path("shot.png"),
                  "--save", path("save.json")},
                 "DISPLAY=" + x.display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string png = readFile(path("shot.png"));
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&](size_t at) {
        return (unsigned(static_cast<unsigned char>(png[at])) << 24) | (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) | unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 563u) << "width";  // the PNG header's size
    EXPECT_EQ(be32(20), 1000u) << "height";
}

}  // namespace
