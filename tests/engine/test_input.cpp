// Input scripts and the per-frame touch list they (and window events) produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Printable.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "tests/support/TouchWords.h"

using eng::InputState;
using eng::ScriptEvent;

namespace {

TEST(InputScript, ParsesEveryVerbAndSkipsCommentsAndBlankLines) {
    const std::string text =
        "# a scripted run\n"
        "\n"
        "0 down 10 20.5\n"
        "0 move -3 +4   # same frame is fine\n"
        "2 up\n"
        "3 cancel\r\n"
        "  4   tap  \n"
        "5 swipe left\n"
        "5 swipe right\n"
        "7 press Pause Button\n"
        "9 quit";
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript(text, "run.txt", ev, err)) << err;
    struct Want {
        long frame;
        ScriptEvent::Verb verb;
        float x, y;
        const char* name;
        // Counted from 1 over the raw text, comments and blank lines included.
        int line;
    };
    const Want want[] = {
        {0, ScriptEvent::Down, 10, 20.5f, "", 3},        {0, ScriptEvent::Move, -3, 4, "", 4},
        {2, ScriptEvent::Up, 0, 0, "", 5},               {3, ScriptEvent::Cancel, 0, 0, "", 6},
        {4, ScriptEvent::Tap, 0, 0, "", 7},              {5, ScriptEvent::SwipeLeft, 0, 0, "", 8},
        {5, ScriptEvent::SwipeRight, 0, 0, "", 9},       {7, ScriptEvent::Press, 0, 0, "Pause Button", 10},
        {9, ScriptEvent::Quit, 0, 0, "", 11},
    };
    // Must stop the test on a mismatch, because the loop below indexes want by the size of ev.
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].frame, want[i].frame);
        EXPECT_EQ(ev[i].verb, want[i].verb);
        // Exact float comparison works here because 20.5 and the small whole numbers have exact
        // binary forms.
        EXPECT_EQ(ev[i].x, want[i].x);
        EXPECT_EQ(ev[i].y, want[i].y);
        EXPECT_EQ(ev[i].name, want[i].name);
        EXPECT_EQ(ev[i].line, want[i].line);
    }
}

TEST(InputScript, MalformedLinesNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* error;  // the whole message starts with this
    };
    const Case cases[] = {
        {"0 tap\nx tap\n", "in.txt:2: expected a frame number"},
        {"-1 tap\n", "in.txt:1: expected a frame number"},
        {"1.5 tap\n", "in.txt:1: expected a frame number"},
        {"# c\n\n5\n", "in.txt:3: missing verb"},
        {"5 tap\n4 tap\n", "in.txt:2: frame 4 comes after frame 5"},
        {"0 jump\n", "in.txt:1: unknown verb 'jump'"},
        {"0 TAP\n", "in.txt:1: unknown verb 'TAP'"},
        {"0 down 1\n", "in.txt:1: missing arguments"},
        {"0 down 1 2 3\n", "in.txt:1: too many arguments"},
        {"0 down a 2\n", "in.txt:1: X is not a number"},
        {"0 move 1 2y\n", "in.txt:1: Y is not a number"},
        {"0 move 1 nan\n", "in.txt:1: Y is not a number"},
        {"0 up now\n", "in.txt:1: too many arguments"},
        {"0 tap\n1 quit 1\n", "in.txt:2: too many arguments"},
        {"0 swipe\n", "in.txt:1: missing arguments"},
        {"0 swipe up\n", "in.txt:1: swipe direction must be 'left' or 'right'"},
        {"0 press\n", "in.txt:1: missing arguments"},
        {"0 press   # comment only\n", "in.txt:1: missing arguments"},
        {"0 focus\n", "in.txt:1: missing arguments"},
        {"0 focus off\n", "in.txt:1: focus must be 'lost' or 'gained'"},
        {"0 key\n", "in.txt:1: missing arguments"},
        {"0 key F11\n", "in.txt:1: unknown key 'F11'"},
        {"0 key space m\n", "in.txt:1: too many arguments"},
        {"0 pad x\n", "in.txt:1: unknown pad button 'x'"},
        {"0 pad\n", "in.txt:1: missing arguments"},
        {"86400001 tap\n", "in.txt:1: frame 86400001 is past the last frame a script may name (86400000"},
        {"1 tap\n9223372036854775807 dt 0.016\n", "in.txt:2: frame 9223372036854775807 is past the last frame"},
        {"99999999999999999999 tap\n", "in.txt:1: expected a frame number"},  // not even a long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ScriptEvent> ev;
        std::string err;
        EXPECT_FALSE(eng::parseInputScript(c.text, "in.txt", ev, err));
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos);
    }
}

