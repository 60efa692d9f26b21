/*
 * Controls a scene's music and, unless the run started from the menu, plays an intro sound at
 * set-up. Set-up publishes this script in the shared istance, through which GamePlayController
 * stops and restarts the music. The registered volume, stop and play methods throw without the
 * player that set-up fetches.
 */
#include "run/AudioController.h"

#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"
#include "platform/engine/World.h"

void AudioController::MakeInstance() {
    // A later controller does not replace the one already held.
    if (istance.empty()) istance = eng::ScriptRef<AudioController>(this);
}

void AudioController::onSetUp() {
    MakeInstance();
    audioSource = gameObject().audio();
    // Comes after the fetch above, since the intro plays through audioSource.
    GamePlayIntroSoundPlay();
}

void AudioController::GamePlayIntroSoundPlay() {
    // Coming from the menu's start button, the menu's intro has already sounded.
    if (GamePlayLoaderState::startFromMenu) return;
    if (!audioSource) throw eng::MissingReference("AudioController: no audio player");
    audioSource->playOneShot(gamePlayIntroSound, 0.7f);
}

void AudioController::HalveVolume() {
    if (!audioSource) throw eng::MissingReference("AudioController: no audio player");
    // An absolute level, a sixth of NormalizeVolume's 0.3, so repeated calls do not lower it
    // further.
    audioSource->setVolume(0.05f);
}

void AudioController::NormalizeVolume() {
    if (!audioSource) throw eng::MissingReference("AudioController: no audio player");
    audioSource->setVolume(0.3f);
}

void AudioController::StopAudio() {
    if (!audioSource) throw eng::MissingReference("AudioController: no audio player");
    audioSource->stop();
}

void AudioController::PlayAudio() {
    if (!audioSource) throw eng::MissingReference("AudioController: no audio player");
    audioSource->play();
}

// Removes the whole object, this script included.
void AudioController::DestroyAudio() { eng::World::destroy(&gameObject()); }

ZUNDO_SCRIPT(AudioController) {
    r.needsOwn(eng::kNeedAudio);
    r.method("HalveVolume", &AudioController::HalveVolume)
        .method("NormalizeVolume", &AudioController::NormalizeVolume)
        .method("StopAudio", &AudioController::StopAudio)
        .method("PlayAudio", &AudioController::PlayAudio)
        .method("DestroyAudio", &AudioController::DestroyAudio)
        .field("gamePlayIntroSound", &AudioController::gamePlayIntroSound);
}
