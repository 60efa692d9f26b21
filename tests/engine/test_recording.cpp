// Recordings: the verbs a recording adds to input scripts, its header, and the recorder, whose
// file replays to the very touches, steps and screen the session had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputRecorder.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "tests/support/TouchWords.h"

using eng::InputState;
using eng::PointerEvent;
using eng::RecordingHeader;
using eng::ScriptEvent;

namespace {

// Checks that input scripts and recordings agree in both directions: text is parsed into events,
// events are printed back to text, and recorded sessions are run again. The central path plays a
// session in one engine with a recorder attached, reads the file it wrote, and feeds that text to
// a second engine. Touches, steps, mute state and screen size of the two runs must then match.
// Later cases drive the recorder directly through its begin, event and end calls, on disk and in
// memory, to pin down failures, size limits and number printing. Each test builds its own engines
// and recorders, so tests can run in any order.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns the current touches into one comparable string, so that a mismatch prints readably; finger
// 0 beginning at 10,880 reads 0:B@10,880.
std::string describe(const InputState& in) { return testsupport::touchWords(in); }

TEST(RecordedVerbs, TheHeaderAndTheNewVerbsParse) {
    const std::string text =
        "# zundo recording: seed 18446744073709551615 screen 450x800 scene Level Loader\n"
        "# store {\"version\": 1, \"int\": {\"HighScore\": 12}, \"float\": {}}\n"
        "# any other comment\n"
        "1 dt 0.016666668\n"
        "1 screen 600 900\n"
        "2 touch 3 down 10.5 20\n"
        "2 touch 3 move 11 21\n"
        "3 touch 10 up\n"
        "3 touch 1 cancel\n"
        "4 key m\n"
        "4 seed 18446744073709551615\n";
    std::vector<ScriptEvent> ev;
    std::string err;
    RecordingHeader h;
    ASSERT_TRUE(eng::parseInputScript(text, "rec.txt", ev, err, &h)) << err;
    EXPECT_TRUE(h.present);
    // This is the largest 64-bit unsigned value, so a parser going through a signed or floating
    // type would not get it back.
    EXPECT_EQ(h.seed, 18446744073709551615ull);
    EXPECT_EQ(h.width, 450);
    EXPECT_EQ(h.height, 800);
    EXPECT_EQ(h.scene, "Level Loader");
    ASSERT_TRUE(h.hasStore);
    EXPECT_EQ(h.store, "{\"version\": 1, \"int\": {\"HighScore\": 12}, \"float\": {}}");
    EXPECT_EQ(h.storeLine, 2);
    EXPECT_EQ(h.build, "") << "a recording from before builds were written has none";

    struct Want {
        long frame;
        ScriptEvent::Verb verb;
        int finger;
        float x, y;
    };
    // Fields a verb does not carry are expected to be 0, so a value left over from an earlier line
    // would show. The seed has no column here and is checked after the loop.
    const Want want[] = {
        {1, ScriptEvent::Dt, 0, 1.0f / 60, 0},       {1, ScriptEvent::Screen, 0, 600, 900},
        {2, ScriptEvent::Down, 3, 10.5f, 20},        {2, ScriptEvent::Move, 3, 11, 21},
        {3, ScriptEvent::Up, 10, 0, 0},              {3, ScriptEvent::Cancel, 1, 0, 0},
        {4, ScriptEvent::KeyDown, 0, 0, 0},          {4, ScriptEvent::Seed, 0, 0, 0},
    };
    // Fatal on purpose: the loop below indexes want by the size of ev.
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].frame, want[i].frame);
        EXPECT_EQ(ev[i].verb, want[i].verb);
        EXPECT_EQ(ev[i].finger, want[i].finger);
        EXPECT_EQ(ev[i].x, want[i].x);
        EXPECT_EQ(ev[i].y, want[i].y);
    }
    EXPECT_EQ(ev.back().seed, 18446744073709551615ull);
    std::string line;
    eng::appendVerbText(ev.back(), line);
    EXPECT_EQ(line, "seed 18446744073709551615");

    // Without a header the same comment lines are comments; a script without one has none.
    ASSERT_TRUE(eng::parseInputScript("# zundo recording: nonsense\n1 tap\n", "s", ev, err));
    // h still says present from the first parse, so the false expected next also proves that a
    // parse resets the header it is given.
    ASSERT_TRUE(eng::parseInputScript("1 tap\n# zundo recording: seed 1 screen 1x1 scene A\n", "s", ev, err, &h));
    EXPECT_FALSE(h.present) << "a header only counts before the first event";
}

