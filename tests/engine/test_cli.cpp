// The zundo command line, run as a separate process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the game left behind. The code stays -1 until run() has a wait status to put in
// its place, so a test that sees -1 is looking at a Result that was never filled.
struct Result {
    int code = -1;
    std::string out, err;
};

// Returns the bytes of the file as they are, with no change to line ends. A file that cannot be
// opened gives an empty string and no error, so a test that compares two files should also check
// that one of them holds something.
std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the missing parent folders first, then replaces whatever the file held. The stream is
// closed when the function returns, so a process started afterwards finds the whole text on disk.
void writeFile(const std::string& p, const std::string& text) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Puts a word in single quotes for the shell, where nothing is expanded. A single quote cannot
// stand inside them, so each one closes the quotes, adds an escaped quote and opens them again:
// it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Counts line ends, not pieces of text, so a message without its final line end counts as 0. The
// tests that ask for one line therefore also ask for that line to be finished.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/zundo-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        content = dir + "/content";
        // A small world: a camera, a labelled box, a sound; no scripts.
        writeFile(content + "/build.json", R"({"scenes": ["GamePlay"]})");
        // The scene below uses both of these tags. A test that puts another scene in place has to
        // keep to them or rewrite this file too.
        writeFile(content + "/tags.json", R"({"tags": ["MainCamera", "Test"]})");
        writeFile(content + "/sound/beep.json",
                  R"({"volume": 1, "parts": [{"wave": "square", "freq": 660, "duration": 0.1}]})");
        writeFile(content + "/scenes/GamePlay.json", R"({"objects": [
            {"name": "Main Camera", "tag": "MainCamera", "camera": {"size": 5}},
            {"name": "Box", "tag": "Test", "position": [0, 1], "body": {"gravityScale": 1},
             "colliders": [{"box": [1, 1]}], "audio": {"clip": "beep", "playOnActivate": true}},
            {"name": "Floor", "position": [0, -3], "colliders": [{"box": [8, 1]}]}
        ]})");
        // These folders start out empty. Only files count in the formatter's totals, so they add
        // nothing to the four that FormatContent expects.
        fs::create_directories(content + "/art");
        fs::create_directories(content + "/anims");
        fs::create_directories(content + "/templates");
        fs::create_directories(content + "/scenes/parts");
        // Only the path is set here; neither the file nor its folder exists yet. Several tests
        // rely on that to show that a command wrote no progress, and a test that needs a save
        // calls writeFile, which makes the folder.
        save = dir + "/save/progress.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs zundo with `args`; --content and --save point into the test folder unless given.
    Result run(std::vector<std::string> args, bool addDefaults = true) {
        std::string cmd = "cd " + shellQuote(dir) + " && XDG_DATA_HOME=" + shellQuote(dir + "/xdg") + " " + prefix +
                          shellQuote(binary);
        if (addDefaults) {
            bool hasContent = std::find(args.begin(), args.end(), "--content") != args.end();
            if (!hasContent) args.insert(args.begin(), {"--content", content});
            args.insert(args.begin(), {"--save", save});
        }
        for (const std::string& a : args) cmd += " " + shellQuote(a);
        const std::string outFile = dir + "/stdout.txt", errFile = dir + "/stderr.txt";
        cmd += " >" + shellQuote(outFile) + " 2>" + shellQuote(errFile) + " </dev/null";
        Result r;
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = readFile(outFile);
        r.err = readFile(errFile);
        return r;
    }

    std::string dir, content, save;
    std::string prefix;  // put before the binary (a wrapper, environment settings)
    std::string binary = ZUNDO_BINARY;
};

