// The gameplay scene's world as laid out in content: walls that never show a gap, spawn points
// that leave the hero a way through every pattern, pool sizes that never take a rock off the
// screen, back-mountain layers that never run out, and the state dump.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "WorldFixture.h"
#include "core/Tags.h"
#include "platform/animation/Animator.h"
#include "platform/engine/Time.h"
#include "world/MountainsMover.h"
#include "world/ObjectPooler.h"
#include "world/ObstaclePatterns.h"
#include "climber/Zundo.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/engine/World.h"

using namespace eng;

namespace {

// The gameplay scene without its hero, so that no hit or game over changes the world's speeds.
struct Gameplay {
    std::unique_ptr<Engine> e = wt::contentEngine();
    Gameplay() {
        e->loadScene("GamePlay");
        if (GameObject* hero = World::find("/Hero")) hero->setActive(false);
        e->runFrame(1 / 60.f);
    }
    std::vector<GameObject*> segments() const { return wt::active(tags::SideBound); }
};

// Does the union of the wall sprites cover the view's height on both sides?
bool wallsCoverView(const std::vector<GameObject*>& segs, std::string* why) {
    for (const char* side : {"Left", "Right"}) {
        std::vector<std::pair<float, float>> spans;
        for (GameObject* s : segs)
            for (GameObject* w : s->children()) {
                if (w->name().rfind(side, 0) != 0 || !w->renderer()) continue;  // "Left", "LeftSkirt"
                float h = w->renderer()->size.y * w->lossyScale().y;
                float y = w->worldPosition().y;
                spans.push_back({y - h / 2, y + h / 2});
            }
        std::sort(spans.begin(), spans.end());
        float covered = -1e9f;
        for (auto [lo, hi] : spans) {
            if (lo > covered && covered < 5.0f && lo > -5.0f) {
                if (why) *why = std::string(side) + " wall: gap from " + std::to_string(covered) + " to " + std::to_string(lo);
                return false;
            }
            covered = std::max(covered, hi);
        }
        if (covered < 5.0f) {
            if (why) *why = std::string(side) + " wall ends at " + std::to_string(covered);
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(WallLayout, NoGapAtAnyWallSpeedAndEachRecycleRaisesTheTimeScale) {
    Gameplay g;
    auto segs = g.segments();
    ASSERT_EQ(segs.size(), 13u);
    // Normal climbing, a level-10 power jump (0.1 x 34), the slow-down, and the game-over rise.
    struct Phase { float speed; int frames; };
    const Phase phases[] = {{0.1f, 3000}, {3.4f, 300}, {0.1f / 1.5f, 200}, {0.1f, 600}, {-0.2f, 150}};
    std::map<GameObject*, float> lastY;
    for (GameObject* s : segs) lastY[s] = s->worldPosition().y;
    int recycles = 0;
    float expectScale = 1.0f;
    for (const Phase& p : phases) {
        for (int f = 0; f < p.frames; ++f) {
            MountainsMoverState::moveSpeed = p.speed;
            ZundoState::spawnAfterPowerJump = p.speed > 1;  // no rocks while the walls rush
            g.e->runFrame(1 / 60.f);
            for (GameObject* s : segs) {
                float y = s->worldPosition().y;
                if (y > lastY[s] + 1.0f) {
                    ++recycles;
                    if (expectScale < 1.2f) expectScale += 0.0004f;
                }
                lastY[s] = y;
            }
            std::string why;
            ASSERT_TRUE(wallsCoverView(segs, &why)) << "speed " << p.speed << " frame " << f << ": " << why;
        }
    }
    ZundoState::spawnAfterPowerJump = false;
    EXPECT_GT(recycles, 100);
    EXPECT_EQ(Time::scale(), expectScale);
    EXPECT_EQ(MountainsMoverState::timeScale, expectScale);
}

TEST(WallLayout, RocksAppearOnceTheScorePassesSixAndNotDuringAPowerJump) {
    Gameplay g;
    auto rocksActive = [] { return wt::active(tags::SmallObstacle).size() + wt::active(tags::BigObstacle).size(); };
    // The first recycles come while the score is still below 6: the walls move on, nothing falls.
    const float start = Time::scale();
    size_t most = 0;
    for (int f = 0; f < 400; ++f) {
        GamePlayControllerState::score = 5;
        g.e->runFrame(1 / 60.f);
        most = std::max(most, rocksActive());
    }
    EXPECT_GT(Time::scale(), start) << "no recycle yet";
    EXPECT_EQ(most, 0u);
    GamePlayControllerState::score = 500;
    ZundoState::spawnAfterPowerJump = true;
    float before = SmallObstacleScriptState::obstacleRandomSpeedMax;
    float scale = Time::scale();
    for (int f = 0; f < 400; ++f) {
        GamePlayControllerState::score = 500;
        g.e->runFrame(1 / 60.f);
    }
    EXPECT_EQ(rocksActive(), 0u) << "spawning suspended";
    EXPECT_GT(SmallObstacleScriptState::obstacleRandomSpeedMax, before) << "the ramps still advance";
    EXPECT_GT(Time::scale(), scale);
    ZundoState::spawnAfterPowerJump = false;
    for (int f = 0; f < 300; ++f) {
        GamePlayControllerState::score = 500;
        g.e->runFrame(1 / 60.f);
    }
    EXPECT_GT(rocksActive(), 0u);
    GamePlayControllerState::score = 0;
}

TEST(PoolSizes, NormalPlayNeverTakesARockThatIsStillOnScreen) {
    for (int score : {100, 2500, 13000}) {
        Gameplay g;
        std::vector<GameObject*> rocks;
        for (const char* t : {tags::SmallObstacle, tags::BigObstacle})
            for (const ObjRef& r : ObjectPoolerState::Istance->poolDictionary.at(t).items) rocks.push_back(r.get());
        struct Was { bool active, visible; float y; };
        std::map<GameObject*, Was> was;
        int spawned = 0;
        for (int f = 0; f < 6000; ++f) {
            GamePlayControllerState::score = score;
            g.e->runFrame(1 / 60.f);
            for (GameObject* r : rocks) {
                Was now{r->activeSelf(), r->renderer()->isVisible(), r->worldPosition().y};
                auto it = was.find(r);
                if (it != was.end()) {
                    if (now.active && now.y > it->second.y + 0.5f) ++spawned;
                    ASSERT_FALSE(it->second.active && it->second.visible && now.y > it->second.y + 0.5f)
                        << "score " << score << ": " << r->path() << " handed out again while on screen";
                }
                was[r] = now;
            }
        }
        EXPECT_GT(spawned, 50) << score;
    }
    GamePlayControllerState::score = 0;
}

namespace {

// The hero's leap, from its own animation (root motion of the leap state, relative to the start).
struct Leap {
    const Curve* x = nullptr;
    const Curve* y = nullptr;
    float length = 0.42f;
    Vec2 at(float t, float dir) const {  // dir +1 leaps right, -1 left
        float dx = x ? std::fabs(x->sample(t)) : 2.6f * std::min(1.f, t / length);
        float dy = y ? y->sample(t) : 0;
        return {dir * dx, dy};
    }
};

struct Rock { float x, y0, v, r; bool big; };

// Searches plans of at most two leaps for one that no big rock touches and in which every small
// rock meets the hero only while it clings to a wall (where a tap pushes it); each leap may come
// `jitter` seconds early or late and the plan must still hold.
// The hero's body is a box of half extents `half` around its position.
bool wayThrough(const std::vector<Rock>& rocks, const Leap& leap, Vec2 half, float heroY, float jitter,
                std::string& plan) {
    const float dt = 0.005f, horizon = 4.0f;
    auto touch = [&](const Rock& k, Vec2 h, float t) {
        float dx = std::max(std::fabs(h.x - k.x) - half.x, 0.f);
        float dy = std::max(std::fabs(h.y - (k.y0 - k.v * t)) - half.y, 0.f);
        return dx * dx + dy * dy < k.r * k.r;
    };
    auto ok = [&](float side, const std::vector<float>& leaps) {
        float x = side * 1.3f;
        size_t next = 0;
        for (float t = 0; t < horizon; t += dt) {
            Vec2 h{x, heroY};
            bool leaping = false;
            if (next < leaps.size() && t >= leaps[next]) {
                float tau = t - leaps[next];
                if (tau < leap.length) {
                    Vec2 d = leap.at(tau, -std::copysign(1.f, x));
                    h = {x + d.x, heroY + d.y};
                    leaping = true;
                } else {
                    x = -x;
                    ++next;
                    h = {x, heroY};
                }
            }
            for (const Rock& k : rocks)
                if (touch(k, h, t) && (k.big || leaping)) return false;
        }
        return true;
    };
    // A plan counts only if it still works with every leap a little early or late.
    auto robust = [&](float side, std::vector<float> leaps) {
        int combos = 1;
        for (size_t i = 0; i < leaps.size(); ++i) combos *= 3;
        for (int c = 0; c < combos; ++c) {
            std::vector<float> shifted = leaps;
            for (size_t i = 0, k = c; i < leaps.size(); ++i, k /= 3) shifted[i] += (static_cast<int>(k % 3) - 1) * jitter;
            if (!shifted.empty() && shifted[0] < 0) return false;
            if (!ok(side, shifted)) return false;
        }
        return true;
    };
    for (float side : {1.f, -1.f}) {
        if (robust(side, {})) { plan = "stay"; return true; }
        for (float t1 = jitter; t1 < 3.5f; t1 += 0.01f)
            if (robust(side, {t1})) { plan = "leap at " + std::to_string(t1); return true; }
        for (float t1 = jitter; t1 < 3.0f; t1 += 0.02f)
            for (float t2 = t1 + leap.length + 2 * jitter + 0.05f; t2 < 3.5f; t2 += 0.02f)
                if (robust(side, {t1, t2})) { plan = "leaps at " + std::to_string(t1) + ", " + std::to_string(t2); return true; }
    }
    return false;
}

}  // namespace

TEST(SpawnLayout, EveryPatternLeavesTheHeroAWayThrough) {
    Gameplay g;
    MountainsMover* m = wt::scriptAt<MountainsMover>("/Walls/Segment00");
    ASSERT_GE(m->spawnPositionSmall.size(), 6u);
    ASSERT_GE(m->spawnPositionBig.size(), 4u);
    // Mirrored pairs, one point on each wall in the rocks' columns, above the view. The pairs are
    // level, except big 2/3: "B2 S2 B3" (233, 289) drops both of them at once, and level they
    // would close both walls together, so B3 sits 1.5 lower (see docs/world-layout.md).
    for (auto* pts : {&m->spawnPositionSmall, &m->spawnPositionBig})
        for (size_t i = 0; i + 1 < pts->size(); i += 2) {
            Vec3 a = (*pts)[i]->worldPosition(), b = (*pts)[i + 1]->worldPosition();
            bool staggered = pts == &m->spawnPositionBig && i == 2;
            EXPECT_NEAR(a.y, b.y, staggered ? 1.5f : 0.0f) << i;
            EXPECT_EQ(a.x, -b.x);
            EXPECT_FLOAT_EQ(std::fabs(a.x), 1.3f);
            EXPECT_GT(std::min(a.y, b.y), 5.5f) << "spawned above the view";
        }
    auto radius = [](const char* tag) {
        GameObject* o = ObjectPoolerState::Istance->poolDictionary.at(tag).items[0].get();
        return o->collider(Collider::Circle)->radius * std::fabs(o->lossyScale().x);
    };
    const float rs = radius(tags::SmallObstacle), rb = radius(tags::BigObstacle);
    // The hero: its body box if the scene has one (else 0.7 square), the leap from its clip.
    Vec2 half{0.35f, 0.35f};
    float heroY = -2.5f;
    if (GameObject* hero = World::find("/Hero"))
        if (Collider* c = hero->collider(Collider::Box)) {
            Vec3 sc = hero->lossyScale();
            half = {c->size.x * std::fabs(sc.x) * 0.5f, c->size.y * std::fabs(sc.y) * 0.5f};
            heroY = hero->worldPosition().y + c->offset.y * std::fabs(sc.y);
        }
    Leap leap;
    if (auto ctrl = g.e->findController("hero")) {
        int s = ctrl->findState("LeapLeft");
        if (s >= 0 && ctrl->states[s].clip) {
            const Clip& c = *ctrl->states[s].clip;
            leap.length = c.length;
            for (const Curve& cv : c.curves)
                if (cv.path.empty() && cv.property == AnimProperty::PositionX) leap.x = &cv;
                else if (cv.path.empty() && cv.property == AnimProperty::PositionY) leap.y = &cv;
        }
    }
    const float margin = 0.05f;  // a little room for the player's timing
    int checked = 0;
    for (int n = 1; n <= patterns::kCount; ++n) {
        const patterns::Pattern* p = patterns::find(n);
        for (int coin = 0; coin < 2; ++coin) {
            const patterns::Variant& v = p->coin[coin];
            for (int tail = 0; tail < (v.secondCoin ? 2 : 1); ++tail) {
                std::vector<patterns::Step> steps(v.head.steps.begin(), v.head.steps.begin() + v.head.count);
                steps.insert(steps.end(), v.tail[tail].steps.begin(), v.tail[tail].steps.begin() + v.tail[tail].count);
                // Random-speed rocks at either end of their band (start and capped).
                int randoms = 0;
                for (auto& s : steps) randoms += s.random;
                for (int combo = 0; combo < (1 << randoms); ++combo) {
                    std::vector<Rock> rocks;
                    int ri = 0;
                    for (auto& s : steps) {
                        Vec3 at = (s.big ? m->spawnPositionBig : m->spawnPositionSmall)[s.point]->worldPosition();
                        float v0 = s.big ? 5.45f : 5.55f;
                        if (s.random) {
                            bool high = (combo >> ri++) & 1;
                            v0 = s.big ? (high ? 6.7f : 5.6f) : (high ? 7.2f : 6.45f);
                        }
                        rocks.push_back({at.x, at.y, v0, (s.big ? rb : rs) + margin, s.big});
                    }
                    std::string plan;
                    EXPECT_TRUE(wayThrough(rocks, leap, half, heroY, 0.06f, plan))
                        << "pattern " << n << " coin " << coin << " second coin " << tail << " speeds " << combo;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 654);
}

// Draws one frame of `e` through `g` and says which of the layers' drawn tiles leave part of
// the view's height uncovered (empty when every layer covers it from top to bottom).
std::string uncoveredLayers(Engine& e, SdlGraphics& g, const std::vector<const char*>& layers) {
    g.setRecordCopies(true);
    e.setGraphics(&g);
    e.runFrame(1 / 60.f);
    e.setGraphics(nullptr);
    std::string out;
    for (const char* path : layers) {
        GameObject* layer = World::find(path);
        const SpriteRenderer* r = layer ? layer->renderer() : nullptr;
        if (!r) {
            out += std::string(path) + " draws nothing; ";
            continue;
        }
        std::vector<std::pair<float, float>> rows;
        for (const SdlGraphics::Copy& c : g.copiesRecorded())
            if (c.sprite == r) rows.push_back({c.dy, c.dy + c.dh});
        std::sort(rows.begin(), rows.end());
        float covered = 0;
        for (auto [top, bottom] : rows) {
            if (top > covered + 0.5f) break;
            covered = std::max(covered, bottom);
        }
        if (covered < float(g.height()) - 0.5f)
            out += std::string(path) + " at y " + std::to_string(layer->worldPosition().y) +
                   " covers the view only down to " + std::to_string(covered) + " px; ";
    }
    g.setRecordCopies(false);
    return out;
}

// One run per frame step, each its own test so that they run side by side.
struct LongRunStep {
    const char* name;  // the test's suffix
    float dt;          // seconds a frame; 0: the jittery mix
};
void PrintTo(const LongRunStep& s, std::ostream* os) { *os << s.name; }
class BackdropLongRun : public ::testing::TestWithParam<LongRunStep> {};

// The back mountains never run out: each layer is one endless repeated sprite, so however far
// a run takes it, its tiles cover the view. A long run (40 minutes of game time, a level-10 power
// jump every 4 s, walls and everything else running) is drawn now and then at a small size, and
// the tiles actually copied for each layer must cover the view from top to bottom.
TEST_P(BackdropLongRun, LayersCoverTheViewThroughALongRunWithManyLevelTenPowerJumps) {
    constexpr int kW = 90, kH = 160;  // 16 pixels a unit
    constexpr double kRun = 40 * 60;  // seconds of game time
    const char* layers[] = {"/Backdrop/Layer1", "/Backdrop/Layer2", "/Backdrop/Layer3", "/Backdrop/Layer4"};
    // How far the old columns of tiles reached above their layer's start, per layer.
    const float oldReach[] = {825, 655, 505, 375};
    const float jitter[] = {1 / 144.f, 1 / 60.f, 1 / 30.f, 1 / 90.f, 0.1f, 1 / 60.f, 1 / 120.f};
    const LongRunStep& st = GetParam();
    std::unique_ptr<Engine> e = wt::contentEngine(kW, kH);
    e->loadScene("GamePlay");
    e->runFrame(1 / 60.f);
    Zundo* hero = wt::scriptAt<Zundo>("/Hero");
    ASSERT_NE(hero, nullptr);
    hero->powerJumpBonus9 = 34;  // the top level's bonus
    std::unique_ptr<SdlGraphics> g = SdlGraphics::offscreen(ZUNDO_SOURCE_DIR "/content", kW, kH);
    ASSERT_TRUE(g);
    float startY[4];
    for (int i = 0; i < 4; ++i) startY[i] = World::find(layers[i])->worldPosition().y;

    int looks = 0, jumps = 0;
    const std::vector<const char*> layerList(std::begin(layers), std::end(layers));
    auto look = [&] {
        EXPECT_EQ(uncoveredLayers(*e, *g, layerList), "") << Time::time() << " s into the run";
        ++looks;
    };
    double nextJump = 4, jumpEnds = -1, nextLook = 0;
    for (size_t f = 0; Time::time() < kRun; ++f) {
        ZundoState::spawnAfterPowerJump = true;  // no rocks: nothing ends the run
        e->runFrame(st.dt > 0 ? st.dt : jitter[f % std::size(jitter)]);
        const double now = Time::time();
        if (jumpEnds < 0 && now >= nextJump) {  // what the power-jump clips call, at their longest
            hero->TrueEnvironmentSpeed();
            jumpEnds = now + 1.4;
            ++jumps;
        } else if (jumpEnds >= 0 && now >= jumpEnds) {
            hero->FalseEnvironmentSpeed();
            hero->ContinueNormalMoveSpeedMountains();
            jumpEnds = -1;
            nextJump = now + 2.6;
        }
        if (now >= nextLook) {
            look();
            nextLook += 30;
        }
    }
    look();
    EXPECT_GT(looks, 80);
    EXPECT_GT(jumps, 590);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(startY[i] - World::find(layers[i])->worldPosition().y, 1.5f * oldReach[i])
            << layers[i] << " sank far past where its old column of tiles ended";
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, BackdropLongRun,
                         ::testing::Values(LongRunStep{"Every30th", 1 / 30.f}, LongRunStep{"Every60th", 1 / 60.f},
                                           LongRunStep{"Every120th", 1 / 120.f}, LongRunStep{"Jittery", 0}),
                         [](const ::testing::TestParamInfo<LongRunStep>& i) { return std::string(i.param.name); });

// The menu sinks its layers too while the player looks at it: however long that lasts, they
// cover the view (the menu's old columns of three tiles ran out after three minutes).
TEST(BackdropLayout, MenuLayersCoverTheViewHoweverLongThePlayerWaits) {
    const std::vector<const char*> layers = {"/Backdrop/FirstBackMountain", "/Backdrop/SecondBackMountain",
                                             "/Backdrop/ThirdBackMountain", "/Backdrop/FourthBackMountain"};
    std::unique_ptr<Engine> e = wt::contentEngine(90, 160);
    std::unique_ptr<SdlGraphics> g = SdlGraphics::offscreen(ZUNDO_SOURCE_DIR "/content", 90, 160);
    e->loadScene("Menu");
    e->runFrame(1 / 60.f);
    const float y0 = World::find(layers[0])->worldPosition().y;
    for (int minute = 1; minute <= 20; ++minute) {
        for (int f = 0; f < 60 * 30; ++f) e->runFrame(1 / 30.f);
        EXPECT_EQ(uncoveredLayers(*e, *g, layers), "") << minute << " minutes in";
    }
    EXPECT_GT(y0 - World::find(layers[0])->worldPosition().y, 40) << "the nearest layer sank all along";
}

// Every scene's back-mountain layers are endless strips, as in the runs above.
TEST(BackdropLayout, EveryScenesLayersWrap) {
    const std::pair<const char*, std::vector<const char*>> scenes[] = {
        {"GamePlay", {"/Backdrop/Layer1", "/Backdrop/Layer2", "/Backdrop/Layer3", "/Backdrop/Layer4"}},
        {"Tutorial", {"/Backdrop/Layer1", "/Backdrop/Layer2", "/Backdrop/Layer3", "/Backdrop/Layer4"}},
        {"Menu",
         {"/Backdrop/FirstBackMountain", "/Backdrop/SecondBackMountain", "/Backdrop/ThirdBackMountain",
          "/Backdrop/FourthBackMountain"}},
    };
    for (auto& [scene, paths] : scenes) {
        std::unique_ptr<Engine> e = wt::contentEngine();
        e->loadScene(scene);
        e->runFrame(1 / 60.f);
        for (const char* p : paths) {
            GameObject* layer = World::find(p);
            ASSERT_TRUE(layer && layer->renderer()) << scene << " " << p;
            EXPECT_EQ(layer->renderer()->repeat.axis, SpriteRepeat::Y) << scene << " " << p;
            EXPECT_TRUE(layer->renderer()->repeat.wrap) << scene << " " << p;
            EXPECT_TRUE(layer->children().empty()) << scene << " " << p << ": one object, no tiles";
        }
    }
}

TEST(StateDump, PrintsEveryWorldAndBackdropStatic) {
    Gameplay g;
    std::string d = g.e->dumpState();
    for (const char* key :
         {"MountainsMover.istance", "MountainsMover.moveSpeed", "MountainsMover.timeScale",
          "MountainsMover.obstacleRandomSpeed", "ObjectPooler.Istance", "SmallObstacleScript.giveXP",
          "SmallObstacleScript.speed", "SmallObstacleScript.obstacleRandomSpeedMin",
          "SmallObstacleScript.obstacleRandomSpeedMax", "BigObstacleScript.speed",
          "BigObstacleScript.obstacleRandomSpeedMin", "BigObstacleScript.obstacleRandomSpeedMax",
          "FirstBackMountain.speed", "SecondBackMountain.speed", "ThirdBackMountain.speed", "FourthBackMountain.speed",
          "TutorialFirstBackMountain.tutorialSpeed", "TutorialFourthBackMountain.tutorialSpeed",
          "Zundo.spawnAfterPowerJump", "Zundo.addEnvironmentSpeed", "GamePlayController.score", "LifeHandler.health",
          "GamePlayLoader.menu"})
        EXPECT_NE(d.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    EXPECT_NE(d.find("\"MountainsMover.istance\":\"/Walls/Segment00\""), std::string::npos);
    EXPECT_NE(d.find("\"ObjectPooler.Istance\":\"/ObjectPooler\""), std::string::npos);
}
