/*
 * Runs the menu from set-up to the switch of scene. A press of the start button plays the sound,
 * the flash and the shaking, then starts a routine that loads the next scene but holds it back.
 * The registered methods move the intro along by sliding the scenery and changing the sound, and
 * one of them sets the flag that the routine waits for. Set-up must come first, as it looks up the
 * state machines and audio players that all of this uses.
 */
#include "menu/GamePlayLoader.h"

#include "core/StoreKeys.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"
#include "platform/engine/Scenes.h"
#include "platform/store/Store.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"
#include "world/MountainsMover.h"

ZUNDO_SCRIPT(GamePlayLoader) {
    // The intro's triggers go to these objects' state machines (an object without one is skipped).
    r.needsOwn(eng::kNeedAudio)
        .needsField("startButton", eng::kNeedButton)
        .needsMachine("zundo", {"EarthQuake"})
        .needsMachine("startButton", {"EarthQuake", "Slide"})
        .needsMachine("firstBackMountain", {"EarthQuake"})
        .needsMachine("secondBackMountain", {"EarthQuake"})
        .needsMachine("thirdBackMountain", {"EarthQuake"})
        .needsMachine("fourthBackMountain", {"EarthQuake"})
        .needsMachine("title", {"EarthQuake", "Slide"})
        .needsMachine("sideBounds", {"EarthQuake", "Slide"})
        .needsMachine("obstacleRight", {"Slide"})
        .needsMachine("obstacleLeft", {"Slide"});
    // Before the wall scroller (order 100): it reads `menu` once in its own set-up.
    r.order(-100)
        .field("startButton", &GamePlayLoader::startButton)
        .field("startButtonSound", &GamePlayLoader::startButtonSound)
        .field("firstBackMountain", &GamePlayLoader::firstBackMountain)
        .field("secondBackMountain", &GamePlayLoader::secondBackMountain)
        .field("thirdBackMountain", &GamePlayLoader::thirdBackMountain)
        .field("fourthBackMountain", &GamePlayLoader::fourthBackMountain)
        .field("title", &GamePlayLoader::title)
        .field("sideBounds", &GamePlayLoader::sideBounds)
        .field("obstacleRight", &GamePlayLoader::obstacleRight)
        .field("obstacleLeft", &GamePlayLoader::obstacleLeft)
        .field("zundo", &GamePlayLoader::zundo)
        .field("faderWhite", &GamePlayLoader::faderWhite)
        .field("menuBackground", &GamePlayLoader::menuBackground)
        .field("startMenu", &GamePlayLoader::startMenu)
        .field("startIntroSound", &GamePlayLoader::startIntroSound)
        .field("zundoLandingSound", &GamePlayLoader::zundoLandingSound)
        .method("LoadButton", &GamePlayLoader::LoadButton)
        .method("StartEarthQuake", &GamePlayLoader::StartEarthQuake)
        .method("SlideDown", &GamePlayLoader::SlideDown)
        .method("SlideTitleAndPlayButton", &GamePlayLoader::SlideTitleAndPlayButton)
        .method("CanStartGamePlay", &GamePlayLoader::CanStartGamePlay)
        .method("MenuBackgroundSoundPlay", &GamePlayLoader::MenuBackgroundSoundPlay)
        .method("StartIntroSound", &GamePlayLoader::StartIntroSound)
        .method("HalveSoundtrackVolume", &GamePlayLoader::HalveSoundtrackVolume)
        .method("ZundoLandingSound", &GamePlayLoader::ZundoLandingSound);
}

namespace {
// The state machine of a referenced object; null when the reference or the machine is missing
// (a trigger on it is then skipped rather than stopping the whole call).
eng::Animator* animatorOf(const eng::ObjRef& ref) {
    eng::GameObject* o = ref.get();
    return o ? o->animator() : nullptr;
}

// A null machine is ignored, so callers can pass the pointers found at set-up without testing
// them.
void trigger(eng::Animator* a, const char* name) {
    if (a) a->setTrigger(name);
}
}  // namespace

void GamePlayLoader::onSetUp() {
    // Runs before the scroller's own set-up, so its draw bounds are still 0 and this spawns
    // nothing. A failure in there must not keep the menu from setting itself up.
    try {
        if (!MountainsMoverState::istance.empty()) MountainsMoverState::istance->SpawnObstacles();
    } catch (const eng::MissingReference& e) {
        // Only a missing reference is reported and passed over; another kind of exception still
        // ends the set-up.
        gameObject().engine().reportError(gameObject().path() + " SpawnObstacles", e.what());
    }
    eng::Time::setScale(1);
    menu = true;
    hasPlayed = eng::Store::getInt(storekeys::HasPlayed);
    faderWhitePos = {0, 0};
    MakeIstance();
    startFromMenu = false;
    menuAudio = gameObject().audio();
    // Cleared for each set-up, so that a load waits for this intro's own signal.
    canStartGamePlay = false;

    // Looked up once and kept; the trigger methods below never go back to the object references.
    // One that is null here stays null, and its triggers are skipped.
    zundoAnim = animatorOf(zundo);
    buttonAnim = animatorOf(startButton);
    firstBackMountainAnim = animatorOf(firstBackMountain);
    secondBackMountainAnim = animatorOf(secondBackMountain);
    thirdBackMounainAnim = animatorOf(thirdBackMountain);
    fourthBackMountainAnim = animatorOf(fourthBackMountain);
    titleAnim = animatorOf(title);
    sideBoundsAnim = animatorOf(sideBounds);
    obstacleRightAnim = animatorOf(obstacleRight);
    obstacleLeftAnim = animatorOf(obstacleLeft);

    if (menuAudio) MenuBackgroundSoundPlay();  // a silent menu still starts

    // May be null: LoadButton tests it and then goes without the press sound.
    buttonAudio = startButton->audio();
    eng::Button* b = startButton->button();
    if (!b) throw eng::MissingReference("GamePlayLoader: startButton has no button");
    // The listener is given by name, so the string must match the one registered for LoadButton
    // above.
    b->addListener(&gameObject(), "LoadButton");
}

