// The intro after the press: when the loaded scene may show, the single press, the flags it
// leaves for the play scene, and the order of its animations and sounds.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "MenuFixture.h"
#include "core/StoreKeys.h"
#include "run/AudioController.h"

namespace {

class Intro : public MenuFixture {};

TEST_F(Intro, LoadedSceneWaitsForTheIntrosLastEvent) {
    loadMenu();
    frames(2);
    pressStart();
    const long pressFrame = e->frameCount();
    // The background load is finished (held at 0.9) within a few frames...
    ASSERT_TRUE(until([&] { return loader->operation && loader->operation->progress >= 0.9f; }, 10));
    // ...but the menu stays until the intro allows the switch.
    long allowedFrame = -1;
    for (int i = 0; i < 60 * 8 && e->sceneName() == "Menu"; ++i) {
        if (allowedFrame < 0 && GamePlayLoaderState::canStartGamePlay) allowedFrame = e->frameCount();
        if (allowedFrame < 0) {
            ASSERT_FALSE(loader->operation->isDone) << "frame " << e->frameCount();
        }
        frames(1);
    }
    ASSERT_GE(allowedFrame, 0) << "the intro never allowed the switch";
    EXPECT_EQ(e->sceneName(), "Tutorial");
    // The switch follows the intro's permission at once.
    EXPECT_LE(e->frameCount() - allowedFrame, 2);
    // About four to six seconds from the press to the switch.
    const double seconds = (e->frameCount() - pressFrame) / 60.0;
    EXPECT_GE(seconds, 4.0);
    EXPECT_LE(seconds, 6.0);
}

TEST_F(Intro, WithoutThePermissionTheMenuNeverLeaves) {
    loadMenu();
    frames(2);
    animatorAt("/Zundo")->enabled = false;  // the hero's intro never reaches its last event
    pressStart();
    frames(60 * 10);
    EXPECT_EQ(e->sceneName(), "Menu");
    ASSERT_NE(loader->operation, nullptr);
    EXPECT_FLOAT_EQ(loader->operation->progress, 0.9f);
    EXPECT_FALSE(loader->operation->isDone);

    // The controller's own permission (for an animation event or a UI control) lets it go.
    loader->CanStartGamePlay();
    frames(2);
    EXPECT_EQ(e->sceneName(), "Tutorial");
}

TEST_F(Intro, SecondPressIsImpossible) {
    loadMenu();
    frames(2);
    EXPECT_TRUE(startButton()->interactable);
    pressStart();
    EXPECT_FALSE(startButton()->interactable);
    frames(5);
    pressStart();
    frames(5);

    auto flashes = std::count_if(e->objects().begin(), e->objects().end(),
                                 [](const auto& o) { return o->name() == "MenuFlash" && !o->destroyed(); });
    EXPECT_EQ(flashes, 1);
    auto clicks = std::count_if(audio().begin(), audio().end(), [](const eng::AudioEvent& a) {
        return a.player == "/Canvas/StartButton" && a.kind == eng::AudioEvent::Play;
    });
    EXPECT_EQ(clicks, 1);
}

TEST_F(Intro, StartFromMenuIsSetByThePressAndSkipsThePlaySceneIntro) {
    // Without the menu, the play scene sounds its intro: this is the sound to look for.
    GamePlayLoaderState::startFromMenu = false;
    e->loadScene("GamePlay");
    frames(2);
    eng::GameObject* ac = eng::World::find("/AudioController");
    ASSERT_NE(ac, nullptr);
    const std::string introClip = ac->script<AudioController>()->gamePlayIntroSound.name;
    ASSERT_FALSE(introClip.empty());
    auto introPlays = [&] {
        return std::count_if(audio().begin(), audio().end(),
                             [&](const eng::AudioEvent& a) { return a.clip == introClip; });
    };
    ASSERT_EQ(introPlays(), 1);
    e->audio().clearRecorded();

    // A flag left over from an earlier run is cleared when the menu opens.
    GamePlayLoaderState::startFromMenu = true;
    e->store().setInt(storekeys::HasPlayed, 1);
    e->store().setInt(storekeys::TutorialDone, 1);
    loadMenu();
    frames(2);
    EXPECT_FALSE(GamePlayLoaderState::startFromMenu);
    pressStart();
    EXPECT_TRUE(GamePlayLoaderState::startFromMenu);
    ASSERT_TRUE(until([&] { return e->sceneName() == "GamePlay"; }, 60 * 8));
    frames(5);
    EXPECT_TRUE(GamePlayLoaderState::startFromMenu);
    EXPECT_FALSE(GamePlayLoaderState::menu);
    EXPECT_EQ(introPlays(), 0);
}

// Follows every animated part of the menu through the whole intro.
TEST_F(Intro, PartsMoveInTheirOrderAndTheIntroEndsOnTheWall) {
    loadMenu();
    frames(2);
    const char* parts[] = {"/Zundo", "/Canvas/StartButton", "/Canvas/Title", "/SideBounds",
                           "/Backdrop/FirstBackMountain", "/Backdrop/SecondBackMountain",
                           "/Backdrop/ThirdBackMountain", "/Backdrop/FourthBackMountain",
                           "/SideBounds/Left/RockLeft", "/SideBounds/Right/RockRight"};
    std::map<std::string, std::string> initial;
    for (const char* p : parts) initial[p] = animatorAt(p)->currentStateName();
    frames(30);
    for (const char* p : parts) EXPECT_EQ(animatorAt(p)->currentStateName(), initial[p]) << p << " moved before the press";
    const float openVolume = eng::World::find("/MenuController")->audio()->volume;

    pressStart();
    const long press = e->frameCount();
    std::map<std::string, long> leftDefault;      // frame each part first left its idle state
    std::map<std::string, long> firstState;       // frame each "path:state" was first seen
    std::vector<std::string> heroStates{initial["/Zundo"]};
    if (animatorAt("/Zundo")->currentStateName() != heroStates.back()) heroStates.push_back(animatorAt("/Zundo")->currentStateName());
    long allowed = -1;
    eng::Vec3 heroAtPermission{};
    while (allowed < 0 && e->frameCount() - press < 60 * 8) {
        frames(1);
        for (const char* p : parts) {
            const std::string& s = animatorAt(p)->currentStateName();
            if (s != initial[p] && !leftDefault.count(p)) leftDefault[p] = e->frameCount();
            firstState.emplace(std::string(p) + ":" + s, e->frameCount());
        }
        if (heroStates.back() != animatorAt("/Zundo")->currentStateName())
            heroStates.push_back(animatorAt("/Zundo")->currentStateName());
        if (GamePlayLoaderState::canStartGamePlay) {
            allowed = e->frameCount();
            heroAtPermission = eng::World::find("/Zundo/Pose/Body")->worldPosition();
        }
    }
    ASSERT_GE(allowed, 0);

    // A trigger set by the hero's event is taken in the same frame by the state machines that
    // update after the hero's, and in the next frame by those before it.
    // The earthquake reaches the hero, the button, the title, the side bounds and the four
    // back mountains at the press; the rocks only move with the slide.
    for (const char* p : {"/Zundo", "/Canvas/StartButton", "/Canvas/Title", "/SideBounds", "/Backdrop/FirstBackMountain",
                          "/Backdrop/SecondBackMountain", "/Backdrop/ThirdBackMountain", "/Backdrop/FourthBackMountain"}) {
        ASSERT_TRUE(leftDefault.count(p)) << p;
        EXPECT_LE(leftDefault[p] - press, 1) << p;
    }
    ASSERT_TRUE(firstState.count("/Canvas/Title:Slide"));
    const long slide = firstState["/Canvas/Title:Slide"];
    EXPECT_GT(slide - press, 30);  // the hero wakes up first
    for (const char* p : {"/SideBounds/Left/RockLeft", "/SideBounds/Right/RockRight"}) {
        ASSERT_TRUE(leftDefault.count(p)) << p;
        EXPECT_LE(std::abs(leftDefault[p] - slide), 1) << p;
    }
    EXPECT_LE(std::abs(firstState["/SideBounds:Slide"] - slide), 1);
    EXPECT_LE(std::abs(firstState["/Canvas/StartButton:Slide"] - slide), 1);

    // The hero: asleep, shaken, jumps, lands; the permission comes last, on the wall where the
    // play scene's hero starts.
    const std::vector<std::string> expected{"Sleep", "EarthQuakeZundo", "Jump", "Landed"};
    ASSERT_GE(heroStates.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(heroStates.begin(), heroStates.begin() + 4), expected);
    EXPECT_GT(allowed, firstState["/Zundo:Landed"]);
    EXPECT_NEAR(heroAtPermission.x, 1.3f, 0.05f);
    EXPECT_NEAR(heroAtPermission.y, -2.5f, 0.05f);

    // Sounds, in order: menu music and the opening chime; the press; the rumble and the intro
    // music; the slide lowers both; the jump; the landing replaces the music; the rumble stops.
    using K = eng::AudioEvent::Kind;
    const std::vector<std::tuple<std::string, K, std::string>> order{
        {"/MenuController", K::Play, "menu_music"},      {"/MenuController", K::OneShot, "menu_open"},
        {"/Canvas/StartButton", K::Play, "menu_startButton"}, {"/Zundo", K::Play, "menu_earthquake"},
        {"/MenuController", K::Play, "menu_intro"},      {"/Zundo", K::OneShot, "menu_wakeUp"},
        {"/Zundo", K::OneShot, "menu_crackingRocks"},    {"/MenuController", K::Volume, ""},
        {"/Zundo", K::Volume, ""},                       {"/Zundo", K::OneShot, "menu_almostFalling"},
        {"/Zundo", K::OneShot, "menu_jump"},             {"/MenuController", K::Play, "menu_landing"},
        {"/Zundo", K::Stop, ""}};
    size_t next = 0;
    float musicVolume = -1, voiceVolume = -1;
    for (const eng::AudioEvent& a : audio()) {
        if (a.kind == K::Volume && a.player == "/MenuController") musicVolume = a.volume;
        if (a.kind == K::Volume && a.player == "/Zundo") voiceVolume = a.volume;
        if (next < order.size() && a.player == std::get<0>(order[next]) && a.kind == std::get<1>(order[next]) &&
            a.clip == std::get<2>(order[next]))
            ++next;
    }
    EXPECT_EQ(next, order.size()) << "missing or out of order from step " << next;
    EXPECT_NEAR(musicVolume, openVolume - 0.1f, 1e-5);
    EXPECT_NEAR(voiceVolume, 0.15f, 1e-5);
}

// The menu player loops only the menu music (its clip loops by itself); the intro music and the
// landing it is replaced with are heard once, not repeated until the scene switches.
TEST_F(Intro, OnlyTheMenuMusicLoopsOnTheMenuPlayer) {
    loadMenu();
    frames(60 * 20);  // longer than one pass of the menu music
    eng::AudioPlayer* menuAudio = eng::World::find("/MenuController")->audio();
    ASSERT_NE(menuAudio, nullptr);
    EXPECT_TRUE(menuAudio->isPlaying());

    pressStart();
    ASSERT_TRUE(until([&] { return menuAudio->clip.name == "menu_landing"; }, 60 * 6));
    // The landing thud is a fraction of a second; the scene switches more than a second later.
    ASSERT_TRUE(until([&] { return !menuAudio->isPlaying(); }, 30)) << "the landing repeats";
    EXPECT_TRUE(e->sceneName() == "Menu");
}

}  // namespace
