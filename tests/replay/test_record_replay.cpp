// Headless sessions recorded with --record replay with --input to the very same state dumps,
// whatever the frame steps were; the replay starts from the session's own progress and seed,
// and a recording outlives a game that is killed half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "tests/replay/RunnerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::splitLines;
using testsupport::writeFile;

// An input script by the clock: each line at the frame nearest its second, for frames of `dt`.
std::string scriptAt(double dt, const std::vector<std::pair<double, std::string>>& lines) {
    std::string s;
    // Seconds turn into the nearest frame, so one script serves several steps: 8.0 s is frame 480
    // at 1/60 and frame 235 at a mean step of 0.034. With a varying step the moment is
    // approximate.
    for (const auto& [sec, verb] : lines) s += std::to_string(std::lround(sec / dt)) + " " + verb + "\n";
    return s;
}

// Scene of the last dump line.
std::string lastScene(const std::string& dumps) {
    // A plain text search, no JSON parser. An empty dump or a last line without a scene gives "",
    // which then fails the comparison with a real scene name.
    const auto lines = splitLines(dumps);
    if (lines.empty()) return "";
    const std::string& l = lines.back();
    const size_t at = l.find("\"scene\":\"");
    if (at == std::string::npos) return "";
    // Nine is the length of the searched key with its opening quote; the value runs from there to
    // the next quote.
    return l.substr(at + 9, l.find('"', at + 9) - at - 9);
}

// Adds nothing to the runner fixture; it gives these tests a suite name of their own.
class RecordAndReplay : public testsupport::RunnerTest {};

TEST_F(RecordAndReplay, AHeadlessSessionReplaysToTheSameDumpsAtEveryFrameStep) {
    struct Case {
        const char* frameDt;
        // Used for turning seconds into frames, never passed to the game. For the range 0.008:0.06
        // it is the midpoint, (0.008 + 0.06) / 2 = 0.034.
        double meanDt;
    };
    const Case cases[] = {{"0.033333333", 1.0 / 30}, {"0.016666667", 1.0 / 60}, {"0.008333333", 1.0 / 120},
                          {"0.008:0.06", 0.034}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameDt);
        // Start, then the tutorial's first moves.
        writeFile(path("in.txt"), scriptAt(c.meanDt, {{1.5, "press StartButton"},
                                                      {8.0, "swipe left"},
                                                      {9.5, "tap"},
                                                      {10.5, "tap"},
                                                      {11.5, "swipe right"}}));
        // Thirteen seconds leave 1.5 s after the last swipe: 390 frames at 1/30, 780 at 1/60, 382
        // at the mean of 0.034.
        const std::string frames = std::to_string(std::lround(13.0 / c.meanDt));
        auto live = run({"--headless", "--frames", frames, "--frame-dt", c.frameDt, "--seed", "5", "--input",
                         path("in.txt"), "--record", path("rec.txt"), "--save", path("save.json"), "--dump-every", "25",
                         "--dump", path("live.jsonl")});
        ASSERT_EQ(live.code, 0) << live.err;
        EXPECT_EQ(live.err, "");
        const std::string liveDumps = readFile(path("live.jsonl"));
        // Two sessions stuck in an earlier scene would also dump alike, so the comparison below
        // means little unless this holds.
        EXPECT_EQ(lastScene(liveDumps), "Tutorial") << "the session got as far as the tutorial";

        // No --frames, --frame-dt, --seed or --save: the recording brings them.
        auto again = run({"--headless", "--input", path("rec.txt"), "--dump-every", "25", "--dump", path("replay.jsonl"),
                          "--record", path("rec2.txt")});
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.err, "");
        // Both runs dump at the same interval of 25 frames, so the files can be compared whole,
        // byte for byte.
        EXPECT_EQ(readFile(path("replay.jsonl")), liveDumps);
        EXPECT_EQ(readFile(path("rec2.txt")), readFile(path("rec.txt"))) << "a replay records the same session again";
        EXPECT_FALSE(std::filesystem::exists(path("xdg"))) << "the replay wrote to the player's own save file";
    }
}