void GamePlayLoader::MakeIstance() {
    // The first loader to get here keeps the place; a later one leaves it alone while it is not
    // empty.
    if (istance.empty()) istance = this;
}

void GamePlayLoader::MenuBackgroundSoundPlay() {
    if (!menuAudio) throw eng::MissingReference("GamePlayLoader: no audio player");
    menuAudio->clip = menuBackground;
    menuAudio->play();
    // Played as a one-shot, so the background stays the player's clip.
    menuAudio->playOneShot(startMenu);
}

// Runs on the press. The shaking starts at once, while the sliding waits for its own calls.
void GamePlayLoader::LoadButton() {
    startFromMenu = true;
    if (buttonAudio) {
        buttonAudio->clip = startButtonSound;
        buttonAudio->play();
    }
    // The flash animates and removes itself (its template carries the handlers).
    if (faderWhite) eng::World::instantiate(faderWhite, {faderWhitePos.x, faderWhitePos.y, 0}, 0);
    StartEarthQuake();
    // Turned off so that a second press cannot start a second routine and with it a second load.
    if (eng::Button* b = startButton ? startButton->button() : nullptr) b->interactable = false;
    startRoutine(LoadScene());
}

void GamePlayLoader::StartEarthQuake() {
    // Not the rocks: they only slide.
    trigger(zundoAnim, "EarthQuake");
    trigger(buttonAnim, "EarthQuake");
    trigger(firstBackMountainAnim, "EarthQuake");
    trigger(secondBackMountainAnim, "EarthQuake");
    trigger(thirdBackMounainAnim, "EarthQuake");
    trigger(fourthBackMountainAnim, "EarthQuake");
    trigger(titleAnim, "EarthQuake");
    trigger(sideBoundsAnim, "EarthQuake");
}

// Slides the two rocks as well as everything the next method slides; that one is registered too,
// so it can also be called without the rocks.
void GamePlayLoader::SlideDown() {
    trigger(obstacleRightAnim, "Slide");
    trigger(obstacleLeftAnim, "Slide");
    SlideTitleAndPlayButton();
}

void GamePlayLoader::SlideTitleAndPlayButton() {
    trigger(titleAnim, "Slide");
    trigger(sideBoundsAnim, "Slide");
    trigger(buttonAnim, "Slide");
}

// The flag stays set, so it does not matter whether this comes before or after the load is ready.
void GamePlayLoader::CanStartGamePlay() { canStartGamePlay = true; }

void GamePlayLoader::StartIntroSound() {
    if (!menuAudio) throw eng::MissingReference("GamePlayLoader: no audio player");
    // The intro sound takes over the player that carried the menu background, so the background
    // does not go on under it.
    menuAudio->clip = startIntroSound;
    menuAudio->play();
}

void GamePlayLoader::HalveSoundtrackVolume() {
    if (!menuAudio) throw eng::MissingReference("GamePlayLoader: no audio player");
    // Takes off a fixed 0.1 per call and stops at 0: 0.5 becomes 0.4, and 0.05 becomes 0.
    float v = menuAudio->volume - 0.1f;
    menuAudio->setVolume(v < 0 ? 0 : v);
}

void GamePlayLoader::ZundoLandingSound() {
    if (!menuAudio) throw eng::MissingReference("GamePlayLoader: no audio player");
    menuAudio->clip = zundoLandingSound;
    menuAudio->play();
}

// Waits one frame, picks the scene, then polls the load once per frame until it is done.
eng::Routine GamePlayLoader::LoadScene() {
    co_await eng::nextFrame();
    // The choice uses `hasPlayed` as read at set-up, whatever the store holds by now.
    const char* scene = "Tutorial";
    // With hasPlayed 0 the tutorial is chosen whatever TutorialDone holds, and the store is marked
    // for the next time. With hasPlayed 1, TutorialDone 1 gives "GamePlay" and anything else gives
    // "Tutorial" again.
    if (hasPlayed == 0)
        eng::Store::setInt(storekeys::HasPlayed, 1);
    else if (eng::Store::getInt(storekeys::TutorialDone) == 1)
        scene = "GamePlay";
    operation = eng::Scenes::loadAsync(scene);
    // Set before the routine first yields, so the new scene cannot cut the intro short.
    operation->allowSceneActivation = false;
    while (!operation->isDone) {
        // A held-back load waits at 0.9; the intro's last event lets it switch.
        if (operation->progress >= 0.9f && canStartGamePlay) operation->allowSceneActivation = true;
        // Without this wait the loop would never give the engine a frame in which to finish the
        // load or play the intro.
        co_await eng::nextFrame();
    }
}
