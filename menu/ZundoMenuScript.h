#pragma once
// The hero of the menu scene: stands asleep on the menu's anchor point; its intro animation
// calls these methods to play its sounds, open its eyes and mouth, slide the menu away, jump
// and finally let the loaded scene show.
#include "platform/engine/Engine.h"

class ZundoMenuScript : public eng::Script {
public:
    static constexpr const char* kClassName = "ZundoMenuScript";

    // Editor fields.
    eng::ObjRef eyes;                        // the open eyes
    eng::ObjRef mouth;                       // the open mouth
    eng::SoundClip earthquakeSound;
    eng::SoundClip zundoWakeUpSound;
    eng::SoundClip zundoQuiteFallingSound;
    eng::SoundClip zundoJumpSound;
    eng::SoundClip crackingRocksSound;

    void onSetUp() override;
    void onFrame() override;
    void onLateFrame() override;

    void EarthquakeSoundPlay();
    void EarthquakeSoundPlayStop();
    void HalfeEarthQuakeVolume();
    void ZundoWakeUpSoundPlay();
    void ZundoQuiteFallingSoundPlay();
    void ZundoJumpSoundPlay();
    void CrackingRocksSoundPlay();
    void OpenEyes();
    void CloseEyes();
    void OpenMouth();
    void CloseMouth();
    void DisableRootMotion();
    void FalseStartEarthQuakeAnimZundo();
    void Slide();
    void HalveSoundtrackVolume();
    void JumpTrigger();
    void Flip();                             // not used by the intro: it would mirror the pose's offsets too
    void StartIntroSound();
    void ZundoLandingSound();
    void ZundoCanStartGamePlay();

    bool holdingHeight() const { return startEarthQuakeAnimationMoving; }  // the shake holds the hero's height

private:
    eng::Animator* anim = nullptr;
    eng::AudioPlayer* zundoVoice = nullptr;
    bool startEarthQuakeAnimationMoving = false;
};
