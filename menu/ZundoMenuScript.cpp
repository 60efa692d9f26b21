/*
 * Lets the hero's animation events drive the menu intro. onFrame puts the hero back on the shared
 * anchor, and onLateFrame lifts it a little while the earthquake state plays and
 * startEarthQuakeAnimationMoving is set; DisableRootMotion sets that flag, Slide and
 * FalseStartEarthQuakeAnimZundo clear it. The hero's own sounds share one audio player, while
 * steps that concern the whole menu are passed on to GamePlayLoaderState.
 */
#include "menu/ZundoMenuScript.h"

#include "core/SharedState.h"
#include "menu/GamePlayLoader.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"

ZUNDO_SCRIPT(ZundoMenuScript) {
    // "Jump" and "EarthQuakeZundo" are the trigger and state that JumpTrigger and onLateFrame use
    // by name, so a rename in the state machine must be repeated here and there.
    r.needsOwn(eng::kNeedAnimator | eng::kNeedAudio)
        .needsMachine("", {"Jump"}, {"EarthQuakeZundo"})
        .needsField("eyes")
        .needsField("mouth")
        .needsScript("GamePlayLoader");
    // Animation events find methods by these strings, so a changed string must also change in the
    // clips that call it.
    r.field("eyes", &ZundoMenuScript::eyes)
        .field("mouth", &ZundoMenuScript::mouth)
        .field("earthquakeSound", &ZundoMenuScript::earthquakeSound)
        .field("zundoWakeUpSound", &ZundoMenuScript::zundoWakeUpSound)
        .field("zundoQuiteFallingSound", &ZundoMenuScript::zundoQuiteFallingSound)
        .field("zundoJumpSound", &ZundoMenuScript::zundoJumpSound)
        .field("crackingRocksSound", &ZundoMenuScript::crackingRocksSound)
        .method("EarthquakeSoundPlay", &ZundoMenuScript::EarthquakeSoundPlay)
        .method("EarthquakeSoundPlayStop", &ZundoMenuScript::EarthquakeSoundPlayStop)
        .method("HalfeEarthQuakeVolume", &ZundoMenuScript::HalfeEarthQuakeVolume)
        .method("ZundoWakeUpSoundPlay", &ZundoMenuScript::ZundoWakeUpSoundPlay)
        .method("ZundoQuiteFallingSoundPlay", &ZundoMenuScript::ZundoQuiteFallingSoundPlay)
        .method("ZundoJumpSoundPlay", &ZundoMenuScript::ZundoJumpSoundPlay)
        .method("CrackingRocksSoundPlay", &ZundoMenuScript::CrackingRocksSoundPlay)
        .method("OpenEyes", &ZundoMenuScript::OpenEyes)
        .method("CloseEyes", &ZundoMenuScript::CloseEyes)
        .method("OpenMouth", &ZundoMenuScript::OpenMouth)
        .method("CloseMouth", &ZundoMenuScript::CloseMouth)
        .method("DisableRootMotion", &ZundoMenuScript::DisableRootMotion)
        .method("FalseStartEarthQuakeAnimZundo", &ZundoMenuScript::FalseStartEarthQuakeAnimZundo)
        .method("Slide", &ZundoMenuScript::Slide)
        .method("HalveSoundtrackVolume", &ZundoMenuScript::HalveSoundtrackVolume)
        .method("JumpTrigger", &ZundoMenuScript::JumpTrigger)
        .method("Flip", &ZundoMenuScript::Flip)
        .method("StartIntroSound", &ZundoMenuScript::StartIntroSound)
        .method("ZundoLandingSound", &ZundoMenuScript::ZundoLandingSound)
        .method("ZundoCanStartGamePlay", &ZundoMenuScript::ZundoCanStartGamePlay);
}

namespace {
// A missing player stops the sound methods with a named error, whereas the methods that use the
// animator just skip their animator step when it is null.
eng::AudioPlayer& voiceOf(eng::AudioPlayer* p) {
    if (!p) throw eng::MissingReference("ZundoMenuScript: no audio player");
    return *p;
}
}  // namespace

void ZundoMenuScript::onSetUp() {
    startEarthQuakeAnimationMoving = false;
    zundoVoice = gameObject().audio();
    anim = gameObject().animator();
}

