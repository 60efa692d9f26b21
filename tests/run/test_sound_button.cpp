// The speaker buttons of the pause panels and the menu: they show whether the sound is on,
// switch it, follow the M key, keep the choice in the store, and show it off with no device.
#include <string>

#include "RunFixture.h"
#include "platform/engine/Time.h"

namespace {

class SoundButtonTest : public RunFixture {
protected:
    std::string art(const char* path) {
        eng::GameObject* o = obj(path);
        return o && o->image() ? o->image()->art : std::string("<no image>");
    }
};

constexpr const char* kPauseSpeaker = "/Canvas/PausePanel/Box/SoundButton";
constexpr const char* kMenuSpeaker = "/Canvas/SoundButton";

TEST_F(SoundButtonTest, OnThePausePanelItSwitchesTheSoundAndFollowsTheMKey) {
    e->loadScene("GamePlay");
    frames(20);
    input("1 press PauseButton");
    ASSERT_TRUE(until([] { return eng::Time::scale() == 0; }, 60));
    ASSERT_TRUE(active(kPauseSpeaker));
    EXPECT_EQ(art(kPauseSpeaker), "ui_sound_on.svg");

    input("1 press SoundButton");
    frames(3);
    EXPECT_TRUE(e->muted());
    EXPECT_EQ(art(kPauseSpeaker), "ui_sound_off.svg");
    EXPECT_EQ(e->store().getInt(eng::kSoundMutedKey), 1);
    EXPECT_TRUE(active("/Canvas/PausePanel")) << "the panel stays open";

    input("1 key m");
    frames(2);
    EXPECT_FALSE(e->muted());
    EXPECT_EQ(art(kPauseSpeaker), "ui_sound_on.svg") << "the button shows what M did";
    EXPECT_EQ(e->store().getInt(eng::kSoundMutedKey), 0);
    EXPECT_EQ(countAudio(kPauseSpeaker, "run_click", eng::AudioEvent::Play), 1);
}

TEST_F(SoundButtonTest, TheMenuShowsTheStoredChoiceAndItsSpeakerLeavesWithTheIntro) {
    // As a save file of an earlier launch leaves it, for the backend the game starts with.
    e->store().setInt(eng::kSoundMutedKey, 1);
    e->setAudio(eng::makeRecordingAudio());
    e->loadScene("Menu");
    frames(2);
    EXPECT_TRUE(e->muted());
    EXPECT_EQ(art(kMenuSpeaker), "ui_sound_off.svg");
    input("1 press SoundButton");
    frames(3);
    EXPECT_FALSE(e->muted());
    EXPECT_EQ(art(kMenuSpeaker), "ui_sound_on.svg");
    input("1 press StartButton");
    frames(4);
    EXPECT_FALSE(active(kMenuSpeaker)) << "it goes with the title and PLAY";
}

TEST_F(SoundButtonTest, WithNoSoundDeviceItShowsTheSoundOffAndIsDimmed) {
    for (const char* scene : {"Menu", "GamePlay"}) {
        SCOPED_TRACE(scene);
        makeEngine(1080, 1920);
        e->setAudio(eng::makeRecordingAudio(false));
        e->loadScene(scene);
        frames(2);
        const bool menu = std::string(scene) == "Menu";
        if (!menu) {
            input("1 press PauseButton");
            frames(3);
        }
        const char* speaker = menu ? kMenuSpeaker : kPauseSpeaker;
        EXPECT_EQ(art(speaker), "ui_sound_off.svg");
        EXPECT_FALSE(obj(speaker)->button()->interactable);
        input("1 press SoundButton");
        frames(3);
        EXPECT_EQ(art(speaker), "ui_sound_off.svg");
        EXPECT_TRUE(e->muted());
    }
}

}  // namespace
