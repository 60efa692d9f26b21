#include "tutorial/TutorialController.h"

#include <algorithm>
#include <string>

#include "core/StoreKeys.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/input/Input.h"
#include "platform/core/Registry.h"
#include "platform/engine/Scenes.h"
#include "platform/store/Store.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "run/AudioController.h"
#include "tutorial/CommandsScript.h"
#include "tutorial/TutorialZundo.h"

namespace {

// The cursor's state machine (content/anims/tutorial_cursor.json).
constexpr const char* kSwipeCommand = "SwipeCommand";
constexpr const char* kTapCommand = "TapCommand";
constexpr const char* kBackToIdle = "BackToIdle";

eng::Text& textOf(const eng::ObjRef& o, const char* what) {
    eng::Text* t = o->text();
    if (!t) throw eng::MissingReference(std::string("TutorialController: no text on ") + what);
    return *t;
}

}  // namespace

ZUNDO_SCRIPT(TutorialController) {
    r.needsOwn(eng::kNeedAudio)
        .needsScript("AudioController")
        .needsScript("CommandsScript")
        .needsScript("TutorialZundo")
        .needsField("cursor", eng::kNeedAnimator)
        .needsMachine("cursor", {kSwipeCommand, kTapCommand, kBackToIdle})
        .needsField("commandText", eng::kNeedText | eng::kNeedRect)
        .needsField("obstTouched", eng::kNeedText)
        .needsField("obstToTouch", eng::kNeedText);
    for (const char* shown : {"pausePanel", "powerJumpPanel", "pauseButton", "gameOverTutorialPanel", "tutorialText",
                              "approved", "startFader", "endFaderTutorial"})
        r.needsField(shown);
    r.order(-100)
        .method("PhaseReached", &TutorialController::PhaseReached)
        .method("CheckPhase", &TutorialController::CheckPhase)
        .method("PowerJumpHandler", &TutorialController::PowerJumpHandler)
        .method("DisablePauseButton", &TutorialController::DisablePauseButton)
        .method("DisableCursor", &TutorialController::DisableCursor)
        .method("CursorBackToIdle", &TutorialController::CursorBackToIdle)
        .method("GameOver", &TutorialController::GameOver)
        .method("ChangeTextAtFive", &TutorialController::ChangeTextAtFive)
        .method("ChangeCommandTextAtFive", &TutorialController::ChangeCommandTextAtFive)
        .method("DestroyCommandText", &TutorialController::DestroyCommandText)
        .method("Pausegame", &TutorialController::Pausegame)
        .method("KeepPlaying", &TutorialController::KeepPlaying)
        .method("FalsePausePressed", &TutorialController::FalsePausePressed)
        .method("PlayGame", &TutorialController::PlayGame)
        .method("TryTutorialAgain", &TutorialController::TryTutorialAgain)
        .method("BackToMenu", &TutorialController::BackToMenu)
        .field("pausePanel", &TutorialController::pausePanel)
        .field("powerJumpPanel", &TutorialController::powerJumpPanel)
        .field("pauseButton", &TutorialController::pauseButton)
        .field("cursor", &TutorialController::cursor)
        .field("gameOverTutorialPanel", &TutorialController::gameOverTutorialPanel)
        .field("tutorialText", &TutorialController::tutorialText)
        .field("approved", &TutorialController::approved)
        .field("commandText", &TutorialController::commandText)
        .field("obstTouched", &TutorialController::obstTouched)
        .field("obstToTouch", &TutorialController::obstToTouch)
        .field("startFader", &TutorialController::startFader)
        .field("endFaderTutorial", &TutorialController::endFaderTutorial)
        .field("buttonSound", &TutorialController::buttonSound);
}

void TutorialController::MakeInstance() {
    if (istance.empty()) istance = eng::ScriptRef<TutorialController>(this);
}

void TutorialController::onSetUp() {
    MakeInstance();
    gameOverTutorialPanel->setActive(false);
    pausePanel->setActive(false);
    buttonsSound = gameObject().audio();
    cursorAnim = cursor->animator();
    pausePressed = false;
    InitializeBoolAndString();
    CheckIfPlayComesFromPlayAgain();
    numBuf_.reserve(16);
    CheckPhase();
}

