#include "run/EndPanelScript.h"

#include <charconv>

#include "core/Saturating.h"
#include "core/StoreKeys.h"
#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/core/Registry.h"
#include "platform/ui/UI.h"
#include "run/GamePlayController.h"
#include "run/LevelSystem.h"

namespace {
eng::Text& textOf(const eng::ObjRef& r, const char* what) {
    eng::Text* t = r->text();
    if (!t) throw eng::MissingReference(std::string("EndPanelScript: ") + what + " has no text label");
    return *t;
}
eng::Image& imageOf(const eng::ObjRef& r) {
    eng::Image* i = r->image();
    if (!i) throw eng::MissingReference("EndPanelScript: experienceBarImage has no image");
    return *i;
}
std::string_view compose(char (&buf)[48], std::string_view prefix, int n, std::string_view suffix) {
    size_t len = prefix.copy(buf, 24);
    auto res = std::to_chars(buf + len, buf + 36, n);
    len = static_cast<size_t>(res.ptr - buf);
    len += suffix.copy(buf + len, sizeof buf - len);
    return std::string_view(buf, len);
}
}  // namespace

void EndPanelScript::SetLevelSystem(std::shared_ptr<LevelSystem> ls) {
    unsubscribe();
    levelSystem = std::move(ls);
    SetLevelNumber(LevelSystemState::level);
    SetExperienceBarSize(static_cast<float>(levelSystem->experience) / static_cast<float>(levelSystem->levelStep));
    expSub_ = levelSystem->SubscribeExperienceChanged([this](LevelSystem& s) { LevelSystem_OnExperienceChanged(s); });
    levelSub_ = levelSystem->SubscribeLevelChanged([this](LevelSystem& s) { LevelSystem_OnLevelChanged(s); });
}

void EndPanelScript::unsubscribe() {
    if (!levelSystem) return;
    levelSystem->UnsubscribeExperienceChanged(expSub_);
    levelSystem->UnsubscribeLevelChanged(levelSub_);
}

// The panel leaves with the scene: PLAY AGAIN and MENU reload at once, and so do Esc and pad B
// (they press MENU), a scene switch, and the game closing (the engine unloads the scene before
// it writes the store). The count, one portion per physics step, takes as long as the run's
// experience is large, and a player who retries quickly must not lose it.
void EndPanelScript::onDestroy() {
    // Shown (its own flag is on) but never set up: it turned on in the very frame the game went.
    if (gameObject().activeSelf()) FinishCount();
    unsubscribe();
    levelSystem.reset();
}

void EndPanelScript::FinishCount() {
    if (!levelSystem) return;
    quiet_ = true;
    if (!bestSettled_ && !GamePlayControllerState::istance.empty()) CheckHighScore();
    if (!setUp_) startCount(false);
    // The same portions the steps would have counted: until the gained experience is counted
    // (then stored), or until the top level's cap stops the level system taking any (then the
    // count would idle on for good and store nothing, as here).
    while (isAnimating && levelSystem->canAddExperience) countPortion();
    quiet_ = false;
}

void EndPanelScript::SetLevelNumber(int levelNumber) {
    if (levelNumber > 9) {
        textOf(levelText, "levelText").setText("MAX LEVEL!");
        imageOf(experienceBarImage).enabled = false;  // nothing left to fill
    } else {
        char buf[48];
        textOf(levelText, "levelText").setText(compose(buf, "LEVEL ", levelNumber, {}));
    }
}

void EndPanelScript::SetExperienceBarSize(float experienceNormalized) {
    imageOf(experienceBarImage).fill = experienceNormalized;
}

void EndPanelScript::onSetUp() {
    anim = gameObject().animator();
    audioSource = gameObject().audio();
    if (!levelSystem) throw eng::MissingReference("EndPanelScript: no level system was handed over");
    startCount(true);
}

void EndPanelScript::startCount(bool withSound) {
    setUp_ = true;
    addedExperience = 0;
    if (levelSystem->canAddExperience) {
        if (ZundoState::xpGainedLevel >= 1) {
            if (withSound) PlayUpdatingExperienceSound();
            isAnimating = true;
        }
    } else {
        ZundoState::xpGainedLevel = 0;  // top level: nothing to count or show
    }
}