TEST(RecordedVerbs, TheBuildLineOfTheHeaderIsRead) {
    struct Case {
        const char* text;
        const char* build;  // what the header says made the recording
    };
    // The build line may stand before or after the store line, loses its trailing space and
    // carriage return, and counts once, with the first one winning. It is read only between the
    // header and the first event, and the word must match whole, so "builds" stays an ordinary
    // comment.
    const Case cases[] = {
        {"# zundo recording: seed 1 screen 1x1 scene A\n# store {}\n# build 1.0.0+3.g1a2b3c4\n1 tap\n", "1.0.0+3.g1a2b3c4"},
        {"# zundo recording: seed 1 screen 1x1 scene A\n# build 2.1.0 \r\n# store {}\n1 tap\n", "2.1.0"},
        {"# zundo recording: seed 1 screen 1x1 scene A\n# build 1.0.0\n# build 9.9.9\n1 tap\n", "1.0.0"},
        {"# build 1.0.0\n# zundo recording: seed 1 screen 1x1 scene A\n1 tap\n", ""},  // before the header
        {"# zundo recording: seed 1 screen 1x1 scene A\n1 tap\n# build 1.0.0\n", ""},  // after the first event
        {"# zundo recording: seed 1 screen 1x1 scene A\n# builds 1.0.0\n1 tap\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptEvent> ev;
        std::string err;
        RecordingHeader h;
        ASSERT_TRUE(eng::parseInputScript(c.text, "r.txt", ev, err, &h)) << err;
        EXPECT_TRUE(h.present);
        EXPECT_EQ(h.build, c.build);
        ASSERT_EQ(ev.size(), 1u) << "the build line is no event";
    }
}

TEST(RecordedVerbs, MalformedLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;  // the whole message starts with this
    };
    // Some rows give only the start of the message, which is enough because the check is on the
    // prefix. The seed ending in 616 is one past the 64-bit maximum and must be refused, not
    // wrapped to 0. The repeated dt row has a tap between its two dt lines, so the duplicate must
    // be found by frame and not by comparing neighbouring lines.
    const Case cases[] = {
        {"0 touch\n", "r.txt:1: missing arguments"},
        {"0 touch 0 down 1 2\n", "r.txt:1: finger must be a whole number from 1 to 10"},
        {"0 touch 11 up\n", "r.txt:1: finger must be a whole number from 1 to 10"},
        {"0 touch x up\n", "r.txt:1: finger must be"},
        {"0 touch 2\n", "r.txt:1: missing verb after 'touch N'"},
        {"0 touch 2 tap\n", "r.txt:1: touch verb must be down, move, up or cancel"},
        {"0 touch 2 down 1\n", "r.txt:1: missing arguments"},
        {"0 touch 2 up 1\n", "r.txt:1: too many arguments"},
        {"0 dt\n", "r.txt:1: missing arguments"},
        {"0 dt -0.01\n", "r.txt:1: dt must be seconds from 0 to 1"},
        {"0 dt 1.5\n", "r.txt:1: dt must be seconds from 0 to 1"},
        {"0 dt inf\n", "r.txt:1: dt must be seconds from 0 to 1"},
        {"2 dt 0.1\n2 tap\n2 dt 0.1\n", "r.txt:3: a second dt line for frame 2"},
        {"0 screen 100\n", "r.txt:1: missing arguments"},
        {"0 screen 0 100\n", "r.txt:1: screen must be two whole numbers"},
        {"0 screen 100 16385\n", "r.txt:1: screen must be two whole numbers"},
        {"0 screen 10.5 100\n", "r.txt:1: screen must be two whole numbers"},
        {"0 touch 2 key m\n", "r.txt:1: touch verb must be down, move, up or cancel"},
        {"0 seed\n", "r.txt:1: missing arguments"},
        {"0 seed -1\n", "r.txt:1: seed must be a whole number from 0 to 18446744073709551615"},
        {"0 seed 18446744073709551616\n", "r.txt:1: seed must be a whole number"},
        {"0 seed 7 8\n", "r.txt:1: too many arguments"},
        {"# zundo recording: seed 1 screen 10x10\n", "r.txt:1: expected '# zundo recording: seed N screen WxH scene NAME'"},
        {"# zundo recording: seed -1 screen 10x10 scene A\n", "r.txt:1: seed '-1' is not a whole number"},
        {"# zundo recording: seed 1 screen 10by10 scene A\n", "r.txt:1: screen '10by10' is not WxH"},
        {"# zundo recording: seed 1 screen 0x10 scene A\n", "r.txt:1: screen '0x10' is not WxH"},
        {"# zundo recording: seed 1 screen 1x1 scene A\n# zundo recording: seed 1 screen 1x1 scene A\n",
         "r.txt:2: a second recording header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptEvent> ev;
        std::string err;
        RecordingHeader h;
        EXPECT_FALSE(eng::parseInputScript(c.text, "r.txt", ev, err, &h));
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with the expected text.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos);
        // The repeated dt row has two good lines before the bad one, so this also shows that a
        // failure hands back no partial script.
        EXPECT_TRUE(ev.empty());
        EXPECT_FALSE(h.present) << "a failed read leaves no header behind";
    }
}

