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

// The hero as the patterns meet it, from its own scene and clips: the body box that rocks hit,
// the leap's root motion, and the small jump's two push colliders as its clip poses them, with
// the push window its events open and close.
struct HeroModel {
    Vec2 half{0.35f, 0.35f};  // the body box's half extents
    float y = -2.5f;          // the body box's centre
    float scale = 1.15f;      // the hero's scale (the push colliders' poses are in its space)
    Vec2 pushHalf{0.16f, 0.17f};
    const Curve* leapX = nullptr;
    const Curve* leapY = nullptr;
    float leapLength = 0.42f;
    struct Hop {
        const Curve* x[2] = {};
        const Curve* y[2] = {};
        float length = 0.45f, open = 0, close = 0.4f;
    } hop[2];  // [0] on the left wall, [1] on the right
    // Where the body is `t` into a leap from the wall at `side` (+1 right, -1 left).
    Vec2 leapAt(float t, float side) const {
        const float dx = leapX ? std::fabs(leapX->sample(t)) : 2.6f * std::min(1.f, t / leapLength);
        return {side * 1.3f - side * dx, y + (leapY ? leapY->sample(t) : 0)};
    }
    // The centre of push collider i `t` into a small jump on the wall at `side`.
    Vec2 pushAt(int i, float t, float side) const {
        const Hop& h = hop[side > 0];
        return {side * 1.3f + side * scale * h.x[i]->sample(t), y - bodyOffset + scale * h.y[i]->sample(t)};
    }
    float bodyOffset = 0;  // the body box's centre above the hero's position
};

struct Rock {
    float x, y0, v, r, spriteHalf;
    bool big;
    float yAt(float t) const { return y0 - v * t; }
};

bool touches(const Rock& k, float t, Vec2 at, Vec2 half, float r) {
    const float dx = std::max(std::fabs(at.x - k.x) - half.x, 0.f);
    const float dy = std::max(std::fabs(at.y - k.yAt(t)) - half.y, 0.f);
    return dx * dx + dy * dy < r * r;
}

// Searches for a way through a pattern's rocks for a hero that starts on the right wall (where
// every run starts) and clings there until it moves. A move is a small jump or a leap, one after
// the other; the first comes no sooner than a reaction time after the first rock shows, and
// each may come `jitter` early or late: a plan counts only if it holds for every such shift.
// A big rock may not touch the body. A small rock may touch it only after a small jump has
// pushed it: it must meet one of the push colliders, as the hop's clip poses them, while the
// window is open (a rock brushing the hands at any other time still counts as a hit). A leap
// pushes nothing. Every rock's radius is `margin` larger for a hit and `margin` smaller for a
// push: the player's timing is not exact.
class WayThrough {
public:
    WayThrough(const HeroModel& h, const std::vector<Rock>& rocks, float reaction, float jitter, float margin)
        : h_(h), rocks_(rocks), jitter_(jitter), margin_(margin) {
        float shows = 1e9f;
        for (const Rock& k : rocks_) shows = std::min(shows, (k.y0 - k.spriteHalf - 5.0f) / k.v);
        firstMove_ = std::max(shows, 0.f) + reaction;
    }
    bool found(std::string& plan) {
        plan.clear();
        return solve(0, 1, (1u << rocks_.size()) - 1, plan);
    }

private:
    static constexpr float kDt = 0.005f, kDecision = 0.02f, kHorizon = 4.5f;
    enum Move { Hop, Leap };