void TutorialController::InitializeBoolAndString() {
    endFaderTutorial->setActive(false);
    phase = 1;
    swipeCommand = "Swipe to change mountain";
    tapCommand = "Tap to overcome the rock";
    jumpOverTheObstacleCommand = "Overcome the rock by pushing it away";
    jumpOverTheObstacleConsecutivelyCommand = "Push the rock away three times consecutively";
    youAreReady = "You are ready!";
}

void TutorialController::CheckIfPlayComesFromPlayAgain() {
    if (playAgainFadeOut) {
        playAgainFadeOut = false;
        startFader->setActive(true);
    } else {
        startFader->setActive(false);
    }
}

void TutorialController::PhaseReached() {
    // A phase reached while the hero falls from a hit (the rock that hit him leaving the view)
    // is no step done: no approval tick, and the prompt stays, as the attempt is over and its
    // game-over panel follows. The phase itself still rises.
    const bool attemptOver = TutorialZundoState::istance.empty() || TutorialZundoState::istance->HasBeenHit();
    if (attemptOver) return;
    CursorBackToIdle();
    CommandsScriptState::istance->PlayApprovedAnim();
    CheckPhase();
}

void TutorialController::CursorBackToIdle() {
    if (!cursorAnim) throw eng::MissingReference("TutorialController: the cursor has no state machine");
    cursorAnim->setTrigger(kBackToIdle);
}

void TutorialController::CheckPhase() {
    // Phases 1 to 4: wall-change permission, command text and the cursor's gesture.
    struct Shown {
        bool canChangeWall;
        const std::string* text;
        const char* gesture;
    };
    const Shown table[4] = {
        {true, &swipeCommand, kSwipeCommand},
        {false, &tapCommand, kTapCommand},
        {true, &jumpOverTheObstacleCommand, kTapCommand},
        {true, &jumpOverTheObstacleConsecutivelyCommand, kTapCommand},
    };
    if (phase >= 1 && phase <= 4) {
        const Shown& s = table[phase - 1];
        TutorialZundoState::canChangeWall = s.canChangeWall;
        cursor->setActive(true);
        setCommand(*s.text);
        if (!cursorAnim) throw eng::MissingReference("TutorialController: the cursor has no state machine");
        cursorAnim->setTrigger(s.gesture);
        return;
    }
    if (phase != 5) return;
    // The closing sequence.
    approved->setActive(false);
    cursor->setActive(false);
    TutorialZundoState::istance->StopEnvironmentAfterGameOver();
    endFaderTutorial->setActive(true);
    pausePanel->setActive(false);
    powerJumpPanel->setActive(false);
    pauseButton->setActive(false);
    tutorialText->setActive(false);
    TutorialZundoState::istance->ZundoEndTutorialPlayAnim();
    CommandsScriptState::istance->PlayFadeOutAnim();
    eng::Store::setInt(storekeys::TutorialDone, 1);
}

void TutorialController::PowerJumpHandler() {
    numBuf_ = std::to_string(TutorialZundoState::tutorialTouchobst);
    textOf(obstTouched, "obstTouched").setText(numBuf_);
    numBuf_ = "(";
    numBuf_ += std::to_string(TutorialZundoState::tutorialObstToTouch);
    numBuf_ += ")";
    textOf(obstToTouch, "obstToTouch").setText(numBuf_);
}

void TutorialController::DisablePauseButton() { pauseButton->setActive(false); }
void TutorialController::DisableCursor() { cursor->setActive(false); }

void TutorialController::GameOver() {
    AudioControllerState::istance->StopAudio();
    CommandsScriptState::istance->DestroyApprovedObject();
    pausePanel->setActive(false);
    powerJumpPanel->setActive(false);
    pauseButton->setActive(false);
    cursor->setActive(false);
    textOf(commandText, "commandText").enabled = false;
    gameOverTutorialPanel->setActive(true);
}