TEST(RecordedVerbs, EveryVerbReadsBackExactlyAsWritten) {
    // Frame 7 is fixed here because the loop below writes "7 " in front of each printed verb. The
    // x and y fields hold whatever numbers the verb has: a position, a step in x for Dt, or width
    // and height for Screen.
    auto make = [](ScriptEvent::Verb v, int finger, float x, float y, const char* name = "", int code = 0) {
        ScriptEvent e;
        e.frame = 7;
        e.verb = v;
        e.finger = finger;
        e.x = x;
        e.y = y;
        e.name = name;
        e.code = code;
        return e;
    };
    // Values that a short or fixed-point printing would round.
    const ScriptEvent cases[] = {
        make(ScriptEvent::Down, 0, 0.1f, 1079.99994f),
        make(ScriptEvent::Move, 0, 1.0f / 3, -2.5e-7f),
        make(ScriptEvent::Down, 4, 123.456f, 7.0f / 9),
        make(ScriptEvent::Move, 10, 16383.999f, 0),
        make(ScriptEvent::Up, 0, 0, 0),
        make(ScriptEvent::Up, 2, 0, 0),
        make(ScriptEvent::Cancel, 0, 0, 0),
        make(ScriptEvent::Cancel, 9, 0, 0),
        make(ScriptEvent::Tap, 0, 0, 0),
        make(ScriptEvent::SwipeLeft, 0, 0, 0),
        make(ScriptEvent::SwipeRight, 0, 0, 0),
        make(ScriptEvent::Press, 0, 0, 0, "Play Again Button"),
        make(ScriptEvent::Quit, 0, 0, 0),
        make(ScriptEvent::Focus, 0, 0, 0),
        make(ScriptEvent::Focus, 0, 0, 0, "", 1),
        make(ScriptEvent::KeyDown, 0, 0, 0, "", static_cast<int>(eng::Key::Space)),
        make(ScriptEvent::KeyDown, 0, 0, 0, "", static_cast<int>(eng::Key::M)),
        make(ScriptEvent::KeyDown, 0, 0, 0, "", static_cast<int>(eng::Key::Enter)),
        make(ScriptEvent::PadDown, 0, 0, 0, "", static_cast<int>(eng::PadButton::A)),
        make(ScriptEvent::PadDown, 0, 0, 0, "", static_cast<int>(eng::PadButton::Right)),
        make(ScriptEvent::Dt, 0, 1.0f / 60, 0),
        make(ScriptEvent::Dt, 0, 0.0086574f, 0),
        make(ScriptEvent::Dt, 0, 0, 0),
        make(ScriptEvent::Screen, 0, 450, 800),
    };
    for (const ScriptEvent& c : cases) {
        std::string line = "7 ";
        // Only the verb and its arguments are appended, so the caller supplies the frame number.
        // Finger 0 has to come out without the touch form, since the parser accepts only fingers 1
        // to 10 there.
        eng::appendVerbText(c, line);
        SCOPED_TRACE(line);
        std::vector<ScriptEvent> ev;
        std::string err;
        ASSERT_TRUE(eng::parseInputScript(line + "\n", "t", ev, err)) << err;
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].verb, c.verb);
        EXPECT_EQ(ev[0].finger, c.finger);
        EXPECT_EQ(ev[0].name, c.name);
        EXPECT_EQ(ev[0].code, c.code);
        // Only these verbs write numbers into x and y; for the others the fields carry nothing to
        // read back.
        if (c.verb == ScriptEvent::Down || c.verb == ScriptEvent::Move || c.verb == ScriptEvent::Dt ||
            c.verb == ScriptEvent::Screen) {
            // EXPECT_EQ is deliberate: EXPECT_FLOAT_EQ forgives a few units in the last place,
            // which is just the rounding this must catch.
            EXPECT_EQ(ev[0].x, c.x);  // bit for bit
            EXPECT_EQ(ev[0].y, c.y);
        }
    }
}

