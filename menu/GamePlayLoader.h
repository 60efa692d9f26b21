#pragma once
// The menu controller: the start button, the menu music, the intro's earthquake and slide
// triggers, the choice between the tutorial and the game, and the background load that shows
// the chosen scene once the intro allows it.
//
// The intro lives in content (scenes/Menu.json, anims/menu_*.json, templates/MenuFlash.json):
//   press   button sound, white flash (MenuFlash removes itself), "EarthQuake" on the hero, the
//           button, the title, the side bounds and the four back mountains; the hero's state
//           "EarthQuakeZundo" starts with DisableRootMotion, the rumble and the intro music.
//   0.55 s  the hero wakes (eyes, mouth, wake-up sound); 1.3 s rocks crack.
//   1.45 s  Slide: the crags ("/SideBounds" Left/Right, with the two rocks on their outcrops)
//           and the ledge the hero slept on fall away, title up, button down; volumes lowered.
//   1.6 s   the hero slips and teeters (almost-falling sound); 2.3 s JumpTrigger ("Jump").
//   2.9 s   lands on the right wall where the play scene's hero starts (landing sound replaces
//           the music, rumble stops); 4.2 s ZundoCanStartGamePlay, and the loaded scene shows.
// The hero's parts move under its child "Pose": its own position is the anchor every frame.
// No content calls SlideTitleAndPlayButton or CanStartGamePlay; they stay for animation events
// or UI controls that want them.
#include <string>

#include "core/SharedState.h"
#include "platform/engine/Engine.h"

namespace eng {
struct Button;
}

class GamePlayLoader : public eng::Script, public GamePlayLoaderState {
public:
    static constexpr const char* kClassName = "GamePlayLoader";

    // Editor fields.
    eng::ObjRef startButton;                 // the start button (a UI Button with its own audio player)
    eng::SoundClip startButtonSound;         // played by the button when pressed
    eng::ObjRef firstBackMountain, secondBackMountain, thirdBackMountain, fourthBackMountain;
    eng::ObjRef title;                       // the game's title
    eng::ObjRef sideBounds;                  // the wall edges of the menu picture
    eng::ObjRef obstacleRight, obstacleLeft; // the two rocks of the menu picture
    eng::ObjRef zundo;                       // the menu hero (carries ZundoMenuScript)
    eng::TemplateRef faderWhite;             // the white flash created at the press
    eng::SoundClip menuBackground;           // the menu music
    eng::SoundClip startMenu;                // played once when the menu opens
    eng::SoundClip startIntroSound;          // the intro music
    eng::SoundClip zundoLandingSound;        // the hero's landing

    int hasPlayed = 0;                       // the stored "hasPlayed" as read at set-up
    eng::AsyncLoad* operation = nullptr;     // the background load, once the routine began it (engine-owned)

    void onSetUp() override;
    void MakeIstance();
    void LoadButton();
    void StartEarthQuake();
    void SlideDown();
    void SlideTitleAndPlayButton();
    void CanStartGamePlay();
    void MenuBackgroundSoundPlay();
    void StartIntroSound();
    void HalveSoundtrackVolume();
    void ZundoLandingSound();

private:
    eng::Routine LoadScene();

    eng::AudioPlayer* buttonAudio = nullptr;
    eng::Animator* buttonAnim = nullptr;
    eng::Animator* firstBackMountainAnim = nullptr;
    eng::Animator* secondBackMountainAnim = nullptr;
    eng::Animator* thirdBackMounainAnim = nullptr;
    eng::Animator* fourthBackMountainAnim = nullptr;
    eng::Animator* titleAnim = nullptr;
    eng::Animator* sideBoundsAnim = nullptr;
    eng::Animator* obstacleRightAnim = nullptr;
    eng::Animator* obstacleLeftAnim = nullptr;
    eng::Animator* zundoAnim = nullptr;
    eng::Vec2 faderWhitePos{};
    eng::AudioPlayer* menuAudio = nullptr;
};
