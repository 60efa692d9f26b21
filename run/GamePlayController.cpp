#include "run/GamePlayController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "climber/Zundo.h"
#include "core/Saturating.h"
#include "core/StoreKeys.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/input/Input.h"
#include "platform/core/Registry.h"
#include "platform/engine/Board.h"
#include "platform/store/Store.h"
#include "platform/engine/Time.h"
#include "platform/ui/UI.h"
#include "run/AudioController.h"

namespace {

// Writes prefix + digits of n (+ suffix) into buf and returns the view; no allocation.
std::string_view compose(char (&buf)[48], std::string_view prefix, int n, std::string_view suffix = {}) {
    size_t len = prefix.copy(buf, sizeof buf - 24);
    auto res = std::to_chars(buf + len, buf + sizeof buf - 12, n);
    len = static_cast<size_t>(res.ptr - buf);
    len += suffix.copy(buf + len, sizeof buf - len);
    return std::string_view(buf, len);
}

eng::Text& label(const eng::ObjRef& r, const char* what) {
    eng::Text* t = r->text();
    if (!t) throw eng::MissingReference(std::string("GamePlayController: ") + what + " has no text label");
    return *t;
}

void setLabel(const eng::ObjRef& r, const char* what, std::string_view prefix, int n, std::string_view suffix = {}) {
    char buf[48];
    label(r, what).setText(compose(buf, prefix, n, suffix));
}

// The HUD's numbers grow with the run; past what their row has room for, their labels shrink so
// they never run into the level and power-jump labels on the left or the pause button and the
// lives on the right. Room is measured in canvas units; `em` is the label's average glyph advance
// per font size (DejaVu Sans Bold: digits 0.70, "BEST: "-like text about 0.66).
float fittedSize(float base, float room, size_t chars, float em) {
    if (chars == 0 || room <= 0) return base;
    return std::min(base, room / (em * static_cast<float>(chars)));
}

// The canvas width in canvas units: the canvas is 1920 high and follows the screen's aspect.
float canvasWidth() {
    const int h = eng::Screen::height();
    return h > 0 ? 1920.0f * static_cast<float>(eng::Screen::width()) / static_cast<float>(h) : 1080.0f;
}

// Horizontal room kept free on each side of the centred HUD numbers (canvas units): the score's
// row has "Lv"/"POWER" on the left and the pause button on the right, the best's row the
// "(n)" counter on the left and the heart on the right.
constexpr float kScoreRowSides = 260;
constexpr float kBestRowSides = 270;
// The end panel's height label must stay inside its box (780 wide, with its rim).
constexpr float kEndScoreRoom = 690;

void setFittedLabel(const eng::ObjRef& r, const char* what, std::string_view prefix, int n, float base, float room,
                    float em) {
    char buf[48];
    std::string_view t = compose(buf, prefix, n);
    eng::Text& l = label(r, what);
    l.setText(t);
    if (base > 0) l.fontSize = fittedSize(base, room, t.size(), em);
}

// The same for the text a label already shows (a new screen width, the same number).
void refitLabel(const eng::ObjRef& r, const char* what, float base, float room, float em) {
    eng::Text& l = label(r, what);
    if (base > 0) l.fontSize = fittedSize(base, room, l.text.size(), em);
}

eng::AudioPlayer& music() {
    eng::AudioPlayer* p = AudioControllerState::istance->audioSource;
    if (!p) throw eng::MissingReference("AudioController has no music player");
    return *p;
}

}  // namespace

void GamePlayController::MakeInstance() {
    if (istance.empty()) istance = eng::ScriptRef<GamePlayController>(this);
}

void GamePlayController::onSetUp() {
    // Before the wall scroller's set-up (order -100): it reads `menu` once.
    GamePlayLoaderState::menu = false;
    MakeInstance();
    const int storedLevel = eng::Store::getInt(storekeys::Level);
    // A player who never levelled up has no stored level and reads Lv1.
    setLabel(levelText, "levelText", "Lv", storedLevel <= 0 ? storedLevel + 1 : storedLevel);
    scoreSize = label(scoreText, "scoreText").fontSize;
    highScoreSize = label(highScore, "highScore").fontSize;
    endScoreSize = label(endScore, "endScore").fontSize;
    score = 0;
    startRoutine(CountScore());
    pausePanel->setActive(false);
    endPanel->setActive(false);
    buttonsSound = gameObject().audio();
    pausePressed = false;
    canHighScore = true;
    setBestLabel(eng::Store::getInt(storekeys::HighScore));
    fitHud();
    CheckIfPlayComesFromPlayAgain();
}