TEST(RecordedVerbs, FrameStepsComeFromTheScriptWhereItGivesThem) {
    std::vector<ScriptEvent> ev;
    std::string err;
    // Frame 3 has its dt line before the tap and frame 5 after it, so a step must be found
    // wherever it stands among the frame's lines.
    ASSERT_TRUE(eng::parseInputScript("3 dt 0.05\n3 tap\n5 tap\n5 dt 0.01\n9 up\n", "t", ev, err)) << err;
    InputState in;
    in.setScript(ev);
    // The answer is 5 and not 9, because the event on frame 9 is not a dt line. The replay below
    // takes its length from this number.
    EXPECT_EQ(in.lastScriptedDtFrame(), 5);
    const float want[] = {0.5f, 0.5f, 0.05f, 0.5f, 0.01f, 0.5f};
    // Frames count from 1, hence f - 1. Frames 1, 2, 4 and 6 have no dt line and get the 0.5
    // passed in; frame 3 gets 0.05 and frame 5 gets 0.01.
    for (long f = 1; f <= 6; ++f) EXPECT_EQ(in.frameDt(f, 0.5f), want[f - 1]) << "frame " << f;
    InputState none;
    EXPECT_EQ(none.lastScriptedDtFrame(), 0);
    EXPECT_EQ(none.frameDt(1, 0.25f), 0.25f);
}

TEST(RecordedVerbs, ScreenLinesResizeHeadlessRunsOnlyWhenFollowed) {
    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        eng::Engine e(eng::EngineConfig{});
        std::vector<ScriptEvent> ev;
        std::string err;
        ASSERT_TRUE(eng::parseInputScript("2 screen 600 900\n2 down 10 20\n", "t", ev, err)) << err;
        e.input().setScript(ev);
        e.input().setFollowScreenLines(follow);
        // The first call runs frame 1, for which the script has nothing, so the default size must
        // still stand.
        e.runFrame(0.01f);
        EXPECT_EQ(e.config().screenWidth, 1080);
        e.runFrame(0.01f);
        EXPECT_EQ(e.config().screenWidth, follow ? 600 : 1080);
        EXPECT_EQ(e.config().screenHeight, follow ? 900 : 1920);
        // The frame's own touches already flip by the new height.
        EXPECT_EQ(describe(e.input()), follow ? "0:B@10,880" : "0:B@10,1900");
    }
}