// A frame number is bounded (a day of frames at 1 kHz), so that a script cannot ask a headless
// run for frames without end; the bound itself is a frame like any other.
// (The frames past it are in MalformedLinesNameTheFileAndLine.)
TEST(InputScript, FrameNumbersUpToADayAtOneKilohertzAreTaken) {
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript("86400000 dt 0.001\n", "in.txt", ev, err)) << err;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].frame, 86400000);
}

// Whatever a bad line holds (a file of NUL bytes, a megabyte without a space), its error line
// quotes at most 40 characters of it.
TEST(InputScript, ErrorLinesQuoteAtMostFortyCharactersOfTheFile) {
    const std::string big(1 << 20, 'w');
    const std::string nul(1 << 20, '\0');
    const std::string texts[] = {
        nul,
        big + " tap\n",
        "1 " + big + "\n",
        "1 down " + big + " 2\n",
        "1 move 1 " + nul + "\n",
        "1 swipe " + big + "\n",
        "1 focus " + big + "\n",
        "1 key " + big + "\n",
        "1 pad " + big + "\n",
        "1 touch " + big + " up\n",
        "1 touch 2 " + big + "\n",
        "1 dt " + big + "\n",
        "1 screen " + big + " 1\n",
        "# zundo recording: seed " + big + " screen 1x1 scene A\n",
        "# zundo recording: seed 1 screen " + big + " scene A\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(eng::printable(text.substr(0, 30)));
        std::vector<ScriptEvent> ev;
        std::string err;
        eng::RecordingHeader h;
        EXPECT_FALSE(eng::parseInputScript(text, "in.txt", ev, err, &h));
        EXPECT_EQ(err.rfind("in.txt:1: ", 0), 0u) << err.substr(0, 200);
        EXPECT_LT(err.size(), 300u) << err.substr(0, 400);
        EXPECT_NE(err.find("..."), std::string::npos) << err.substr(0, 400);
    }
}

TEST(InputScript, ParsesFocusKeysAndPadButtons) {
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript("1 focus lost\n2 focus gained\n3 key escape\n3 key m\n4 pad start\n"
                                      "4 pad left\n",
                                      "run.txt", ev, err))
        << err;
    struct Want {
        ScriptEvent::Verb verb;
        // The meaning depends on the verb: 0 for lost and 1 for gained with Focus, otherwise the
        // numeric value of the Key or PadButton.
        int code;
    };
    const Want want[] = {{ScriptEvent::Focus, 0},
                         {ScriptEvent::Focus, 1},
                         {ScriptEvent::KeyDown, static_cast<int>(eng::Key::Escape)},
                         {ScriptEvent::KeyDown, static_cast<int>(eng::Key::M)},
                         {ScriptEvent::PadDown, static_cast<int>(eng::PadButton::Start)},
                         {ScriptEvent::PadDown, static_cast<int>(eng::PadButton::Left)}};
    ASSERT_EQ(ev.size(), std::size(want));
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ev[i].verb, want[i].verb);
        EXPECT_EQ(ev[i].code, want[i].code);
    }
}

// Gives one word per touch, as in "0:B@540,960": finger id, phase letter, then x,y. The letters
// expected below are B began, M moved, S stationary, E ended and C cancelled. Words are separated
// by a space, and no touches give an empty string.
std::string describe(const InputState& in) { return testsupport::touchWords(in); }

