// A whole run of the real gameplay scene played by a simple scripted thumb that watches the
// rocks: it climbs, pushes, pauses and resumes, tries for a heart, falls, watches the end
// panel count, and plays again. Every verb it sends is kept as an input script line, so the
// same run can be replayed with `zundo --headless --input` (set ZUNDO_RUN_SCRIPT to a file
// path to have it written).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "RunFixture.h"
#include "core/StoreKeys.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Time.h"

namespace {

class WholeRunTest : public RunFixture {
protected:
    void send(eng::ScriptEvent::Verb v, const char* line, const char* name = "") {
        eng::ScriptEvent ev;
        ev.frame = e->frameCount() + 1;
        ev.verb = v;
        ev.name = name;
        e->input().pushVerb(ev);
        script.push_back(std::to_string(ev.frame) + " " + line);
    }
    // Rocks of a tag in the hero's column between dy0 and dy1 above the hero.
    bool rockAhead(const char* tag, float side, float dy0, float dy1) {
        rocks.clear();
        eng::World::findAllWithTag(tag, rocks);
        const eng::Vec3 h = eng::World::find("/Hero")->worldPosition();
        for (eng::GameObject* r : rocks) {
            eng::Vec3 p = r->worldPosition();
            if ((p.x > 0) == (side > 0) && p.y - h.y >= dy0 && p.y - h.y <= dy1) return true;
        }
        return false;
    }
    std::vector<eng::GameObject*> rocks;
    std::vector<std::string> script;
};

TEST_F(WholeRunTest, ClimbPushPauseFallCountAndPlayAgain) {
    e->loadScene("GamePlay");
    int cooldown = 0, maxPushes = 0, maxHealth = 1;
    bool paused = false, resumed = false, sawPowerJump = false, ended = false, pressedAgain = false;
    int endFrame = -1, bestAtEnd = 0;
    std::string heightAtEnd;
    const int kDodgeUntil = 60 * 75;  // then the thumb gets tired and the hero falls
    for (int f = 0; f < 60 * 150 && !pressedAgain; ++f) {
        e->runFrame(1.0f / 60);
        eng::GameObject* hero = eng::World::find("/Hero");
        maxPushes = std::max(maxPushes, ZundoState::touchobst);
        maxHealth = std::max(maxHealth, LifeHandlerState::health);
        if (hero && hero->animator() && hero->animator()->currentStateName().find("PowerJump") != std::string::npos)
            sawPowerJump = true;
        if (!ended && active("/Canvas/EndPanel")) {
            ended = true;
            endFrame = f;
        }
        if (ended) {
            if (f == endFrame + 240) {
                bestAtEnd = e->store().getInt(storekeys::HighScore);
                heightAtEnd = text("/Canvas/EndPanel/Box/EndScore");
                send(eng::ScriptEvent::Press, "press PlayAgainButton", "PlayAgainButton");
            }
            if (f == endFrame + 243) pressedAgain = true;
            continue;
        }
        if (cooldown > 0) { --cooldown; continue; }
        if (f == 900 && !paused) {
            send(eng::ScriptEvent::Press, "press PauseButton", "PauseButton");
            paused = true;
            cooldown = 60;
            continue;
        }
        if (paused && !resumed) {
            if (eng::Time::scale() == 0) {
                send(eng::ScriptEvent::Press, "press ResumeButton", "ResumeButton");
                resumed = true;
                cooldown = 20;  // the exit animation
            }
            continue;
        }
        if (!hero || f > kDodgeUntil || LifeHandlerState::health <= 0) continue;
        const float side = hero->worldPosition().x > 0 ? 1.f : -1.f;
        const std::string st = hero->animator()->currentStateName();
        if (st.find("Climb") == std::string::npos) continue;  // mid-move
        const bool bigHere = rockAhead(tags::BigObstacle, side, 0.2f, 3.2f);
        const bool bigThere = rockAhead(tags::BigObstacle, -side, -0.8f, 2.6f);
        eng::GameObject* heart = eng::World::find("/Scaler/Heart");
        const bool heartNear = heart && heart->worldPosition().y - hero->worldPosition().y > 0.2f &&
                               heart->worldPosition().y - hero->worldPosition().y < 0.9f;
        const bool smallHere = rockAhead(tags::SmallObstacle, side, 0.5f, 1.7f);
        // The push that fires a power jump launches the hero up the column: not into a big rock.
        const bool holdPush = ZundoState::touchobst + 1 == ZundoState::obstToTouch &&
                              rockAhead(tags::BigObstacle, side, 0.0f, 9.0f);
        const bool smallComing = rockAhead(tags::SmallObstacle, side, 1.7f, 4.5f);
        if (smallHere) {  // push it: a leap into a small rock costs the life
            send(eng::ScriptEvent::Tap, "tap");
            cooldown = 26;
        } else if ((bigHere || heartNear || (smallComing && holdPush)) && !bigThere) {
            send(side > 0 ? eng::ScriptEvent::SwipeLeft : eng::ScriptEvent::SwipeRight,
                 side > 0 ? "swipe left" : "swipe right");
            cooldown = 30;
        }
    }
    frames(3);

    if (const char* out = std::getenv("ZUNDO_RUN_SCRIPT")) {
        std::ofstream o(out);
        o << "# a whole run of the gameplay scene (seed 1, 1080x1920), recorded by test_whole_run\n";
        for (const auto& l : script) o << l << "\n";
    }
    // What the thumb manages depends on the rock patterns; these it has always reached.
    EXPECT_TRUE(resumed) << "the pause never stopped game time";
    EXPECT_GE(maxPushes, 3);
    EXPECT_TRUE(sawPowerJump);
    // The power jumps turn the music down (0.05) and up (0.3).
    bool down = false, up = false;
    for (const auto& ev : audio())
        if (ev.player == "/AudioController" && ev.kind == eng::AudioEvent::Volume) {
            down = down || ev.volume == 0.05f;
            up = up || ev.volume == 0.3f;
        }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
    ASSERT_TRUE(ended) << "the run never ended";
    EXPECT_GT(bestAtEnd, 0);
    EXPECT_EQ(heightAtEnd, "HEIGHT:  " + std::to_string(bestAtEnd));  // a fresh store: this run is the best
    EXPECT_GT(e->store().getInt(storekeys::Experience), 0);
    // Play again: a fresh run behind the start fader.
    EXPECT_LT(GamePlayControllerState::score, 10);
    EXPECT_EQ(LifeHandlerState::health, 1);
    EXPECT_TRUE(active("/Canvas/StartFader"));
    EXPECT_FALSE(active("/Canvas/EndPanel"));
    std::printf("bot: pushes %d, power jump %d, lives up to %d, end at frame %d, best %d\n", maxPushes,
                int(sawPowerJump), maxHealth, endFrame, bestAtEnd);
}

}  // namespace