// One played session: window events (mouse and a finger), script lines, keys, a resize and a
// mute, at a given pattern of frame steps. Returns each frame's touch list.
struct Session {
    // One entry per frame, with " (away)" added while the window is not focused, so comparing the
    // lists compares focus as well.
    std::vector<std::string> touches;
    // The step the engine reports for each frame, not the one it was handed, so any change made on
    // the way would show.
    std::vector<float> steps;
    // Mute state and screen size are taken once, after the last frame.
    bool muted = false;
    int width = 0, height = 0;
};

// Mixes scripted input with window events so that the recorder has to merge both into one file.
// The steps must number at least 16 for the pad press to happen. The recorder belongs to the
// caller and must outlive the call.
Session playLive(const std::vector<float>& dts, eng::InputRecorder* rec) {
    eng::Engine e(eng::EngineConfig{});
    std::vector<ScriptEvent> script;
    std::string err;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(eng::parseInputScript("3 tap\n9 swipe right\n14 down 5 6\n15 up\n", "s", script, err)) << err;
    e.input().setScript(script);
    e.input().setRecorder(rec);

    Session s;
    for (size_t i = 0; i < dts.size(); ++i) {
        // dts[0] drives frame 1, so index i belongs to frame i + 1, the number the recording will
        // show.
        const long next = static_cast<long>(i) + 1;
        // What the window delivers before frame `next` runs.
        switch (next) {
            case 2: e.input().queue({PointerEvent::Down, 0, 100, 200}); break;
            case 3: e.input().queue({PointerEvent::Move, 0, 130.25f, 205}); break;
            // Space (a tap) and the mouse going down again: its down lands on the frame the
            // tap's second half lifts the finger.
            case 4:
                e.input().queue({PointerEvent::Up, 0, 130.25f, 205});
                e.input().keyDown(eng::Key::Space);
                break;
            case 5: e.input().queue({PointerEvent::Down, 0, 300, 400}); break;
            case 6:
                e.input().queue({PointerEvent::Down, 2, 50, 60});
                e.input().queue({PointerEvent::Up, 0, 300, 400});
                break;
            case 7:
                e.input().queue({PointerEvent::Move, 2, 70, 60});
                e.input().keyDown(eng::Key::M);
                break;
            case 8: e.setScreenSize(600, 900); break;
            // Falls on the same frame as the scripted swipe, so losing focus and a swipe starting
            // are recorded and replayed together.
            case 9: e.setFocused(false); break;  // the window left the front
            // Finger 2 has been down since frame 6, and its cancel arrives while the window is
            // still away.
            case 10: e.input().queue({PointerEvent::Cancel, 2, 0, 0}); break;
            case 11: e.setFocused(true); break;
            case 12: e.input().keyDown(eng::Key::Left); break;
            case 16: e.input().padButtonDown(eng::PadButton::A); break;
            default: break;
        }
        // Events are queued before this call and touches read after it, so both belong to frame
        // `next`.
        e.runFrame(dts[i]);
        s.touches.push_back(describe(e.input()) + (e.focused() ? "" : " (away)"));
        s.steps.push_back(e.unscaledDelta());
    }
    // Detached before the results are read, so the engine keeps no pointer to a recorder it does
    // not own.
    e.input().setRecorder(nullptr);
    s.muted = e.audio().muted();
    s.width = e.config().screenWidth;
    s.height = e.config().screenHeight;
    return s;
}

// Rebuilds a session from the recording text alone. The engine starts at the size in the header
// and reaches later sizes through the screen lines, which it follows without being told to. No
// window events are queued here, so whatever the recorder left out would be missing from the
// result.
Session replay(const std::string& text) {
    std::vector<ScriptEvent> script;
    std::string err;
    RecordingHeader h;
    EXPECT_TRUE(eng::parseInputScript(text, "rec", script, err, &h)) << err;
    EXPECT_TRUE(h.present);
    eng::EngineConfig cfg;
    cfg.screenWidth = h.width;
    cfg.screenHeight = h.height;
    eng::Engine e(cfg);
    e.input().setScript(script);
    Session s;
    // Each recorded frame writes a dt line, so the last one gives the length of the session: 18
    // steps played means 18 frames replayed.
    const long frames = e.input().lastScriptedDtFrame();
    for (long f = 1; f <= frames; ++f) {
        // The 99-second fallback is absurd on purpose: a frame without its dt line would stand out
        // in the compared steps.
        e.runFrame(e.input().frameDt(f, 99.0f));
        s.touches.push_back(describe(e.input()) + (e.focused() ? "" : " (away)"));
        s.steps.push_back(e.unscaledDelta());
    }
    s.muted = e.audio().muted();
    s.width = e.config().screenWidth;
    s.height = e.config().screenHeight;
    return s;
}