// Holds a 1080 x 1920 engine, so the centre where taps and swipes start is 540,960 and a y given
// from the opposite edge becomes 1920 - y. A new fixture is built for each test, so no engine
// state passes between them.
class InputFrames : public ::testing::Test {
protected:
    // config() is static, so it can be called here before the engine member exists.
    InputFrames() : engine(config()) {}
    static eng::EngineConfig config() {
        eng::EngineConfig c;
        c.screenWidth = 1080;
        c.screenHeight = 1920;
        return c;
    }
    // Plays a script on a fresh InputState and returns one description per frame, index 0 being
    // frame 0. The frames are stepped in order without gaps, since a touch's phase depends on what
    // the previous frame showed.
    std::vector<std::string> run(const std::string& script, long frames) {
        std::vector<ScriptEvent> ev;
        std::string err;
        // An ASSERT would not compile here: it returns without a value, and this function returns
        // a vector.
        EXPECT_TRUE(eng::parseInputScript(script, "t", ev, err)) << err;
        InputState in;
        in.setScript(ev);
        std::vector<std::string> out;
        for (long f = 0; f < frames; ++f) {
            in.beginFrame(engine, f);
            out.push_back(describe(in));
        }
        return out;
    }
    eng::Engine engine;
};

TEST_F(InputFrames, ScriptLinesBecomeTouchesFrameByFrame) {
    using V = std::vector<std::string>;
    struct Case {
        const char* script;
        // Its length also sets how many frames are run, so a trailing "" is what checks that the
        // touch really disappears.
        V frames;  // touch list of frames 0, 1, 2, ...
    };
    // Coordinates are absolute and flipped in y: "down 100 200" lands at 1920 - 200 = 1720, and
    // "move 150 250" goes to 150,1670 rather than adding to the old position. Each finger shows
    // one phase per frame, so events that crowd into one frame are spread over the following ones.
    // Travel may then be merged: moves to 90 and 95 show as a single move to 95.
    const Case cases[] = {
        // Tap: down at the centre, up next frame, gone after.
        {"1 tap", {"", "0:B@540,960", "0:E@540,960", ""}},
        // Swipes travel 80 px, then lift.
        {"0 swipe right", {"0:B@540,960", "0:M@620,960", "0:E@620,960", ""}},
        {"0 swipe left", {"0:B@540,960", "0:M@460,960", "0:E@460,960", ""}},
        // Raw verbs, with y flipped and a held finger stationary between events.
        {"0 down 100 200\n2 move 150 250\n3 up",
         {"0:B@100,1720", "0:S@100,1720", "0:M@150,1670", "0:E@150,1670", ""}},
        {"0 down 10 20\n1 cancel", {"0:B@10,1900", "0:C@10,1900", ""}},
        // A move to where the finger already is is no move.
        {"0 down 10 20\n1 move 10 20", {"0:B@10,1900", "0:S@10,1900"}},
        // A down and its up in one frame still show a Began first.
        {"0 down 10 20\n0 up", {"0:B@10,1900", "0:E@10,1900", ""}},
        // A touch that travels in the frame it goes down begins where it went down; the travel
        // shows next frame, and a lift that came with it in the frame after the Began.
        {"0 down 10 20\n0 move 90 20\n1 move 95 20", {"0:B@10,1900", "0:M@95,1900", "0:S@95,1900"}},
        {"0 down 10 20\n0 move 90 20\n0 up", {"0:B@10,1900", "0:E@90,1900", ""}},
        // Lifted and put down again in one frame: the new touch begins next frame.
        {"0 down 10 20\n1 up\n1 down 30 40", {"0:B@10,1900", "0:E@10,1900", "0:B@30,1880", "0:S@30,1880"}},
        // Taps on consecutive frames are two taps, not one.
        {"0 tap\n1 tap", {"0:B@540,960", "0:E@540,960", "0:B@540,960", "0:E@540,960", ""}},
        // Verbs of a finger that is not down do nothing.
        {"0 up\n1 move 5 5\n2 cancel", {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script, static_cast<long>(c.frames.size())), c.frames);
    }
}