TEST_F(RecordAndReplay, TheReplayStartsFromTheSessionsProgressUnlessASaveFileIsGiven) {
    // A player who has done the tutorial: PLAY goes to the climb.
    const std::string progress = R"({"version": 1, "int": {"HighScore": 321, "hasPlayed": 1, "level": 3, "tutorialDone": 1}, "float": {}})";
    // Must be in place before the live run, which starts from it; the same text is looked for in
    // the recording further down.
    writeFile(path("save.json"), progress);
    writeFile(path("in.txt"), "90 press StartButton\n500 tap\n560 swipe left\n");
    auto live = run({"--headless", "--frames", "700", "--seed", "11", "--input", path("in.txt"), "--record",
                     path("rec.txt"), "--save", path("save.json"), "--dump", path("live.json")});
    ASSERT_EQ(live.code, 0) << live.err;
    const std::string liveDump = readFile(path("live.json"));
    ASSERT_EQ(lastScene(liveDump), "GamePlay");
    // The newlines on both sides demand a line of its own holding the starting progress unchanged,
    // not what the session may have made of it.
    EXPECT_NE(readFile(path("rec.txt")).find("\n# store " + progress + "\n"), std::string::npos);

    // Moving the player's file on does not change what the recording replays.
    writeFile(path("save.json"), R"({"version": 1, "int": {}, "float": {}})");
    // Arguments added to a plain replay, whether its dump must equal the live one, and the scene
    // it must end in.
    struct Case {
        std::vector<std::string> extra;
        bool same;
        const char* scene;
    };
    const Case cases[] = {
        {{}, true, "GamePlay"},
        {{"--save", path("save.json")}, false, "Tutorial"},  // that file's (empty) progress: the tutorial first
        {{"--seed", "12"}, false, "GamePlay"},              // other rocks
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.extra) shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = {"--headless", "--input", path("rec.txt"), "--dump", path("replay.json")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string dump = readFile(path("replay.json"));
        // Compares two truth values, so a case marked false fails when the dumps are equal: a
        // given save file or seed has to make a difference.
        EXPECT_EQ(dump == liveDump, c.same);
        EXPECT_EQ(lastScene(dump), c.scene);
    }
}

TEST_F(RecordAndReplay, ARecordingNamesItsBuildAndRecordingsWithoutOneStillReplay) {
    const auto version = run({"--version"});
    ASSERT_EQ(version.code, 0) << version.err;
    ASSERT_EQ(version.out.rfind("zundo ", 0), 0u) << version.out;
    // Cuts the six characters of the prefix and the final newline, seven in all: from "zundo
    // 1.2\n", ten characters, the three of "1.2" remain.
    const std::string build = version.out.substr(6, version.out.size() - 7);
    writeFile(path("in.txt"), "60 press StartButton\n200 swipe left\n");
    auto live = run({"--headless", "--frames", "260", "--seed", "4", "--input", path("in.txt"), "--record",
                     path("rec.txt"), "--save", path("save.json"), "--dump", path("live.json")});
    ASSERT_EQ(live.code, 0) << live.err;
    auto lines = splitLines(readFile(path("rec.txt")));
    // Guards the index below and makes sure something follows the build line.
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2], "# build " + build);

    struct Case {
        const char* name;
        std::string buildLine;  // replaces the third line; empty: no build line (an older recording)
        // The whole expected error output, compared exactly; empty means the replay must not print
        // a warning.
        std::string err;
    };
    const Case cases[] = {
        {"this build", "# build " + build, ""},
        {"older recording", "", ""},
        {"another build", "# build 0.9.0+7.gabc1234",
         "zundo: " + path("r.txt") + " was recorded by zundo 0.9.0+7.gabc1234, this is " + build +
             "; the replay may differ\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        // Rebuilds the recording with just its third line swapped. With an empty buildLine that
        // line is dropped and the rest move up by one.
        for (size_t i = 0; i < lines.size(); ++i)
            if (i != 2) text += lines[i] + "\n";
            else if (!c.buildLine.empty()) text += c.buildLine + "\n";
        writeFile(path("r.txt"), text);
        auto r = run({"--headless", "--input", path("r.txt"), "--dump", path("replay.json")});
        // A recording from another build still exits with 0 and reaches the same dump; the
        // mismatch costs one warning line.
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readFile(path("replay.json")), readFile(path("live.json")));
    }
}