TEST(InputRecording, ARecordingReplaysTheSameTouchesStepsAndScreenAtEveryFrameRate) {
    // Has 18 steps like the even rates below, enough to get past the last event at frame 16.
    const std::vector<float> jitter = {0.016f, 0.041f, 0.0083f, 0.06f, 0.012f, 0.033f, 0.0091f, 0.05f, 0.02f,
                                       0.017f, 0.045f, 0.008f,  0.03f,  0.011f, 0.058f, 0.019f, 0.025f, 0.014f};
    const std::vector<std::pair<const char*, std::vector<float>>> rates = {
        {"1/30", std::vector<float>(18, 1.0f / 30)},
        {"1/60", std::vector<float>(18, 1.0f / 60)},
        {"1/120", std::vector<float>(18, 1.0f / 120)},
        {"jittery", jitter},
    };
    for (const auto& [name, dts] : rates) {
        SCOPED_TRACE(name);
        // The process id keeps test processes running side by side from writing to the same file.
        const std::string path = testing::TempDir() + "zundo_rec_" + std::to_string(getpid()) + ".txt";
        Session live;
        {
            // The inner scope destroys the recorder before the file is read, so the text is what a
            // finished recording leaves on disk.
            eng::InputRecorder rec;
            std::string err;
            ASSERT_TRUE(rec.open(path, 42, 1080, 1920, "GamePlay", "{\"version\": 1, \"int\": {}, \"float\": {}}",
                                 "1.2.3+g0abc", err))
                << err;
            live = playLive(dts, &rec);
            EXPECT_FALSE(rec.failed());
        }
        const std::string text = readAll(path);
        std::remove(path.c_str());
        EXPECT_EQ(text.rfind("# zundo recording: seed 42 screen 1080x1920 scene GamePlay\n# store {", 0), 0u) << text;
        // Pins the order: the store line ends, the build line follows, and frame 1 comes straight
        // after with its dt line first.
        EXPECT_NE(text.find("}\n# build 1.2.3+g0abc\n1 dt "), std::string::npos) << text;
        // The leading newline anchors the match to a line start; without it "8 screen" would also
        // be found inside "18 screen".
        EXPECT_NE(text.find("\n8 screen 600 900\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n6 touch 2 down 50 60\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n9 focus lost\n"), std::string::npos) << text;
        // The key itself is recorded, not the tap it causes, so the replay has to derive the tap
        // again.
        EXPECT_NE(text.find("\n4 key space\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n16 pad a\n"), std::string::npos) << text;
        const Session again = replay(text);
        EXPECT_EQ(again.touches, live.touches);
        EXPECT_EQ(again.steps, live.steps);
        // Matching the input steps too rules out both runs having altered them in the same way.
        EXPECT_EQ(again.steps, dts);
        // Checked by itself first, so the next line cannot pass merely because both engines kept
        // an unmuted default.
        EXPECT_TRUE(live.muted);
        EXPECT_EQ(again.muted, live.muted);
        EXPECT_EQ(again.width, 600);
        EXPECT_EQ(again.height, 900);
    }
}

