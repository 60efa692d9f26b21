#pragma once
// The tutorial scene's run controller. Owns the phase (1 swipe, 2 tap, 3 push, 4 three pushes in
// a row, 5 done): shows each phase's command and cursor gesture, locks or frees wall changes,
// ticks finished steps, handles pause and the tutorial's game-over panel, and at phase 5 stops
// the world, plays the closing sequence and records that the tutorial is done.
#include <string>

#include "core/SharedState.h"
#include "platform/core/Assets.h"
#include "platform/core/Object.h"
#include "platform/core/Script.h"

namespace eng {
class Animator;
class AudioPlayer;
}  // namespace eng

class TutorialController : public eng::Script, public TutorialControllerState {
public:
    static constexpr const char* kClassName = "TutorialController";

    void onSetUp() override;
    void onFrame() override;  // lays the prompt out for a new screen; pauses when the game leaves the front

    void MakeInstance();
    void InitializeBoolAndString();
    void CheckIfPlayComesFromPlayAgain();

    void PhaseReached();
    void CheckPhase();
    void PowerJumpHandler();
    void DisablePauseButton();
    void DisableCursor();
    void CursorBackToIdle();
    void GameOver();
    void ChangeTextAtFive();
    void ChangeCommandTextAtFive();
    void DestroyCommandText();
    void Pausegame();
    void KeepPlaying();
    void FalsePausePressed();
    void PlayGame();
    void TryTutorialAgain();
    void BackToMenu();

    // Scene data.
    eng::ObjRef pausePanel, powerJumpPanel, pauseButton, cursor, gameOverTutorialPanel, tutorialText, approved;
    eng::ObjRef commandText, obstTouched, obstToTouch;  // UI labels (their Text)
    eng::ObjRef startFader, endFaderTutorial;
    eng::SoundClip buttonSound;

    // Found at set-up.
    eng::AudioPlayer* buttonsSound = nullptr;
    eng::Animator* cursorAnim = nullptr;

    // The five command texts.
    std::string swipeCommand, tapCommand, jumpOverTheObstacleCommand, jumpOverTheObstacleConsecutivelyCommand,
        youAreReady;

private:
    void playClick();
    void setCommand(const std::string& s);
    std::string numBuf_;  // reused by the counter labels
    float commandWidth = 0;  // the prompt's width in the scene; narrower screens narrow it
    bool focusPaused_ = false;  // this time away from the front has paused the tutorial already
    int fittedW_ = 0, fittedH_ = 0;  // the screen the prompt was last laid out for
    void fitCommand();               // the prompt's width for this screen
    bool readyShown_ = false;   // "You are ready!" is up: the power jump that ends the tutorial began
};