void EndPanelScript::PlayUpdatingExperienceSound() {
    if (!audioSource) throw eng::MissingReference("EndPanelScript: no audio player");
    audioSource->clip = updatingExperienceSound;
    audioSource->play();
}

void EndPanelScript::PlayOnLevelChangedSound() {
    if (quiet_) return;
    if (!audioSource) throw eng::MissingReference("EndPanelScript: no audio player");
    audioSource->playOneShot(onLevelChangedSound);
}

void EndPanelScript::onPhysicsStep() {
    // Without a level system (its set-up has said so) there is nothing to count into.
    if (!isAnimating || !levelSystem) return;
    countPortion();
}

void EndPanelScript::countPortion() {
    levelSystem->AddExperience();
    if (addedExperience >= ZundoState::xpGainedLevel) {
        LevelSystem::StoreInt(storekeys::Experience, levelSystem->experience);
        isAnimating = false;
    }
}

void EndPanelScript::LevelSystem_OnExperienceChanged(LevelSystem& s) {
    SetExperienceBarSize(static_cast<float>(s.experience) / static_cast<float>(s.levelStep));
    addedExperience = sat::add(addedExperience, s.amountToAdd);
}

void EndPanelScript::LevelSystem_OnLevelChanged(LevelSystem& s) {
    if (!s.canAddExperience) return;  // the top level's cap was just passed
    SetLevelNumber(LevelSystemState::level);
    s.experience = 0;  // the bar restarts empty; the excess of this portion is lost
    PlayOnLevelChangedSound();
    s.SetPowerJumpBonus();
    s.amountToAdd = s.powerJumpBonus9;
    LevelSystem::StoreInt(storekeys::Level, LevelSystemState::level);
    LevelSystem::StoreFloat(storekeys::PowerJumpXp, static_cast<float>(ZundoState::xpGainedLevel));
}

void EndPanelScript::CheckHighScore() {
    bestSettled_ = true;
    GamePlayControllerState::istance->CheckHighScore();
    GamePlayControllerState::istance->SetEndScoreText();
}

// The panel's opening (content/anims/run_endPanel.json) calls CheckHighScore at its start, so
// the height shown and saved is the score of that moment, and this 0.03 s in: just after the
// panel's set-up has started the count, so a count still running is not restarted. A count of
// one or two portions may already be over by then; it is then run once more (one portion more).
void EndPanelScript::PlayAgainAnimStart() {
    if (!anim) throw eng::MissingReference("EndPanelScript: no state machine");
    anim->setTrigger("playAgainAnim");
    if (ZundoState::xpGainedLevel > 0) {
        isAnimating = true;
        char buf[48];
        textOf(gainedXpText, "gainedXpText").setText(compose(buf, "+ ", ZundoState::xpGainedLevel, " xp"));
    }
}

void EndPanelScript::StopUpdatingExperinceSound() {
    if (!audioSource) throw eng::MissingReference("EndPanelScript: no audio player");
    audioSource->stop();
}

ZUNDO_SCRIPT(EndPanelScript) {
    r.needsOwn(eng::kNeedAnimator | eng::kNeedAudio)
        .needsMachine("", {"playAgainAnim"})
        .needsField("levelText", eng::kNeedText)
        .needsField("gainedXpText", eng::kNeedText)
        .needsField("experienceBarImage", eng::kNeedImage)
        .needsScript("GamePlayController")
        .needsScript("Testing");  // hands it the level system
    r.method("CheckHighScore", &EndPanelScript::CheckHighScore)
        .method("PlayAgainAnimStart", &EndPanelScript::PlayAgainAnimStart)
        .method("StopUpdatingExperinceSound", &EndPanelScript::StopUpdatingExperinceSound)
        .field("updatingExperienceSound", &EndPanelScript::updatingExperienceSound)
        .field("onLevelChangedSound", &EndPanelScript::onLevelChangedSound)
        .field("levelText", &EndPanelScript::levelText)
        .field("experienceBarImage", &EndPanelScript::experienceBarImage)
        .field("gainedXpText", &EndPanelScript::gainedXpText);
}