TEST_F(Cli, BadArgumentsExitTwoWithOneLine) {
    // Each entry is one command line with something wrong in it: an unknown option, a missing or
    // unusable value, an option without the one it depends on, or a path that cannot serve.
    // Relative names resolve in the test folder, so "." is a real folder there. 0.00009 lies just
    // under 0.0001, the smallest step that TheSmallestFrameStepStillMovesTime sees accepted.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--frames"},
        {"--headless", "--frames", "x"},
        {"--headless", "--frames", "-1"},
        {"--headless", "--frames", "1", "--seed", "-1"},
        {"--headless", "--frames", "1", "--seed", "1.5"},
        {"--headless", "--frames", "1", "--screen", "1080"},
        {"--headless", "--frames", "1", "--screen", "0x1920"},
        {"--headless", "--frames", "1", "--screen", "1080x"},
        {"--headless", "--frames", "1", "--frame-dt", "0"},
        {"--headless", "--frames", "1", "--frame-dt", "fast"},
        {"--headless", "--frames", "1", "--dump", "-", "--dump-every", "0"},
        {"--headless"},
        {"--headless", "--frames", "4", "--dump-every", "2"},
        {"--screenshot", "shot.png"},
        {"--headless", "--frames", "1", "--scene", "Nowhere"},
        {"--headless", "--frames", "1", "--input", "no-such-script.txt"},
        {"--headless", "--frames", "1", "--dump", "no/such/folder/dump.jsonl"},
        {"--headless", "--frames", "1", "--save", "."},
        {"--headless", "--frames", "1", "--input", "."},          // a folder
        {"--headless", "--frames", "1", "--input", "/dev/null"},  // a device
        {"--headless", "--frames", "1", "--frame-dt", "1e-300"},  // 0 s as a float: time would stand still
        {"--headless", "--frames", "1", "--frame-dt", "0.00009"},
        {"--format-content", "--check-format"},
        {"--format-content", "--content", "no-such-folder"},
    };
    for (const auto& args : cases) {
        // All cases fail on the same source lines, so the joined arguments are put in the trace to
        // tell which one it was. The checks are EXPECTs, so one bad case does not hide the ones
        // after it.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Result r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        // Standard output stays empty on a refusal; a script that reads dumps from it never gets
        // the message mixed in.
        EXPECT_EQ(r.out, "");
    }
}

