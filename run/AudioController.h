#pragma once
// The background music of a play scene, and its intro sound.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class AudioController : public eng::Script, public AudioControllerState {
public:
    static constexpr const char* kClassName = "AudioController";
    void onSetUp() override;
    void HalveVolume();
    void NormalizeVolume();
    void StopAudio();
    void PlayAudio();
    void DestroyAudio();

    eng::AudioPlayer* audioSource = nullptr;  // the music player (own object)
    eng::SoundClip gamePlayIntroSound;        // set in the scene file

private:
    void MakeInstance();
    void GamePlayIntroSoundPlay();
};