void ZundoMenuScript::onFrame() {
    // The menu's anchor point; the intro moves the hero's parts, never the hero itself.
    gameObject().setWorldPosition(THEPositionGetterState::pos);
}

void ZundoMenuScript::onLateFrame() {
    // While the earthquake shakes the hero it stands a little above the anchor.
    if (anim && anim->currentStateName() == "EarthQuakeZundo" && startEarthQuakeAnimationMoving) {
        // The height is counted from the anchor, not from the current height, so the lift cannot
        // add up over frames: an anchor at y = 2 gives 2.15 every time.
        const eng::Vec3 p = gameObject().worldPosition();
        gameObject().setWorldPosition({p.x, THEPositionGetterState::pos.y + 0.15f, 0});
    }
}

// Played as the player's own clip, so that EarthquakeSoundPlayStop can stop it; the hero's other
// sounds are one-shots.
void ZundoMenuScript::EarthquakeSoundPlay() {
    eng::AudioPlayer& v = voiceOf(zundoVoice);
    v.clip = earthquakeSound;
    v.play();
}

void ZundoMenuScript::EarthquakeSoundPlayStop() { voiceOf(zundoVoice).stop(); }
// A fixed level, not a fraction of the current one: calling it again changes nothing.
void ZundoMenuScript::HalfeEarthQuakeVolume() { voiceOf(zundoVoice).setVolume(0.15f); }
void ZundoMenuScript::ZundoWakeUpSoundPlay() { voiceOf(zundoVoice).playOneShot(zundoWakeUpSound); }
void ZundoMenuScript::ZundoQuiteFallingSoundPlay() { voiceOf(zundoVoice).playOneShot(zundoQuiteFallingSound); }
void ZundoMenuScript::ZundoJumpSoundPlay() { voiceOf(zundoVoice).playOneShot(zundoJumpSound); }
void ZundoMenuScript::CrackingRocksSoundPlay() { voiceOf(zundoVoice).playOneShot(crackingRocksSound); }

void ZundoMenuScript::OpenEyes() { eyes->setActive(true); }
void ZundoMenuScript::CloseEyes() { eyes->setActive(false); }
void ZundoMenuScript::OpenMouth() { mouth->setActive(true); }
void ZundoMenuScript::CloseMouth() { mouth->setActive(false); }

// With root motion off the animator still follows the clip's root position but no longer moves the
// object by it, which leaves the height to onFrame and onLateFrame.
void ZundoMenuScript::DisableRootMotion() {
    startEarthQuakeAnimationMoving = true;
    if (anim) anim->applyRootMotion = false;
}

void ZundoMenuScript::FalseStartEarthQuakeAnimZundo() { startEarthQuakeAnimationMoving = false; }

// Needs the loader's instance to be set, as do the other methods that go through istance. Clearing
// the flag ends the lift, even if the earthquake state is still playing.
void ZundoMenuScript::Slide() {
    GamePlayLoaderState::istance->SlideDown();
    HalveSoundtrackVolume();
    startEarthQuakeAnimationMoving = false;
}

// Lowers both sources: the loader's soundtrack and the hero's own player.
void ZundoMenuScript::HalveSoundtrackVolume() {
    GamePlayLoaderState::istance->HalveSoundtrackVolume();
    HalfeEarthQuakeVolume();
}

void ZundoMenuScript::JumpTrigger() {
    // The trigger stays set until a transition consumes it, so a call that comes before the state
    // can leave is not lost.
    if (anim) anim->setTrigger("Jump");
}

void ZundoMenuScript::Flip() {
    eng::Vec3 s = gameObject().localScale();
    // Only the sign changes, so the size is kept and a second call restores the first facing.
    s.x = -s.x;
    gameObject().setLocalScale(s);
}

void ZundoMenuScript::StartIntroSound() { GamePlayLoaderState::istance->StartIntroSound(); }
void ZundoMenuScript::ZundoLandingSound() { GamePlayLoaderState::istance->ZundoLandingSound(); }
// Only raises a shared flag, with no call on the loader's instance.
void ZundoMenuScript::ZundoCanStartGamePlay() { GamePlayLoaderState::canStartGamePlay = true; }