// The room beside the centred numbers follows the screen's width: a window resized in the
// middle of a run (narrower, or back) refits them in the frame that sees the new size, before
// it is drawn, paused or not (the height's label is otherwise refitted only when it ticks, the
// best's when it changes).
void GamePlayController::fitHud() {
    fittedW_ = eng::Screen::width();
    fittedH_ = eng::Screen::height();
    refitLabel(scoreText, "scoreText", scoreSize, canvasWidth() - 2 * kScoreRowSides, 0.70f);
    refitLabel(highScore, "highScore", highScoreSize, canvasWidth() - 2 * kBestRowSides, 0.66f);
}

void GamePlayController::CheckIfPlayComesFromPlayAgain() {
    if (playAgainFadeOut) {
        playAgainFadeOut = false;
        startFader->setActive(true);  // its own animation plays the fade
    } else {
        startFader->setActive(false);
    }
}

// The height grows 30 a second of game time, whatever the frames are. Counted as a wait of
// 0.025 s that ends at the first frame past it, it grew one a frame at most: 30 a second at 30
// and at 60 frames a second, 40 at 120, about 22 with frames of 8 to 60 ms, and a long hitch
// lost all but one of the ticks it spanned. 30 a second is what the climb has always
// shown at the common rates, and what the pattern bands (by height) were laid out for. A long
// frame counts every tick it spans, one at a time, so a best height it steps over still shows
// its title. Nothing counts while the time scale is 0.
eng::Routine GamePlayController::CountScore() {
    constexpr double kTicksPerSecond = 30;
    const double from = eng::Time::time();
    long counted = 0;
    for (;;) {
        co_await eng::nextFrame();
        const long due = static_cast<long>(std::floor((eng::Time::time() - from) * kTicksPerSecond + 1e-6));
        if (counted == due) continue;
        while (counted < due) {
            ++counted;
            score = sat::add(score, 1);
            CheckIfHighScoreIsHighScore();
        }
        setFittedLabel(scoreText, "scoreText", "", score, scoreSize, canvasWidth() - 2 * kScoreRowSides, 0.70f);
    }
}

void GamePlayController::CheckIfHighScoreIsHighScore() {
    if (canHighScore) TrueCanInstantitaeHighScore();
}

void GamePlayController::TrueCanInstantitaeHighScore() {
    // A tick adds exactly 1, so equality catches the moment the best is reached.
    if (score == eng::Store::getInt(storekeys::HighScore)) {
        canHighScore = false;
        gamePlayHighScoreText->setActive(true);
    }
}

void GamePlayController::PowerJumpScore() {
    switch (ZundoState::touchobst) {
        case 3: score = sat::add(score, sat::toInt(ZundoState::powerJumpBonus3)); break;
        case 6: score = sat::add(score, sat::toInt(ZundoState::powerJumpBonus6)); break;
        case 9: score = sat::add(score, sat::toInt(ZundoState::powerJumpBonus9)); break;
        default: break;
    }
}

void GamePlayController::PowerJumpHandler() {
    setLabel(obstTouched, "obstTouched", "", ZundoState::touchobst);
    setLabel(obstToTouch, "obstToTouch", "(", ZundoState::obstToTouch, ")");
}

void GamePlayController::CheckHighScoreAfterPowerJump() {
    // A power jump adds several at once and can step over the best.
    if (canHighScore && score > eng::Store::getInt(storekeys::HighScore)) {
        canHighScore = false;
        gamePlayHighScoreText->setActive(true);
    }
}

void GamePlayController::DeactivateScorePanel() { scorePanel->setActive(false); }

void GamePlayController::GameOver() {
    canHighScore = false;
    endPanel->setActive(true);
    music().stop();
    pausePanel->setActive(false);
    powerJumpPanel->setActive(false);
    pauseButton->setActive(false);
    livesPanel->setActive(false);
}

void GamePlayController::CheckHighScore() {
    if (score > eng::Store::getInt(storekeys::HighScore)) {  // a tie is not a new best
        canHighScore = false;
        setBestLabel(score);
        eng::Store::setInt(storekeys::HighScore, score);
    }
}

void GamePlayController::SetEndScoreText() {
    setFittedLabel(endScore, "endScore", "HEIGHT:  ", score, endScoreSize, kEndScoreRoom, 0.66f);
    eng::Board::climbEnded(score);  // the height the board hears of (and replays to check)
}

void GamePlayController::setBestLabel(int best) {
    setFittedLabel(highScore, "highScore", "BEST: ", best, highScoreSize, canvasWidth() - 2 * kBestRowSides, 0.66f);
}

void GamePlayController::playButtonSound() {
    if (!buttonsSound) throw eng::MissingReference("GamePlayController: no audio player");
    buttonsSound->clip = buttonSound;
    buttonsSound->play();
}

void GamePlayController::Pausegame() {
    // Only a touch over a UI element pauses (a press of the pause control); a mouse click
    // without a touch list does nothing.
    const int n = eng::Input::touchCount();
    for (int i = 0; i < n; ++i) {
        if (!eng::Input::isOverUI(eng::Input::touch(i).fingerId)) continue;
        PauseRun();
        return;
    }
}