// The progress line is one line whatever the save held: an unknown field kept as it was read
// may span lines (and carry a '#'), and the recording must still read back to that progress.
TEST(InputRecording, TheStoreHeaderIsOneLineThatReadsBackToTheSameProgress) {
    // Holds both kinds of line ending, an unknown nested field, and a '#' inside a string that
    // must not be taken for the start of a comment.
    const std::string save =
        "{\"version\": 1,\r\n \"int\": {\"HighScore\": 12},\n \"later\": {\n  \"list\": [1,\n   2],\n"
        "  \"note\": \"a # b\"\n }\n}";
    eng::PersistentStore progress;
    std::string problem;
    ASSERT_TRUE(progress.loadJson(save, problem)) << problem;
    // A writable array is needed because mkstemp puts the chosen name over the X characters.
    char tmpl[] = "/tmp/zundo-rec-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted; the recorder opens the path itself.
    close(fd);
    {
        eng::InputRecorder rec;
        std::string err;
        ASSERT_TRUE(rec.open(tmpl, 5, 450, 800, "GamePlay", progress.toJson(), "", err)) << err;
        rec.beginFrame(1, 0.01f, 450, 800, true);
        rec.endFrame();
    }
    const std::string text = readAll(tmpl);
    std::remove(tmpl);
    std::vector<ScriptEvent> ev;
    std::string err;
    RecordingHeader h;
    ASSERT_TRUE(eng::parseInputScript(text, "rec.txt", ev, err, &h)) << err << "\n" << text;
    ASSERT_TRUE(h.hasStore) << text;
    EXPECT_EQ(h.storeLine, 2);
    // Had the progress spilled over more lines, they would have been read as script lines, giving
    // a parse error or extra events instead of this single one.
    ASSERT_EQ(ev.size(), 1u) << text;
    EXPECT_EQ(ev[0].verb, ScriptEvent::Dt);
    eng::PersistentStore replayed;
    ASSERT_TRUE(replayed.loadJson(h.store, problem)) << problem << "\n" << h.store;
    EXPECT_EQ(replayed.getInt("HighScore"), 12);
    EXPECT_NE(h.store.find("\"note\": \"a # b\""), std::string::npos) << h.store;
    EXPECT_NE(h.store.find("\"later\""), std::string::npos) << h.store;
}

TEST(InputRecording, AFileThatCannotBeWrittenIsRefusedWithItsName) {
    eng::InputRecorder rec;
    std::string err;
    // The error text is the caller's only explanation, so it must name the path and stay on one
    // line.
    EXPECT_FALSE(rec.open("/nonexistent-folder/rec.txt", 1, 10, 10, "A", "{}", "1.0.0", err));
    EXPECT_NE(err.find("/nonexistent-folder/rec.txt"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos);
}

TEST(InputRecording, AFullDiskStopsTheRecordingWithOneLine) {
    // This Linux device opens normally but fails each write as if the disk were full; systems
    // without it skip the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    eng::InputRecorder rec;
    std::string err;
    // Capturing starts before open because the header write may already fail and report.
    testing::internal::CaptureStderr();
    const bool opened = rec.open("/dev/full", 1, 10, 10, "A", "{}", "1.0.0", err);
    // Frames go on after the failure, as they would in a running game. They must be harmless and
    // silent, or the count below would exceed one line.
    for (long f = 1; f <= 3; ++f) {
        rec.beginFrame(f, 0.01f, 10, 10, true);
        rec.endFrame();
    }
    const std::string out = testing::internal::GetCapturedStderr();
    // A full disk only shows when something is written, so open has to push the header out before
    // it reports success.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(rec.failed());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("/dev/full"), std::string::npos) << out;
}

}  // namespace

