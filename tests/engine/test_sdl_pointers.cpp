// SDL's mouse and finger events as the game's touches (shared by the window and the browser
// page): finger numbering, dropped strays, the letterbox offset and HiDPI scale, cancelling.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "platform/backend/sdl/SdlPointers.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "tests/support/TouchWords.h"

namespace {

using eng::InputState;

std::string describe(const InputState& in) { return testsupport::touchWords(in); }

SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 state = SDL_BUTTON_LMASK) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float fx, float fy) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = fx;
    e.tfinger.y = fy;
    return e;
}

class SdlPointersTest : public ::testing::Test {
protected:
    SdlPointersTest() : engine(config()) {}
    static eng::EngineConfig config() {
        eng::EngineConfig c;
        c.screenWidth = 1080;
        c.screenHeight = 1920;
        return c;
    }
    // Feeds the events, runs the input's frame step, and describes its touches.
    std::string frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) EXPECT_TRUE(pointers.handle(e, space, in));
        in.beginFrame(engine, frameNo++);
        return describe(in);
    }
    eng::Engine engine;
    InputState in;
    eng::SdlPointers pointers;
    // A 1280x1920 drawable at 2 pixels per point, the game screen pillarboxed 100 px in.
    eng::PointerSpace space{100, 0, 2.0f, 2.0f, 1280, 1920};
    long frameNo = 0;
};

TEST_F(SdlPointersTest, TheMouseIsFingerZeroInGamePixelsAndStraysAreDropped) {
    // (300, 500) points = (600, 1000) drawable pixels = (500, 1000) on the game screen.
    EXPECT_EQ(frame({mouseButton(SDL_MOUSEBUTTONDOWN, 300, 500)}), "0:B@500,920");
    // A second down (no up between), a right-button down and a touch-made down are dropped.
    EXPECT_EQ(frame({mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), mouseButton(SDL_MOUSEBUTTONDOWN, 20, 20, SDL_BUTTON_RIGHT),
                     mouseButton(SDL_MOUSEBUTTONDOWN, 30, 30, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)}),
              "0:S@500,920");
    EXPECT_EQ(frame({mouseMotion(350, 500)}), "0:M@600,920");
    EXPECT_EQ(frame({mouseButton(SDL_MOUSEBUTTONUP, 350, 500)}), "0:E@600,920");
    // With the button up, neither a move nor another up makes a touch.
    EXPECT_EQ(frame({mouseMotion(100, 100, 0), mouseMotion(100, 100), mouseButton(SDL_MOUSEBUTTONUP, 1, 1)}), "");
}

TEST_F(SdlPointersTest, FingersAreNumberedInTheOrderTheyWentDownAndSlotsAreReused) {
    // SDL's ids are arbitrary; positions are fractions of the drawable.
    EXPECT_EQ(frame({finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f), finger(SDL_FINGERDOWN, 42, 0.25f, 0.5f)}),
              "1:B@540,1440 2:B@220,960");
    // A motion or an up of a finger never seen down is a stray (and takes no slot).
    EXPECT_EQ(frame({finger(SDL_FINGERMOTION, 7, 0.1f, 0.1f), finger(SDL_FINGERUP, 8, 0.1f, 0.1f),
                     finger(SDL_FINGERUP, 9001, 0.5f, 0.25f)}),
              "1:E@540,1440 2:S@220,960");
    // The freed first slot goes to the next finger down.
    EXPECT_EQ(frame({finger(SDL_FINGERDOWN, 5, 0.75f, 0.75f)}), "1:B@860,480 2:S@220,960");

    // No more than ten fingers are followed: the eleventh is ignored until one lifts.
    for (int id = 100; id < 108; ++id) pointers.handle(finger(SDL_FINGERDOWN, id, 0.5f, 0.5f), space, in);
    pointers.handle(finger(SDL_FINGERDOWN, 999, 0.1f, 0.1f), space, in);
    in.beginFrame(engine, frameNo++);
    ASSERT_EQ(in.touches.size(), 10u);
    for (const eng::Touch& t : in.touches) EXPECT_LE(t.fingerId, 10) << describe(in);
}

TEST_F(SdlPointersTest, CancelAllEndsOnlyThePointersHeldDown) {
    frame({mouseButton(SDL_MOUSEBUTTONDOWN, 300, 500), finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f),
           finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f)});
    EXPECT_EQ(frame({finger(SDL_FINGERUP, 1, 0.5f, 0.5f)}), "0:S@500,920 1:E@540,960 2:S@540,960");
    pointers.cancelAll(in);
    EXPECT_EQ(frame({}), "0:C@500,920 2:C@540,960");
    // Nothing is held any more: a second cancel has nothing to end, and their late ups are strays.
    pointers.cancelAll(in);
    EXPECT_EQ(frame({mouseButton(SDL_MOUSEBUTTONUP, 300, 500), finger(SDL_FINGERUP, 2, 0.5f, 0.5f)}), "");
}

TEST_F(SdlPointersTest, OtherEventsAreLeftToTheCaller) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(pointers.handle(key, space, in));
    eng::Key k;
    EXPECT_TRUE(eng::gameKey(SDLK_KP_ENTER, k));
    EXPECT_EQ(k, eng::Key::Enter);
    EXPECT_FALSE(eng::gameKey(SDLK_F11, k)) << "F11 belongs to the window or the browser";
}

// The keys the game plays with, as the README lists them.
TEST_F(SdlPointersTest, EachGameKeyIsItsOwn) {
    const std::pair<SDL_Keycode, eng::Key> keys[] = {
        {SDLK_SPACE, eng::Key::Space},   {SDLK_LEFT, eng::Key::Left},      {SDLK_RIGHT, eng::Key::Right},
        {SDLK_ESCAPE, eng::Key::Escape}, {SDLK_RETURN, eng::Key::Enter},   {SDLK_KP_ENTER, eng::Key::Enter},
        {SDLK_m, eng::Key::M}};
    for (const auto& [sdl, key] : keys) {
        SCOPED_TRACE(SDL_GetKeyName(sdl));
        eng::Key k{};
        ASSERT_TRUE(eng::gameKey(sdl, k));
        EXPECT_EQ(k, key);
    }
    eng::Key k{};
    for (SDL_Keycode other : {SDLK_UP, SDLK_DOWN, SDLK_a, SDLK_TAB}) EXPECT_FALSE(eng::gameKey(other, k)) << SDL_GetKeyName(other);
}

}  // namespace