    // Does a live rock hit the hero clinging on `side` during [from, to)?
    bool clingHit(float from, float to, float side, unsigned live) const {
        const Vec2 at{side * 1.3f, h_.y};
        for (float t = from; t < to; t += kDt)
            for (size_t i = 0; i < rocks_.size(); ++i)
                if ((live >> i & 1) && touches(rocks_[i], t, at, h_.half, rocks_[i].r + margin_)) return true;
        return false;
    }
    // The first time a live rock would hit the hero clinging on `side` from `from` on.
    float firstThreat(float from, float side, unsigned live) const {
        const Vec2 at{side * 1.3f, h_.y};
        for (float t = from; t < kHorizon; t += kDt)
            for (size_t i = 0; i < rocks_.size(); ++i)
                if ((live >> i & 1) && touches(rocks_[i], t, at, h_.half, rocks_[i].r + margin_)) return t;
        return kHorizon;
    }
    // The move `m` starting at `start` on `side`: false on a hit; else the rocks it pushed.
    bool move(Move m, float start, float side, unsigned live, unsigned& pushed) const {
        pushed = 0;
        const HeroModel::Hop& hop = h_.hop[side > 0];
        const float length = m == Hop ? hop.length : h_.leapLength;
        for (float tau = 0; tau < length; tau += kDt) {
            const float t = start + tau;
            const Vec2 body = m == Leap ? h_.leapAt(tau, side) : Vec2{side * 1.3f, h_.y};
            for (size_t i = 0; i < rocks_.size(); ++i) {
                if (!(live >> i & 1) || (pushed >> i & 1)) continue;
                const Rock& k = rocks_[i];
                if (touches(k, t, body, h_.half, k.r + margin_)) return false;
                if (m == Hop && !k.big && tau >= hop.open && tau < hop.close)
                    for (int c = 0; c < 2; ++c)
                        if (touches(k, t, h_.pushAt(c, tau, side), h_.pushHalf, k.r - margin_)) pushed |= 1u << i;
            }
        }
        return true;
    }
    // The hero clings on `side` from `free` on (no move under way in any shift), `live` the
    // rocks not yet pushed.
    bool solve(float free, float side, unsigned live, std::string& plan) {
        const long key = (std::lround(free / kDecision) * 2 + (side > 0)) * 4096 + live;
        if (auto it = memo_.find(key); it != memo_.end()) return it->second;
        memo_[key] = false;
        const float threat = firstThreat(free, side, live);
        if (threat >= kHorizon) return memo_[key] = true;
        // A move must begin before the threat; one made earlier than the reaction allows, or
        // while the last one may still be under way, is no move the player can make.
        const float earliest = std::max(free + jitter_, firstMove_);
        for (float s = earliest; s < threat + jitter_; s += kDecision) {
            for (Move m : {Hop, Leap}) {
                const float length = m == Hop ? h_.hop[side > 0].length : h_.leapLength;
                const float after = s + jitter_ + length;  // every shift of the move is over
                const float landed = m == Leap ? -side : side;
                unsigned pushedAlways = ~0u;
                bool ok = true;
                for (float shift : {-jitter_, 0.f, jitter_}) {
                    const float start = s + shift;
                    unsigned pushed = 0;
                    if (clingHit(free, start, side, live) || !move(m, start, side, live, pushed) ||
                        clingHit(start + length, after, landed, live & ~pushed)) {
                        ok = false;
                        break;
                    }
                    pushedAlways &= pushed;
                }
                if (!ok || (m == Hop && (pushedAlways & live) == 0)) continue;  // a hop that pushes nothing is clinging
                std::string rest;
                if (solve(after, landed, live & ~pushedAlways, rest)) {
                    plan = std::string(m == Hop ? "hop" : "leap") + " at " + std::to_string(s) + (rest.empty() ? "" : ", ") + rest;
                    return memo_[key] = true;
                }
            }
        }
        return false;
    }