// Without any display SDL would fall back to an invisible offscreen window and run forever.
TEST_F(Cli, TheWindowWithoutADisplaySaysSoInOneLine) {
    // The command is built by hand because the display variables have to be removed and not just
    // set. SDL_VIDEODRIVER goes too, since a driver named there would be used in place of a real
    // display. timeout ends a run that hangs and then exits with 124, which the check for 2
    // reports as a failure.
    std::string cmd = "cd " + shellQuote(dir) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " +
                      shellQuote(ZUNDO_BINARY) + " --content " + shellQuote(content) + " --save " + shellQuote(save) +
                      " --frames 5 >/dev/null 2>" + shellQuote(dir + "/err.txt") + " </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "it ran frames in a window nobody can see";
    const std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(lines(err), 1) << err;
    // The message has to point to the option that works without a display.
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

TEST_F(Cli, AMalformedInputScriptNamesItsLine) {
    writeFile(dir + "/script.txt", "# warm up\n0 tap\n\n3 hop\n");
    const Result r = run({"--headless", "--frames", "5", "--input", dir + "/script.txt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("script.txt:4:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hop"), std::string::npos) << r.err;
}

TEST_F(Cli, HelpListsTheOptions) {
    const Result r = run({"--help"}, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* opt : {"--scene", "--seed", "--save", "--content", "--screen", "--input", "--headless", "--frames",
                            "--frame-dt", "--dump", "--dump-every", "--screenshot", "--check-content", "--record",
                            "--autoplay", "--format-content", "--check-format", "--version"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;

    // "zundo 1.0.0", or with git's word on the commit: "zundo 1.0.0+5.g1a2b3c4.dirty".
    const Result v = run({"--version"}, false);
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.err, "");
    EXPECT_TRUE(std::regex_match(v.out, std::regex(R"(zundo [0-9]+\.[0-9]+\.[0-9]+(\+[0-9A-Za-z]+(\.[0-9A-Za-z]+)*)?\n)")))
        << v.out;
}

// Which scene a two-frame run without --content starts in, and its error output.
TEST_F(Cli, WithoutContentTheGameLooksBesideItsBinaryThenInItsSourceTree) {
    auto firstScene = [&](std::string& err) {
        const Result r = run({"--save", save, "--headless", "--frames", "2", "--dump", "-"}, false);
        err = r.err;
        const size_t at = r.out.find("\"scene\":\"");
        return r.code != 0 || at == std::string::npos ? "exit " + std::to_string(r.code)
                                                      : r.out.substr(at + 9, r.out.find('"', at + 9) - at - 9);
    };
    std::string err;
    // The build folder's binary plays the source tree's content (its loading screen comes first).
    EXPECT_EQ(firstScene(err), "LevelLoaderMenu") << err;

    // Installed: BIN/../share/zundo/content comes first (the small world of this test has only GamePlay).
    fs::create_directories(dir + "/root/bin");
    fs::copy_file(ZUNDO_BINARY, dir + "/root/bin/zundo");
    fs::permissions(dir + "/root/bin/zundo", fs::perms::owner_all);
    fs::create_directories(dir + "/root/share/zundo");
    fs::copy(content, dir + "/root/share/zundo/content", fs::copy_options::recursive);
    binary = dir + "/root/bin/zundo";
    EXPECT_EQ(firstScene(err), "GamePlay") << err;
    EXPECT_EQ(err, "");
}

TEST_F(Cli, CheckContentIsQuietWhenGoodAndListsProblemsWhenNot) {
    Result r = run({"--check-content"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    EXPECT_FALSE(fs::exists(save)) << "a content check leaves the progress alone";

    // Two separate faults: an unknown key in the first object and no name in the second. At least
    // two lines are expected, so the check may not stop at the first problem it meets.
    writeFile(content + "/scenes/GamePlay.json", R"({"objects": [{"name": "Box", "colour": 1}, {"tag": "Test"}]})");
    r = run({"--check-content"});
    EXPECT_EQ(r.code, 2);
    EXPECT_GE(lines(r.err), 2) << r.err;
    EXPECT_NE(r.err.find("GamePlay.json"), std::string::npos) << r.err;

    // The same content stops a normal run too.
    r = run({"--headless", "--frames", "1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("GamePlay.json"), std::string::npos) << r.err;
}

// A content file that is not a regular file (a FIFO would wait forever, /dev/zero never ends) or
// is over the size limit is refused before it is read, with one line naming it.
TEST_F(Cli, ContentFilesThatAreNotRegularOrTooLargeAreRefusedUnread) {
    const std::string part = content + "/scenes/parts/extra.json";
    writeFile(content + "/scenes/GamePlay.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "camera": {"size": 5}},
        {"include": "parts/extra.json"}
    ]})");
    struct Case {
        const char* name;
        std::string file;
        std::function<bool()> make;
        const char* says;
    };
    const Case cases[] = {
        {"a FIFO part", part, [&] { return mkfifo(part.c_str(), 0600) == 0; }, "not a regular file"},
        {"a part linked to /dev/zero", part,
         [&] {
             fs::create_symlink("/dev/zero", part);
             return true;
         },
         "not a regular file"},
        {"a part over the limit", part,
         [&] {
             writeFile(part, "[" + std::string(5u << 20, ' ') + "]");
             return true;
         },
         "larger than 4096 KiB"},
        {"a FIFO build list", content + "/build.json",
         [&] {
             fs::remove(content + "/build.json");
             return mkfifo((content + "/build.json").c_str(), 0600) == 0;
         },
         "not a regular file"},
    };
    prefix = "timeout 20 ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(part);
        if (c.file != part) writeFile(part, "[]");
        if (!c.make()) {
            std::printf("(%s: cannot be made here, skipped)\n", c.name);
            continue;
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--check-content"}, std::vector<std::string>{"--headless", "--frames", "1"}}) {
            SCOPED_TRACE(args[0]);
            const Result r = run(args);
            EXPECT_EQ(r.code, 2) << "124 is a wait without end";
            EXPECT_EQ(lines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(c.file + ": -: -: " + c.says), std::string::npos) << r.err;
        }
        if (c.file != part) {
            fs::remove(c.file);
            writeFile(c.file, R"({"scenes": ["GamePlay"]})");
        }
    }
}

TEST_F(Cli, FormatContentLaysTheFilesOutAndCheckFormatNamesThoseThatAreNot) {
    // The test folder's files are written on one line each: not in the form.
    Result r = run({"--check-format"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // The four are build.json, tags.json, sound/beep.json and scenes/GamePlay.json from SetUp. A
    // file added there changes this number and the "4 of 4" below.
    EXPECT_EQ(lines(r.err), 4) << r.err;  // every file: the short ones lack their last line end
    EXPECT_NE(r.err.find("scenes/GamePlay.json: -: -: not in the content form from line 1"), std::string::npos) << r.err;
    // Kept to show further down that the formatter really rewrote the scene and did not just
    // report that it had.
    const std::string scene = readFile(content + "/scenes/GamePlay.json");

    r = run({"--format-content"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "zundo: 4 of 4 content files laid out again\n");
    EXPECT_NE(readFile(content + "/scenes/GamePlay.json"), scene);
    // What the formatter writes must satisfy the checker, otherwise the two commands would
    // disagree for ever about the same file.
    r = run({"--check-format"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    r = run({"--headless", "--frames", "1"});
    EXPECT_EQ(r.code, 0) << "the laid-out content still loads: " << r.err;

    // A file that is not JSON is named with its line and left as it is; the others are done.
    writeFile(content + "/anims/broken.json", "{\n  \"default\": \"A\",\n  \"states\": [\n}\n");
    // Good JSON, but broken over two lines, so the formatter has work to do here. It shows that
    // one unreadable file does not keep the others from being laid out.
    writeFile(content + "/tags.json", R"({"tags": ["MainCamera",
        "Test"]})");
    r = run({"--format-content"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("anims/broken.json: -: -: malformed JSON at line 4"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(content + "/anims/broken.json"), "{\n  \"default\": \"A\",\n  \"states\": [\n}\n");
    // The whole text is compared: the short list is back on one line, and the file ends with a
    // line end.
    EXPECT_EQ(readFile(content + "/tags.json"), "{\"tags\": [\"MainCamera\", \"Test\"]}\n");
    EXPECT_FALSE(fs::exists(save)) << "formatting never touches the progress";
}

TEST_F(Cli, DumpsComeEveryKFramesAndAfterTheLast) {
    struct Case {
        const char* every;  // "" for none
        int frames, dumps;
    };
    // With a dump every 3 frames, a run of 10 dumps after 3, 6 and 9 and once more after the last,
    // 4 in all. With every 5 the last frame is already a dump frame and is not written twice, so
    // there are 2. Without the option only the final state is written, even when no frame runs.
    const Case cases[] = {{"", 10, 1}, {"3", 10, 4}, {"5", 10, 2}, {"1", 4, 4}, {"", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "every " << c.every << " frames " << c.frames);
        std::vector<std::string> args = {"--headless", "--frames", std::to_string(c.frames), "--dump", "-"};
        // An empty string stands for leaving the option out altogether; passing it on would test
        // an empty value instead.
        if (*c.every) args.insert(args.end(), {"--dump-every", c.every});
        const Result r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(lines(r.out), c.dumps) << r.out;
        std::istringstream in(r.out);
        // rfind with position 0 can match only at the start, so this asks whether each line begins
        // with the frame key.
        for (std::string line; std::getline(in, line);) EXPECT_EQ(line.rfind("{\"frame\"", 0), 0u) << line;
    }
}

TEST_F(Cli, QuitInTheInputScriptEndsTheRunEarly) {
    writeFile(dir + "/quit.txt", "2 tap\n4 quit\n");
    // Dumping after every frame turns the number of output lines into a count of the frames that
    // ran.
    const Result r = run({"--headless", "--frames", "1000", "--dump", "-", "--dump-every", "1", "--input", dir + "/quit.txt"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The quit is written for frame 4. The bounds of 3 and 7 leave room for the exact frame on
    // which it takes effect, yet stay far below the 1000 frames asked for.
    EXPECT_GE(lines(r.out), 3);
    EXPECT_LE(lines(r.out), 7) << "stopped at the quit, not after 1000 frames";
}

TEST_F(Cli, IdenticalRunsGiveIdenticalDumps) {
    writeFile(dir + "/play.txt", "3 tap\n10 swipe left\n20 down 100 300\n25 move 400 300\n26 up\n");
    // The list ends in --dump without its value on purpose: each copy below appends its own file
    // name, and that is the only difference between the two runs.
    const std::vector<std::string> args = {"--headless", "--frames", "90", "--seed", "7", "--dump-every", "10",
                                           "--input", dir + "/play.txt", "--dump"};
    auto a = args, b = args;
    a.push_back(dir + "/a.jsonl");
    b.push_back(dir + "/b.jsonl");
    ASSERT_EQ(run(a).code, 0);
    ASSERT_EQ(run(b).code, 0);
    const std::string da = readFile(dir + "/a.jsonl");
    // 90 frames with a dump every 10 give 9 lines, the last dump falling on the last frame. The
    // count also rules out two missing files, which readFile would turn into two equal empty
    // strings.
    EXPECT_EQ(lines(da), 9);
    EXPECT_EQ(da, readFile(dir + "/b.jsonl"));
    // The box falls onto the floor: the world really moved between dumps.
    std::istringstream in(da);
    std::string first, last, line;
    std::getline(in, first);
    while (std::getline(in, line)) last = line;
    // Cutting each line at its first comma drops the frame number, which differs anyway. What is
    // left has to differ because the world changed between frame 10 and frame 90.
    EXPECT_NE(first.substr(first.find(",")), last.substr(last.find(",")));
}

TEST_F(Cli, IdenticalRunsOfTheRealGameGiveIdenticalDumps) {
    const std::string real = std::string(ZUNDO_SOURCE_DIR) + "/content";
    // The game's own content is used only if it passes the check and has this scene; otherwise the
    // test is skipped, not failed. Because --content is given here, run() does not add the test
    // folder's.
    if (run({"--content", real, "--check-content"}).code != 0 || !fs::exists(real + "/scenes/GamePlay.json"))
        GTEST_SKIP() << "the game's content does not load yet";
    writeFile(dir + "/play.txt", "60 tap\n90 swipe left\n150 tap\n200 swipe right\n260 tap\n");
    std::vector<std::string> args = {"--content", real, "--scene", "GamePlay", "--headless", "--frames", "400",
                                     "--seed", "3", "--dump-every", "50", "--input", dir + "/play.txt", "--dump"};
    auto a = args, b = args;
    a.push_back(dir + "/a.jsonl");
    b.push_back(dir + "/b.jsonl");
    const Result ra = run(a);
    ASSERT_EQ(ra.code, 0) << ra.err;
    fs::remove(save);  // the second run starts from the same (empty) progress
    ASSERT_EQ(run(b).code, 0);
    // 400 frames with a dump every 50 make 8 lines, which also shows that the files compared next
    // are not both empty.
    EXPECT_EQ(lines(readFile(dir + "/a.jsonl")), 8);
    EXPECT_EQ(readFile(dir + "/a.jsonl"), readFile(dir + "/b.jsonl"));
}

TEST_F(Cli, ABrokenSaveFileIsSetAsideAndTheRunGoesOn) {
    writeFile(save, "{\"version\": 7}");
    const Result r = run({"--headless", "--frames", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(save), std::string::npos);
    // The rejected text is kept byte for byte beside the save, under a numbered name, so the
    // player's data is still there after the run.
    EXPECT_EQ(readFile(save + ".broken-1"), "{\"version\": 7}");
}

// Both ends of --frame-dt are taken, and the game time really moves with them: 0.1 ms a frame,
// and a whole second (which the engine, as for any hitch, plays as its longest frame, 1/3 s).
TEST_F(Cli, TheSmallestAndLargestFrameStepsAreTaken) {
    struct Row {
        const char* step;
        double time;  // game time after three frames
    } rows[] = {{"0.0001", 0.0003}, {"1", 3 * 0.333}, {"0.5:0.5", 3 * 0.333}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        const Result r = run({"--headless", "--frames", "3", "--frame-dt", row.step, "--dump", "-"});
        ASSERT_EQ(r.code, 0) << r.err;
        const size_t at = r.out.find("\"time\":");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NEAR(std::strtod(r.out.c_str() + at + 7, nullptr), row.time, 1e-5) << r.out.substr(0, 80);
    }
}

// Progress that cannot reach the disk by the end of a run (a file stands where the save's folder
// should be) is said in one line, and the run ends with code 1, not as a success.
TEST_F(Cli, ProgressThatCannotBeWrittenEndsTheRunWithCodeOne) {
    writeFile(dir + "/blocker", "a file where the save's folder should be");
    save = dir + "/blocker/progress.json";
    // The real game: its level system writes progress as the climb starts.
    const Result r = run({"--content", ZUNDO_SOURCE_DIR "/content", "--scene", "GamePlay", "--headless", "--frames", "2"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(save), std::string::npos) << r.err;
}

TEST_F(Cli, ScriptErrorsShowControlBytesInsteadOfSendingThem) {
    // ESC ]0; up to the BEL byte is the sequence with which a terminal is given a new window
    // title. Printed raw, a bad word from the script would act on the terminal of whoever reads
    // the error.
    writeFile(dir + "/script.txt", "0 tap\n3 h\x1b]0;owned\x07op\n");
    const Result r = run({"--headless", "--frames", "5", "--input", dir + "/script.txt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    // The doubled backslashes make this plain text: the message must hold a backslash, an x and
    // two hex digits for each control byte, with the rest of the word unchanged.
    EXPECT_NE(r.err.find("h\\x1b]0;owned\\x07op"), std::string::npos) << r.err;
}

// The player is never locked out: a number too big for the reader spoils its key alone.
TEST_F(Cli, ASaveWithANumberTooBigForTheReaderLosesOnlyThatKey) {
    // 1e400 is well-formed JSON, but the largest double is about 1.8e308. The good HighScore
    // beside it shows whether the rest of the save survives.
    const std::string text = R"({"version":1,"int":{"HighScore":500},"float":{"powerJumpBonus3":1e400}})";
    writeFile(save, text);
    Result r = run({"--headless", "--frames", "2", "--dump", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("powerJumpBonus3"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"HighScore\":500"), std::string::npos) << r.out;
    // The file set aside is the original text, with the key that was dropped still in it.
    EXPECT_EQ(readFile(save + ".broken-1"), text);
    // The next launch reads the cleaned file without a word.
    r = run({"--headless", "--frames", "1", "--dump", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\"HighScore\":500"), std::string::npos) << r.out;
}

// A save path that is not a regular file: one line, exit 2, and the path is left as it was.
TEST_F(Cli, ASavePathThatIsNotARegularFileIsRefused) {
    fs::create_directories(fs::path(save).parent_path());
    // Opening a FIFO to read normally waits until someone opens it to write, and nobody does here.
    // The run therefore goes under timeout, whose exit code 124 would give such a wait away.
    ASSERT_EQ(mkfifo(save.c_str(), 0600), 0);
    std::string cmd = "cd " + shellQuote(dir) + " && timeout 20 " + shellQuote(ZUNDO_BINARY) + " --content " +
                      shellQuote(content) + " --save " + shellQuote(save) +
                      " --headless --frames 2 >/dev/null 2>" + shellQuote(dir + "/err.txt") + " </dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << "124 is a hang in open()";
    const std::string err = readFile(dir + "/err.txt");
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("FIFO"), std::string::npos) << err;
    EXPECT_EQ(fs::status(save).type(), fs::file_type::fifo);
    // The FIFO must be the only entry in its folder: a refused save path leaves no lock, temporary
    // file or set-aside copy next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(save).parent_path()), fs::directory_iterator()), 1);

    // The default path too: a folder there stops the game the same way.
    fs::create_directories(dir + "/xdg/zundo/progress.json");
    const Result r = run({"--content", content, "--headless", "--frames", "1"}, false);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
}

// A second copy of the game plays on the same save without writing it.
TEST_F(Cli, ASecondCopyPlaysWithoutWriting) {
    writeFile(save, R"({"version": 1, "int": {"HighScore": 3}})");
    const std::string lock = save + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // A flock belongs to one opening of the file, so the game's own opening of the same path
    // collides with it. Nothing else holds this lock yet, so the call returns at once.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // as the first copy holds it
    const Result r = run({"--headless", "--frames", "2", "--dump", "-"});
    // The lock has to last until the run is over. It is released before the first ASSERT, which
    // could otherwise leave the test with the descriptor still open.
    close(fd);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("another copy"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"HighScore\":3"), std::string::npos) << r.out;
    // The text is compared with its original spacing, so even a rewrite with the same values would
    // show up.
    EXPECT_EQ(readFile(save), R"({"version": 1, "int": {"HighScore": 3}})");
}

// An output (--dump, --record, --screenshot) that is the save, its lock or the input script,
// however spelled, is refused before anything is written: the progress stays as it was.
TEST_F(Cli, AnOutputThatIsTheSaveOrTheScriptIsRefusedBeforeAnythingIsWritten) {
    const std::string progress = R"({"version": 1, "int": {"HighScore": 28985}})";
    const std::string script = dir + "/in.txt";
    writeFile(script, "1 tap\n");
    fs::create_symlink(save, dir + "/link.json");
    struct Case {
        std::vector<std::string> args;
        const char* says;
        bool firstLaunch = false;  // no save file yet: none may appear
    };
    const Case cases[] = {
        {{"--dump", save}, "it is the save file"},
        {{"--dump", dir + "/save/../save/./progress.json"}, "it is the save file"},
        {{"--dump", dir + "/link.json"}, "it is the save file"},
        {{"--record", save}, "it is the save file"},
        {{"--screenshot", save}, "it is the save file"},
        {{"--dump", save + ".lock"}, "it is the save file's lock"},
        {{"--dump", script, "--input", script}, "it is the input script"},
        {{"--screenshot", dir + "/./in.txt", "--input", script}, "it is the input script"},
        {{"--dump", save}, "it is the save file", true},
        {{"--record", dir + "/link.json"}, "it is the save file", true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + (c.firstLaunch ? "(first launch)" : ""));
        fs::remove(save);
        if (!c.firstLaunch) writeFile(save, progress);
        writeFile(save + ".lock", "");
        std::vector<std::string> args = {"--headless", "--frames", "3", "--screen", "90x160"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.firstLaunch) EXPECT_FALSE(fs::exists(save));
        else EXPECT_TRUE(readFile(save) == progress) << "the progress was written over";
        EXPECT_EQ(readFile(script), "1 tap\n");
    }
    // Other files next to them are fine.
    const Result r = run({"--headless", "--frames", "2", "--dump", dir + "/save/dump.jsonl"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// A screenshot that cannot be written is said before any frame runs, not after all of them.
TEST_F(Cli, AScreenshotThatCannotBeWrittenFailsBeforeTheFramesRun) {
    fs::create_directories(dir + "/folder");
    for (const std::string& shot : {dir + "/no/such/folder/s.png", dir + "/folder"}) {
        SCOPED_TRACE(shot);
        const Result r = run({"--headless", "--frames", "30", "--screen", "90x160", "--dump-every", "1", "--dump", "-",
                              "--screenshot", shot});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("screenshot"), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.out), 0) << "frames ran first";
    }
    EXPECT_FALSE(fs::exists(dir + "/no"));
}

// Art the rasterizer would abort on stops the content check and the game with one line each,
// before anything is drawn; a torn file is caught by the check too, not at draw time.
TEST_F(Cli, BadArtIsCaughtByTheCheckAndAtLoadWithOneLineAFile) {
    writeFile(content + "/art/boom.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle r="4"/>)"
              R"(<text font-size="1e7">ZZZZZZZZZZZZ</text></svg>)");
    // The file ends in the middle of a tag, as it would after an interrupted write.
    writeFile(content + "/art/torn.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circ)");
    writeFile(content + "/scenes/GamePlay.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "camera": {"size": 5}},
        {"name": "Boom", "sprite": {"art": "boom.svg", "size": [4, 4]}},
        {"name": "Torn", "sprite": {"art": "torn.svg", "size": [4, 4]}}
    ]})");
    // The same two faults must come out alike from the content check and from a real run. The
    // second command asks for a screenshot, so it would have to draw the art if loading let it
    // through.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check-content"},
          std::vector<std::string>{"--headless", "--frames", "2", "--screen", "90x160", "--screenshot", dir + "/s.png"}}) {
        SCOPED_TRACE(args[0]);
        const Result r = run(args);
        EXPECT_EQ(r.code, 2) << "134 is the rasterizer's abort";
        EXPECT_EQ(lines(r.err), 2) << r.err;
        EXPECT_NE(r.err.find("boom.svg: -: -: element <text>"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("torn.svg: -: -: not well-formed XML"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, AHeadlessScreenshotIsAPng) {
    const std::string shot = dir + "/shot.png";
    const Result r = run({"--headless", "--frames", "3", "--screen", "180x320", "--screenshot", shot});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string png = readFile(shot);
    ASSERT_GE(png.size(), 8u);
    // These are the 8 bytes that open any PNG file; the picture itself is not looked at.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace

// With no sound device the game says so itself, in one line, and plays on; the sound
// libraries' own complaints (ALSA prints a screenful) stay off stderr.
TEST_F(Cli, WithoutASoundDeviceOneLineOfItsOwn) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    // ALSA asked for a card that no machine has. (Under the sanitizers, the leak checker's own
    // summary of the suppressions it used is no line of the game's.)
    prefix = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 xvfb-run -a ";
    const Result r = run({"--frames", "5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    // The line must be the very start of stderr, so anything a sound library prints before it
    // fails the test, and the count above catches anything printed after it.
    EXPECT_EQ(r.err.rfind("zundo: no sound device (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("); playing without sound\n"), std::string::npos) << r.err;
}