TEST_F(InputFrames, WindowFingersAreSortedAndFingerZeroDrivesTheMouse) {
    InputState in;
    // Finger 3 is queued first on purpose, so that the expected order can only come from sorting
    // by id.
    in.queue({eng::PointerEvent::Down, 3, 100, 100});
    in.queue({eng::PointerEvent::Down, 0, 200, 1900});
    in.beginFrame(engine, 0);
    EXPECT_EQ(describe(in), "0:B@200,20 3:B@100,1820");
    // mouseDown and mouseUp last for one frame each, the ones where finger 0 begins and ends,
    // while mouseHeld spans the frames from the press up to, but not including, the lift.
    EXPECT_TRUE(in.mouseDown && in.mouseHeld && !in.mouseUp);
    EXPECT_EQ(in.mousePos, (eng::Vec2{200, 20}));

    in.queue({eng::PointerEvent::Move, 0, 250, 1800});
    in.beginFrame(engine, 1);
    EXPECT_EQ(describe(in), "0:M@250,120 3:S@100,1820");
    EXPECT_TRUE(!in.mouseDown && in.mouseHeld && !in.mouseUp);
    EXPECT_EQ(in.mousePos, (eng::Vec2{250, 120}));

    // Finger 3 stays down throughout, which shows that the mouse state ignores other fingers:
    // mouseHeld drops although a touch remains.
    in.queue({eng::PointerEvent::Up, 0, 250, 1800});
    in.beginFrame(engine, 2);
    EXPECT_EQ(describe(in), "0:E@250,120 3:S@100,1820");
    EXPECT_TRUE(!in.mouseDown && !in.mouseHeld && in.mouseUp);

    // With nothing queued, the ended finger leaves the list and the held one is reported again as
    // stationary.
    in.beginFrame(engine, 3);
    EXPECT_EQ(describe(in), "3:S@100,1820");
    EXPECT_TRUE(!in.mouseDown && !in.mouseHeld && !in.mouseUp);
    EXPECT_EQ(in.mousePos, (eng::Vec2{250, 120})) << "the pointer stays where it was lifted";
}

TEST_F(InputFrames, KeyVerbsStartOnTheNextFrameAndQuitIsReported) {
    InputState in;
    ScriptEvent swipe;
    // No frame is set on the event; the swipe starts at the next beginFrame, here frame 10,
    // whatever number that frame has.
    swipe.verb = ScriptEvent::SwipeLeft;
    in.pushVerb(swipe);
    std::vector<std::string> got;
    for (long f = 10; f < 14; ++f) {
        in.beginFrame(engine, f);
        got.push_back(describe(in));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"0:B@540,960", "0:M@460,960", "0:E@460,960", ""}));
    EXPECT_FALSE(in.quitRequested());
    ScriptEvent quit;
    quit.verb = ScriptEvent::Quit;
    in.pushVerb(quit);
    // The request is only picked up when a frame begins, so quitRequested() is read after this
    // call.
    in.beginFrame(engine, 14);
    EXPECT_TRUE(in.quitRequested());
}