    const HeroModel& h_;
    const std::vector<Rock>& rocks_;
    float jitter_, margin_, firstMove_ = 0;
    std::map<long, bool> memo_;
};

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
    // The rocks' colliders are the rocks the player sees: each circle sits just inside the
    // boulder drawn on its sprite (the art fills 90-95 % of it), so a rock that looks like a miss
    // is one, and one that looks like a touch hits. The patterns below, the push range of the
    // small jump and the built-in player are all laid out for these sizes.
    struct Size {
        float r, spriteHalf;
    };
    auto size = [](const char* tag) {
        GameObject* o = ObjectPoolerState::Istance->poolDictionary.at(tag).items[0].get();
        const float sx = std::fabs(o->lossyScale().x);
        return Size{o->collider(Collider::Circle)->radius * sx, o->renderer()->size.x * sx / 2};
    };
    const Size small = size(tags::SmallObstacle), big = size(tags::BigObstacle);
    EXPECT_NEAR(small.r, 0.23f, 1e-5f);
    EXPECT_NEAR(big.r, 0.45f, 1e-5f);
    for (const Size& k : {small, big}) {
        EXPECT_GE(k.r / k.spriteHalf, 0.85f) << "a collider well inside its rock: it grazes through what it meets";
        EXPECT_LE(k.r / k.spriteHalf, 0.95f) << "a collider as big as its sprite: it hits what it looks to miss";
    }

    // The hero, from its scene and its clips.
    HeroModel hero;
    GameObject* heroObj = World::find("/Hero");
    ASSERT_NE(heroObj, nullptr);
    {
        const Collider* c = heroObj->collider(Collider::Box);
        ASSERT_NE(c, nullptr);
        const Vec3 sc = heroObj->lossyScale();
        hero.scale = std::fabs(sc.y);
        hero.half = {c->size.x * std::fabs(sc.x) * 0.5f, c->size.y * hero.scale * 0.5f};
        hero.bodyOffset = c->offset.y * hero.scale;
        hero.y = heroObj->worldPosition().y + hero.bodyOffset;
        // The body box is the hero as drawn: the round suit under the helmet, a little more
        // than half its 1-unit sprite each way (0.64 x 0.76 at its scale of 1.15). Wider, rocks
        // falling past in the other column would graze it; the ways through below assume it.
        const GameObject* body = World::find("/Hero/Body");
        ASSERT_TRUE(body && body->renderer());
        const Vec2 drawn{body->renderer()->size.x * std::fabs(sc.x), body->renderer()->size.y * hero.scale};
        EXPECT_NEAR(2 * hero.half.x / drawn.x, 0.56f, 0.01f);
        EXPECT_NEAR(2 * hero.half.y / drawn.y, 0.66f, 0.01f);
        const GameObject* push = World::find("/Hero/ObstacleCollider1");
        ASSERT_TRUE(push && push->collider(Collider::Box));
        hero.pushHalf = {push->collider(Collider::Box)->size.x * hero.scale * 0.5f,
                         push->collider(Collider::Box)->size.y * hero.scale * 0.5f};
    }
    std::shared_ptr<const Controller> ctrl = g.e->findController("hero");
    ASSERT_TRUE(ctrl);
    auto clipOf = [&](const char* state) {
        const int i = ctrl->findState(state);
        return i >= 0 ? ctrl->states[i].clip.get() : nullptr;
    };
    {
        const Clip* leap = clipOf("LeapLeft");
        ASSERT_NE(leap, nullptr);
        hero.leapLength = leap->length;
        for (const Curve& cv : leap->curves)
            if (cv.path.empty() && cv.property == AnimProperty::PositionX) hero.leapX = &cv;
            else if (cv.path.empty() && cv.property == AnimProperty::PositionY) hero.leapY = &cv;
        ASSERT_NE(hero.leapX, nullptr);
    }
    for (int wall = 0; wall < 2; ++wall) {
        const Clip* hop = clipOf(wall ? "SmallJumpRight" : "SmallJumpLeft");
        ASSERT_NE(hop, nullptr);
        HeroModel::Hop& h = hero.hop[wall];
        h.length = hop->length;
        for (const Curve& cv : hop->curves)
            for (int i = 0; i < 2; ++i)
                if (cv.path == "ObstacleCollider" + std::to_string(i + 1)) {
                    if (cv.property == AnimProperty::PositionX) h.x[i] = &cv;
                    if (cv.property == AnimProperty::PositionY) h.y[i] = &cv;
                }
        for (const AnimEvent& ev : hop->events) {
            if (ev.method == "SmallJumpSoundPlay" || ev.method == "SmallJumpingTrue") h.open = ev.time;
            if (ev.method == "SmallJumpingFalse") h.close = ev.time;
        }
        ASSERT_TRUE(h.x[0] && h.x[1] && h.y[0] && h.y[1]) << "the small jump moves no push collider";
    }

    // A reaction of 0.25 to 0.37 s to the first rock shown (0.31 s, give or take the jitter), a
    // move 0.06 s early or late, and 0.05 of room around every rock.
    constexpr float kReaction = 0.31f, kJitter = 0.06f, kMargin = 0.05f;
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
                        const Size& k = s.big ? big : small;
                        rocks.push_back({at.x, at.y, v0, k.r, k.spriteHalf, s.big});
                    }
                    std::string plan;
                    WayThrough way(hero, rocks, kReaction, kJitter, kMargin);
                    EXPECT_TRUE(way.found(plan))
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
