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
#include "platform/Animator.h"
#include "platform/Time.h"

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
    int cooldown = 0, maxPushes = 0, maxHealth = 1, runsStarted = 1;
    bool paused = false, resumed = false, sawPowerJump = false, ended = false, pressedAgain = false;
    int endFrame = -1, bestAtEnd = 0;
    const int kDodgeUntil = 60 * 75;  // then the thumb gets tired and the hero falls
    for (int f = 0; f < 60 * 150 && !pressedAgain; ++f) {
        e->runFrame(1.0f / 60);
        eng::GameObject* hero = eng::World::find("/Hero");
        maxPushes = std::max(maxPushes, ZundoState::touchobst);
        maxHealth = std::max(maxHealth, LifeHandlerState::health);
        if (std::getenv("BOTLOG") && hero) {
            static int lastH = 1; static std::string lastSt;
            std::string st = hero->animator()->currentStateName();
            if (LifeHandlerState::health != lastH || st != lastSt) {
                std::vector<eng::GameObject*> all; std::string near;
                for (const char* t : {tags::SmallObstacle, tags::BigObstacle}) { all.clear(); eng::World::findAllWithTag(t, all);
                  for (auto* r : all) { auto p = r->worldPosition(); if (p.y > -4 && p.y < 1) near += std::string(t[0]=='s'?" s":" B") + "(" + std::to_string(p.x).substr(0,5) + "," + std::to_string(p.y).substr(0,5) + ")"; } }
                std::printf("f%d hp%d %s hero(%.2f,%.2f)%s\n", f, LifeHandlerState::health, st.c_str(), hero->worldPosition().x, hero->worldPosition().y, near.c_str());
                lastH = LifeHandlerState::health; lastSt = st;
            }
        }
        if (hero && hero->animator() && hero->animator()->currentStateName().find("PowerJump") != std::string::npos)
            sawPowerJump = true;
        if (!ended && active("/Canvas/EndPanel")) {
            ended = true;
            endFrame = f;
        }
        if (ended) {
            if (f == endFrame + 240) {
                bestAtEnd = e->store().getInt(storekeys::HighScore);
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
                cooldown = 40;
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
        if ((bigHere || heartNear || (smallHere && holdPush)) && !bigThere) {
            send(side > 0 ? eng::ScriptEvent::SwipeLeft : eng::ScriptEvent::SwipeRight,
                 side > 0 ? "swipe left" : "swipe right");
            cooldown = 30;
        } else if (smallHere) {
            send(eng::ScriptEvent::Tap, "tap");
            cooldown = 26;
        }
    }
    frames(3);
    if (GamePlayControllerState::score < 10) ++runsStarted;

    if (const char* out = std::getenv("ZUNDO_RUN_SCRIPT")) {
        std::ofstream o(out);
        o << "# a whole run of the gameplay scene (seed 1, 1080x1920), recorded by test_whole_run\n";
        for (const auto& l : script) o << l << "\n";
    }
    EXPECT_TRUE(resumed);
    EXPECT_GE(maxPushes, 1);
    EXPECT_TRUE(ended);
    EXPECT_GT(bestAtEnd, 0);
    EXPECT_EQ(e->store().getInt(storekeys::Experience) > 0, true);
    EXPECT_EQ(runsStarted, 2);
    EXPECT_TRUE(active("/Canvas/StartFader"));
    RecordProperty("pushes", maxPushes);
    RecordProperty("powerJump", sawPowerJump);
    RecordProperty("maxHealth", maxHealth);
    std::printf("bot: pushes %d, power jump %d, lives up to %d, end at frame %d, best %d\n", maxPushes,
                int(sawPowerJump), maxHealth, endFrame, bestAtEnd);
}

}  // namespace