// A key, the matching game-controller button and the input-script verb make the very same
// touches, frame by frame.
TEST_F(InputFrames, KeysAndPadButtonsMakeTheTouchesOfTheirVerbs) {
    struct Case {
        const char* verb;
        eng::Key key;
        eng::PadButton pad;
    };
    const Case cases[] = {
        {"tap", eng::Key::Space, eng::PadButton::A},
        {"swipe left", eng::Key::Left, eng::PadButton::Left},
        {"swipe right", eng::Key::Right, eng::PadButton::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        // The script puts the verb on frame 1. The key or button below is pressed after frame 0
        // has begun, so it too takes effect on frame 1 and the two lists line up index by index.
        const std::vector<std::string> want = run(std::string("1 ") + c.verb, 6);
        // Guards against an empty comparison: if the verb made no touch, a key that does nothing
        // would match it.
        ASSERT_NE(want[1], "");
        for (int by = 0; by < 2; ++by) {
            InputState in;
            // The entry for frame 0, before the press; the five frames of the loop bring the list
            // to the six that run() returned.
            std::vector<std::string> got{""};
            in.beginFrame(engine, 0);
            if (by == 0) in.keyDown(c.key);
            else in.padButtonDown(c.pad);
            for (long f = 1; f < 6; ++f) {
                in.beginFrame(engine, f);
                got.push_back(describe(in));
            }
            EXPECT_EQ(got, want) << (by == 0 ? "key" : "pad button");
        }
    }
}

// The left stick swipes once each time it is pushed over, and again only after it came back
// near the middle.
TEST_F(InputFrames, TheStickSwipesOncePerPush) {
    InputState in;
    long f = 0;
    int swipes[2] = {0, 0};  // left, right: swipes begun
    // Holds the stick at x for three frames, just long enough for a swipe to begin, move and end.
    // A swipe has exactly one Moved frame, so counting those counts swipes. By then the touch is
    // 80 px from the centre, at 460 or 620, and comparing with 540 tells left from right.
    auto feed = [&](float x) {
        in.padStickX(x);
        for (int i = 0; i < 3; ++i) {
            in.beginFrame(engine, f++);
            if (!in.touches.empty() && in.touches[0].phase == eng::TouchPhase::Moved)
                ++swipes[in.touches[0].position.x < 540 ? 0 : 1];
        }
    };
    for (float x : {0.2f, 0.7f, 0.9f, 0.5f, 0.65f}) feed(x);  // one push: 0.5 is not back in the middle
    EXPECT_EQ(swipes[1], 1);
    // 0.1 is near enough to the middle to arm the stick again, so 0.8 makes the second right
    // swipe.
    for (float x : {0.1f, 0.8f}) feed(x);
    EXPECT_EQ(swipes[1], 2);
    // Crossing from 0.8 to the other side needs no stop in the middle, and the three left
    // positions together make one swipe.
    for (float x : {-0.7f, -1.0f, -0.4f}) feed(x);  // straight over to the left side
    EXPECT_EQ(swipes[0], 1);
    EXPECT_EQ(swipes[1], 2);
}

TEST_F(InputFrames, FocusLinesTellTheEngineFromTheirFrame) {
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript("2 focus lost\n4 focus gained\n4 focus lost\n6 focus gained\n", "t", ev, err));
    // The script goes to the engine's own InputState, which runFrame steps, rather than to a local
    // one stepped by hand.
    engine.input().setScript(ev);
    std::string seen;
    for (long f = 1; f < 8; ++f) {
        engine.runFrame(1.0f / 60);  // frame f: its input step reads the lines of frame f
        seen += engine.focused() ? 'F' : '-';
    }
    // Focus persists between lines: lost at frame 2 it stays lost through 3, frame 4 gains and
    // loses it again, and frame 6 brings it back for 6 and 7.
    EXPECT_EQ(seen, "F----FF");  // the last line of a frame wins
}

TEST_F(InputFrames, PressingAMissingElementIsSkippedWithOneLine) {
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript("1 press Nowhere\n2 tap\n", "t", ev, err));
    InputState in;
    in.setScript(ev);
    in.beginFrame(engine, 0);
    // Capturing starts after frame 0, so the line count below covers the output of frame 1 alone.
    // It has to be ended by GetCapturedStderr before another capture can start.
    testing::internal::CaptureStderr();
    in.beginFrame(engine, 1);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(describe(in), "");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Nowhere"), std::string::npos);
    // The message gives the script line, so the author of a script can find the press that did
    // nothing.
    EXPECT_NE(out.find("line 1"), std::string::npos);
    in.beginFrame(engine, 2);
    EXPECT_EQ(describe(in), "0:B@540,960") << "later lines still run";
}

TEST_F(InputFrames, TheScreenSizeSetsTheCentreAndTheFlip) {
    eng::EngineConfig c;
    c.screenWidth = 600;
    c.screenHeight = 800;
    eng::Engine small(c);
    std::vector<ScriptEvent> ev;
    std::string err;
    ASSERT_TRUE(eng::parseInputScript("0 swipe right\n", "t", ev, err));
    InputState in;
    in.setScript(ev);
    in.beginFrame(small, 0);
    EXPECT_EQ(describe(in), "0:B@300,400");
    in.beginFrame(small, 1);
    // The swipe still travels 80 px on the smaller screen, from 300 to 380, so its length does not
    // scale with the width.
    EXPECT_EQ(describe(in), "0:M@380,400");
    ASSERT_TRUE(eng::parseInputScript("0 down 0 0\n", "t", ev, err));
    // A new state is needed because the first one is still in the middle of its swipe.
    InputState corner;
    corner.setScript(ev);
    corner.beginFrame(small, 0);
    // The flip is height minus y, so y 0 becomes 800, not 799.
    EXPECT_EQ(describe(corner), "0:B@0,800");
}

}  // namespace