TEST_F(RecordAndReplay, ARecordingOutlivesAGameKilledHalfWay) {
    std::string script;
    // The step of 37 is odd, so even and odd frames alternate: 100 swipes, 137 taps, 174 swipes.
    // The press at frame 60 is put in front afterwards, which keeps the script in frame order.
    for (int f = 100; f < 100000; f += 37) script += std::to_string(f) + (f % 2 ? " tap\n" : " swipe left\n");
    script = "60 press StartButton\n" + script;
    writeFile(path("in.txt"), script);
    // Shared by the killed run and the full run below, so both get the same seed, step range and
    // inputs and differ just in length and output files.
    const std::vector<std::string> session = {"--headless", "--frame-dt", "0.008:0.06", "--seed", "3", "--input",
                                              path("in.txt"), "--save", path("save.json")};
    std::vector<std::string> live = session;
    // A frame count far too large to reach before the kill, so the session cannot end by itself
    // first.
    live.insert(live.end(), {"--frames", "100000000", "--record", path("rec.txt")});
    const pid_t pid = spawn(live, "", path("live.log"));
    ASSERT_GT(pid, 0);
    // Let it play well into the tutorial, then kill it without warning.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t frames = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(path("rec.txt"));
        // Counts lines, not frames: header and input lines are included, so the true frame number
        // is somewhat lower.
        frames = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        if (frames > 1500) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Comes before any check of the count, so that running into the deadline does not leave the
    // game running.
    kill(pid, SIGKILL);
    int status = 0;
    // Once the process is reaped it can no longer write, so the recording read below is final.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended on its own before it was killed";
    ASSERT_GT(frames, 1500u);

    // Every frame it started is in the file, whole, and replays to where a full run of the same
    // inputs stands after that many frames.
    const std::string rec = readFile(path("rec.txt"));
    // Calling back() on an empty string is undefined, hence this check first. A final newline then
    // shows that the last line was not cut off.
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(rec.back(), '\n');
    const auto lines = splitLines(rec);
    long last = 0;
    // A step line begins with its frame number, and stol stops at the space after it; the last
    // such line wins. From "1 dt 0.1" it takes 1.
    for (const std::string& l : lines)
        if (l.find(" dt ") != std::string::npos) last = std::stol(l);
    ASSERT_GT(last, 1000);
    auto replay = run({"--headless", "--input", path("rec.txt"), "--dump", path("replay.json")});
    ASSERT_EQ(replay.code, 0) << replay.err;
    // The killed game may have stored progress here. This test gave it no save file to start from,
    // so the full run must not find one either.
    std::filesystem::remove(path("save.json"));
    std::vector<std::string> full = session;
    full.insert(full.end(), {"--frames", std::to_string(last), "--dump", path("full.json")});
    auto whole = run(full);
    ASSERT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(readFile(path("replay.json")), readFile(path("full.json")));
    // Equal dumps could both stand at the wrong frame, so the number is checked too. The comma
    // keeps 1500 from matching 15000.
    EXPECT_NE(readFile(path("full.json")).find("\"frame\":" + std::to_string(last) + ","), std::string::npos);
}

TEST_F(RecordAndReplay, BadRecordingArgumentsExitTwoWithOneLine) {
    writeFile(path("in.txt"), "5 tap\n");
    writeFile(path("nodt.txt"), "5 tap\n");
    const std::string header = "# zundo recording: seed 1 screen 450x800 scene GamePlay\n";
    writeFile(path("store-version.txt"), header + "# store {\"version\": 2}\n1 dt 0.1\n");
    writeFile(path("store-text.txt"), header + "# store not json\n1 dt 0.1\n");
    std::filesystem::create_directories(path("folder"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs a bad command line with a fragment its message must contain. They cover
    // unwritable or clashing record paths, a script without frame steps, broken store lines, and
    // skills and step ranges out of bounds.
    const Case cases[] = {
        {{"--headless", "--frames", "5", "--record", path("folder")}, "folder"},
        {{"--headless", "--frames", "5", "--record", path("no/such/dir/rec.txt")}, "rec.txt"},
        {{"--headless", "--frames", "5", "--record", ""}, "--record"},
        {{"--headless", "--frames", "5", "--input", path("in.txt"), "--record", path("in.txt")}, "input script"},
        {{"--headless", "--input", path("nodt.txt")}, "--frames"},
        {{"--headless", "--input", path("store-version.txt")}, "store-version.txt:2: store: "},
        {{"--headless", "--input", path("store-text.txt")}, "store-text.txt:2: store: not JSON"},
        {{"--headless", "--frames", "5", "--autoplay", "0"}, "skill"},
        {{"--headless", "--frames", "5", "--autoplay", "6"}, "skill"},
        {{"--headless", "--frames", "5", "--frame-dt", "0.06:0.008"}, "MIN:MAX"},
        {{"--headless", "--frames", "5", "--frame-dt", "0.01:"}, "MIN:MAX"},
        {{"--headless", "--frames", "5", "--frame-dt", "0:0.01"}, "MIN:MAX"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = run(c.args);
        EXPECT_EQ(r.code, 2);
        // Exactly one newline: a silent failure and a longer usage text both fail here.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Checked after the loop, since one case names this script as its own recording; refusing must
    // happen before the file is opened for writing.
    EXPECT_EQ(readFile(path("in.txt")), "5 tap\n") << "the input script was overwritten";
}

}  // namespace
