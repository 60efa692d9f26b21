#pragma once
// The run controller of the gameplay scene: counts the height, keeps the best height, shows the
// new-best title and the power-jump counter, pauses and resumes, opens the end panel at game
// over, and leaves the scene to play again or to go back to the menu.
#include "core/SharedState.h"
#include "platform/engine/Engine.h"

class GamePlayController : public eng::Script, public GamePlayControllerState {
public:
    static constexpr const char* kClassName = "GamePlayController";

    void onSetUp() override;
    void onFrame() override;  // refits the HUD to a new screen; pauses the climb when the game leaves the front

    void PowerJumpScore();
    void PowerJumpHandler();
    void CheckHighScoreAfterPowerJump();
    void DeactivateScorePanel();
    void GameOver();
    void CheckHighScore();
    void SetEndScoreText();
    void Pausegame();
    void PlayGame();
    void KeepPlaying();
    void FalsePausePressed();
    void PlayAgain();
    void BackToMenu();

    // Set in the scene file.
    eng::SoundClip buttonSound;
    eng::ObjRef scoreText, highScore, gamePlayHighScoreText, pausePanel, endPanel, scorePanel, powerJumpPanel,
        pauseButton, livesPanel, endScore, obstTouched, obstToTouch, startFader, levelText;

private:
    void MakeInstance();
    eng::Routine CountScore();
    void CheckIfHighScoreIsHighScore();
    void TrueCanInstantitaeHighScore();
    void CheckIfPlayComesFromPlayAgain();
    void playButtonSound();
    void PauseRun();        // the pause itself, as the pause control opens it
    bool CanPause() const;  // the climb is on: the pause control shows, no pause, lives left
    bool focusPaused_ = false;  // this time away from the front has paused the run already
    void setBestLabel(int best);  // "BEST: " and the number, shrunk to its row when long
    eng::AudioPlayer* buttonsSound = nullptr;
    float scoreSize = 0, highScoreSize = 0, endScoreSize = 0;  // the labels' font sizes in the scene
    int fittedW_ = 0, fittedH_ = 0;  // the screen the HUD's numbers were last fitted to
    void fitHud();                   // fits the height and best labels to this screen's width
};
