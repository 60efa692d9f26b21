#pragma once
// The menu controller: the start button, the menu music, the intro's earthquake and slide
// triggers, the choice between the tutorial and the game, and the background load that shows
// the chosen scene once the intro allows it.
#include <string>

#include "core/SharedState.h"
#include "platform/Engine.h"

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