void GamePlayController::PauseRun() {
    pausePressed = true;
    music().stop();
    ZundoState::tapRequested = false;
    ZundoState::istance->Reset();
    playButtonSound();
    keepPlaying = false;
    pausePanel->setActive(true);
    pauseButton->setActive(false);
}

bool GamePlayController::CanPause() const {
    const eng::GameObject* b = pauseButton.get();
    return b && b->activeInHierarchy() && !pausePressed && LifeHandlerState::health > 0;
}

// A window hidden, minimized or left for another one (a page hidden) opens the pause panel the
// pause control opens, once per time away, so the run never goes on unseen and coming back
// means the usual RESUME. A run that starts while the game is away (the intro ran out behind
// another window) pauses on its first frame. Never during the fall, the end panel or a pause.
// First, a new screen size refits the HUD (fitHud).
void GamePlayController::onFrame() {
    if (eng::Screen::width() != fittedW_ || eng::Screen::height() != fittedH_) fitHud();
    if (eng::Input::hasFocus()) {
        focusPaused_ = false;
        return;
    }
    if (focusPaused_ || !CanPause()) return;
    focusPaused_ = true;
    PauseRun();
}

void GamePlayController::PlayGame() { keepPlaying = true; }

void GamePlayController::KeepPlaying() {
    music().play();
    playButtonSound();
    ZundoState::tapRequested = false;
    pausePressed = false;
    pausePanel->setActive(false);
    ZundoState::istance->ResetTriggers();
    ZundoState::istance->Reset();
    // The ramped game speed the wall scroller last recorded, not 1.
    eng::Time::setScale(MountainsMoverState::timeScale);
    pauseButton->setActive(true);
}

void GamePlayController::FalsePausePressed() { pausePressed = false; }

void GamePlayController::PlayAgain() {
    playButtonSound();
    playAgainFadeOut = true;
    GamePlayLoaderState::startFromMenu = false;  // the next start plays the intro sound
    eng::Scenes::load("GamePlay");
}

void GamePlayController::BackToMenu() {
    playButtonSound();
    eng::Scenes::load("LevelLoaderMenu");
}

ZUNDO_SCRIPT(GamePlayController) {
    r.needsOwn(eng::kNeedAudio)
        .needsScript("AudioController")
        .needsScript("Zundo");
    for (const char* label : {"scoreText", "highScore", "endScore", "obstTouched", "obstToTouch", "levelText"})
        r.needsField(label, eng::kNeedText);
    for (const char* shown : {"gamePlayHighScoreText", "pausePanel", "endPanel", "scorePanel", "powerJumpPanel",
                              "pauseButton", "livesPanel", "startFader"})
        r.needsField(shown);
    r.order(-100)
        .method("PowerJumpScore", &GamePlayController::PowerJumpScore)
        .method("PowerJumpHandler", &GamePlayController::PowerJumpHandler)
        .method("CheckHighScoreAfterPowerJump", &GamePlayController::CheckHighScoreAfterPowerJump)
        .method("DeactivateScorePanel", &GamePlayController::DeactivateScorePanel)
        .method("GameOver", &GamePlayController::GameOver)
        .method("CheckHighScore", &GamePlayController::CheckHighScore)
        .method("SetEndScoreText", &GamePlayController::SetEndScoreText)
        .method("Pausegame", &GamePlayController::Pausegame)
        .method("PlayGame", &GamePlayController::PlayGame)
        .method("KeepPlaying", &GamePlayController::KeepPlaying)
        .method("FalsePausePressed", &GamePlayController::FalsePausePressed)
        .method("PlayAgain", &GamePlayController::PlayAgain)
        .method("BackToMenu", &GamePlayController::BackToMenu)
        .field("buttonSound", &GamePlayController::buttonSound)
        .field("scoreText", &GamePlayController::scoreText)
        .field("highScore", &GamePlayController::highScore)
        .field("gamePlayHighScoreText", &GamePlayController::gamePlayHighScoreText)
        .field("pausePanel", &GamePlayController::pausePanel)
        .field("endPanel", &GamePlayController::endPanel)
        .field("scorePanel", &GamePlayController::scorePanel)
        .field("powerJumpPanel", &GamePlayController::powerJumpPanel)
        .field("pauseButton", &GamePlayController::pauseButton)
        .field("livesPanel", &GamePlayController::livesPanel)
        .field("endScore", &GamePlayController::endScore)
        .field("obstTouched", &GamePlayController::obstTouched)
        .field("obstToTouch", &GamePlayController::obstToTouch)
        .field("startFader", &GamePlayController::startFader)
        .field("levelText", &GamePlayController::levelText);
}