void TutorialController::ChangeTextAtFive() {
    readyShown_ = true;
    setCommand(youAreReady);
}
void TutorialController::ChangeCommandTextAtFive() { ChangeTextAtFive(); }
void TutorialController::DestroyCommandText() { textOf(commandText, "commandText").enabled = false; }

void TutorialController::Pausegame() {
    pausePressed = true;
    cursor->setActive(false);
    AudioControllerState::istance->StopAudio();
    TutorialZundoState::istance->Reset();
    TutorialZundoState::tutorialTapRequested = false;
    playClick();
    pausePanel->setActive(true);
    pauseButton->setActive(false);
}

void TutorialController::KeepPlaying() {
    pausePressed = false;
    AudioControllerState::istance->PlayAudio();
    playClick();
    pausePanel->setActive(false);
    pauseButton->setActive(true);
    eng::Time::setScale(1);
    // Once the third push has launched the power jump ("You are ready!", the cursor put away),
    // the phase's prompt and tap cursor do not come back over it; phase 5 follows as it ends.
    if (!readyShown_) CheckPhase();
}

// As in the climb: away from the front, the tutorial's own pause opens once, while its pause
// control shows (not after a hit, at the game-over panel or in the closing sequence). First, a
// new screen size lays the prompt out again (fitCommand).
void TutorialController::onFrame() {
    if (eng::Screen::width() != fittedW_ || eng::Screen::height() != fittedH_) fitCommand();
    if (eng::Input::hasFocus()) {
        focusPaused_ = false;
        return;
    }
    const eng::GameObject* b = pauseButton.get();
    if (focusPaused_ || pausePressed || !b || !b->activeInHierarchy()) return;
    focusPaused_ = true;
    Pausegame();
}

void TutorialController::FalsePausePressed() { pausePressed = false; }
void TutorialController::PlayGame() { keepPlaying = true; }

void TutorialController::TryTutorialAgain() {
    playClick();
    playAgainFadeOut = true;
    GamePlayLoaderState::startFromMenu = false;
    eng::Scenes::load("Tutorial");
}

void TutorialController::BackToMenu() {
    playClick();
    AudioControllerState::istance->StopAudio();
    // After a fall the hero has destroyed himself once out of view; the way back to the menu must
    // not depend on him, so his gesture state is then cleared here.
    if (!TutorialZundoState::istance.empty()) {
        TutorialZundoState::istance->Reset();
    } else {
        TutorialZundoState::swipeDelta = eng::Vec2{};
        TutorialZundoState::tutorialIsDragging = false;
    }
    TutorialZundoState::tutorialTapRequested = false;
    eng::Scenes::load("LevelLoaderMenu");
}

void TutorialController::playClick() {
    if (!buttonsSound) throw eng::MissingReference("TutorialController: no audio player");
    buttonsSound->clip = buttonSound;
    buttonsSound->play();
}

void TutorialController::setCommand(const std::string& s) {
    // Every prompt keeps the size set in the scene; the label wraps (content: "wrap"), so the
    // long ones ("Push the rock away three times consecutively") take two lines, three on the
    // narrowest phones. Its width is the screen's less a margin on each side, up to the scene's
    // width; the margin leaves room for the prompt's pop (8 %). The approval tick sits under the
    // prompt, clear of its third line. Canvas units: 1920 high, as wide as the screen's aspect.
    textOf(commandText, "commandText").setText(s);
    fitCommand();
}

// The prompt's width for this screen; a resize in the middle of the tutorial lays it out again
// in the frame that sees the new size (onFrame).
void TutorialController::fitCommand() {
    eng::RectTransform* r = commandText->rect();
    if (!r) throw eng::MissingReference("TutorialController: the command text has no rectangle");
    if (commandWidth <= 0) commandWidth = r->size.x;
    fittedW_ = eng::Screen::width();
    fittedH_ = eng::Screen::height();
    const float width = fittedH_ > 0 ? 1920.0f * static_cast<float>(fittedW_) / static_cast<float>(fittedH_) : 1080.0f;
    r->size.x = std::min(commandWidth, width * 0.92f);
}