// Frame numbers and time steps are written from what the last frame wrote when they follow on
// (the next number, the same step): every line must still read what printing it afresh gives,
// across carries (9 -> 10, 199 -> 200, 9999 -> 10000), jumps, a memory recording's first frame
// and steps that change.
TEST(InputRecording, FrameNumbersAndStepsReadAsPrintedAfresh) {
    eng::InputRecorder rec;
    // The recording starts at engine frame 3, which must be written as 1; that is why the expected
    // numbers below are the frame minus 2.
    rec.openMemory(1, 1080, 1920, "GamePlay", "{}", "", 3, 1 << 20);
    std::vector<long> frames;
    // Written as 1 to 1207, which crosses 9 to 10, 99 to 100, 199 to 200 and 999 to 1000.
    for (long f = 3; f < 1210; ++f) frames.push_back(f);
    // Jumps ahead, then runs from 9988 to 10009 as written, over the carry that adds a fifth
    // digit.
    for (long f = 9990; f < 10012; ++f) frames.push_back(f);
    frames.push_back(10013);
    // Goes backwards, written as 498, and the next frame follows on from it as 499, so counting
    // must resume from the jumped-to number.
    frames.push_back(500);
    frames.push_back(501);
    std::string want;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Mixes repeated and changing steps: indices 6 to 9 share 1/60, then index 10 switches to
        // 0.033, since the test on 7 comes before the test on 5. A stale reused step would show at
        // such a switch.
        const float dt = i % 7 == 3 ? 0.033f : i % 5 == 0 ? 0.0083333f : 1.0f / 60;
        rec.beginFrame(frames[i], dt, 1080, 1920, true);
        rec.endFrame();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%ld dt ", frames[i] - 2);
        std::string v;
        eng::ScriptEvent e;
        e.verb = ScriptEvent::Dt;
        e.x = dt;
        eng::appendVerbText(e, v);
        // Drops the leading "dt " from the freshly printed verb, as buf already ends with it.
        want += std::string(buf) + v.substr(3) + "\n";
    }
    const std::string& text = rec.text();
    // Skips the header; the comparison starts one past the newline that was found.
    const size_t body = text.find("\n1 dt ");
    ASSERT_NE(body, std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.substr(body + 1), want);
}

// A recording kept in memory stops at the first frame that would take it past its size: what
// it kept is every frame before that one, whole, as an unbounded recording has them.
TEST(InputRecording, AMemoryRecordingStopsAtItsSizeKeepingWholeFrames) {
    // Each tenth frame carries a tap besides its dt line, so a limit can fall between two lines of
    // one frame. The calls keep coming after the recorder has stopped, and must then add nothing.
    auto play = [](eng::InputRecorder& rec) {
        for (long f = 1; f <= 400; ++f) {
            rec.beginFrame(f, f % 3 ? 1.0f / 60 : 0.05f, 1080, 1920, true);
            if (f % 10 == 0) {
                ScriptEvent e;
                e.verb = ScriptEvent::Tap;
                rec.event(e);
            }
            rec.endFrame();
        }
    };
    eng::InputRecorder whole;
    whole.openMemory(1, 1080, 1920, "GamePlay", "{}", "", 1, 1 << 20);
    play(whole);
    ASSERT_FALSE(whole.overflowed());
    const std::string all = whole.text();
    // Where the header and each frame end (a frame's lines share its number).
    std::vector<size_t> ends;
    // The first entry is the length of the header alone, so ends[n] is the length of the text
    // after n whole frames.
    size_t at = all.find("\n1 dt ") + 1;
    ends.push_back(at);
    while (at < all.size()) {
        // The inner loop compares the number together with its space, so frame 1 does not swallow
        // the lines of frame 10.
        const std::string number = all.substr(at, all.find(' ', at) - at);
        while (at < all.size() && all.compare(at, number.size() + 1, number + " ") == 0) at = all.find('\n', at) + 1;
        ends.push_back(at);
    }
    // The header plus 400 frames.
    ASSERT_EQ(ends.size(), 401u);
    // Limits sit on and beside the boundaries: one byte short of the header keeps nothing, an
    // exact header keeps just that, and ends[57] + 3 keeps 57 frames. ends[200] fits exactly and
    // keeps frame 200, while one byte short of the end keeps 399 frames. Each is below the full
    // length, so each must overflow.
    for (size_t limit : {ends[0] - 1, ends[0], ends[1] - 1, ends[57] + 3, ends[200], ends[400] - 1}) {
        SCOPED_TRACE(limit);
        eng::InputRecorder part;
        part.openMemory(1, 1080, 1920, "GamePlay", "{}", "", 1, limit);
        play(part);
        EXPECT_TRUE(part.overflowed());
        EXPECT_FALSE(part.isOpen());
        // Stays 0 when even the header does not fit; otherwise the last end within the limit wins,
        // since the ends are in rising order.
        size_t want = 0;
        for (size_t e : ends)
            if (e <= limit) want = e;
        EXPECT_EQ(part.text(), all.substr(0, want));
    }
}
