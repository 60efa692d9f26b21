// Rocks of one pattern, spawned together at the scene's spawn points, must not start on top of
// each other or catch up with one another: each falls at exactly the speed it was given, from its
// spawn point until it leaves the view.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "core/Tags.h"
#include "platform/core/Registry.h"
#include "world/MountainsMover.h"
#include "world/ObjectPooler.h"
#include "world/ObstaclePatterns.h"

using namespace eng;

namespace {

// Counts the physics steps (a frame of 0.02 s does not always hold exactly one).
class SpawnStepCounter : public Script {
public:
    static constexpr const char* kClassName = "SpawnStepCounter";
    static inline long steps = 0;
    void onPhysicsStep() override { ++steps; }
};
ZUNDO_SCRIPT(SpawnStepCounter) {}

// Every rock set a pattern can drop: each pattern, side coin and second coin.
std::vector<std::vector<patterns::Step>> everyRockSet(std::vector<std::string>& names) {
    std::vector<std::vector<patterns::Step>> sets;
    std::set<std::string> seen;
    for (int n = 1; n <= patterns::kCount; ++n)
        for (int coin = 0; coin < 2; ++coin) {
            const patterns::Variant& v = patterns::find(n)->coin[coin];
            for (int tail = 0; tail < (v.secondCoin ? 2 : 1); ++tail) {
                std::vector<patterns::Step> steps(v.head.steps.begin(), v.head.steps.begin() + v.head.count);
                steps.insert(steps.end(), v.tail[tail].steps.begin(), v.tail[tail].steps.begin() + v.tail[tail].count);
                std::string key;
                for (const patterns::Step& s : steps)
                    key += std::string(s.big ? "B" : "S") + char('0' + s.point) + (s.random ? "r " : " ");
                if (steps.empty() || !seen.insert(key).second) continue;
                sets.push_back(steps);
                names.push_back("pattern " + std::to_string(n) + " coin " + std::to_string(coin) + " second coin " +
                                std::to_string(tail) + ": " + key);
            }
        }
    return sets;
}

}  // namespace

TEST(SpawnLayout, EveryPatternsRocksFallAtExactlyTheirOwnSpeed) {
    auto e = wt::contentEngine();
    e->loadScene("GamePlay");
    World::find("/Hero")->setActive(false);  // nothing for the rocks to meet but each other
    for (GameObject* w : wt::active(tags::SideBound)) w->setActive(false);  // no patterns of their own
    GameObject* counter = e->createObject("Steps");
    counter->addScript<SpawnStepCounter>();
    e->startTree(counter);
    e->runFrame(0.02f);
    MountainsMover* m = wt::scriptAt<MountainsMover>("/Walls/Segment00");
    ASSERT_NE(m, nullptr);
    ObjectPooler& pool = *ObjectPoolerState::Istance.get();
    // Every pooled rock once through its first set-up, far apart, so that from now on a rock
    // keeps the speed its activation gives it.
    float x = 100;
    for (const char* tag : {tags::SmallObstacle, tags::BigObstacle})
        for (size_t i = 0; i < pool.poolDictionary.at(tag).items.size(); ++i, x += 3)
            pool.SpawnFromPool(tag, {x, 30, 0}, 0);
    e->runFrame(0.02f);
    auto putAway = [] {
        for (const char* tag : {tags::SmallObstacle, tags::BigObstacle})
            for (GameObject* o : wt::active(tag)) o->setActive(false);
    };
    putAway();

    std::vector<std::string> names;
    const auto sets = everyRockSet(names);
    ASSERT_GT(sets.size(), 100u);
    struct Band { const char* name; float small, big; };
    const Band bands[] = {{"random speeds at the start of their bands", 6.45f, 5.6f},
                          {"random speeds at their caps", 7.2f, 6.7f}};
    for (size_t k = 0; k < sets.size(); ++k) {
        bool anyRandom = false;
        for (const patterns::Step& s : sets[k]) anyRandom = anyRandom || s.random;
        for (const Band& band : bands) {
            if (!anyRandom && &band != &bands[0]) continue;
            SCOPED_TRACE(names[k] + (anyRandom ? std::string(", ") + band.name : ""));
            SmallObstacleScriptState::obstacleRandomSpeedMin = SmallObstacleScriptState::obstacleRandomSpeedMax = band.small;
            BigObstacleScriptState::obstacleRandomSpeedMin = BigObstacleScriptState::obstacleRandomSpeedMax = band.big;
            struct Falling { GameObject* rock; float speed, y; };
            std::vector<Falling> falling;
            for (const patterns::Step& s : sets[k]) {
                const Vec3 at = (s.big ? m->spawnPositionBig : m->spawnPositionSmall).at(s.point)->worldPosition();
                MountainsMoverState::obstacleRandomSpeed = s.random;
                GameObject* r = pool.SpawnFromPool(s.big ? tags::BigObstacle : tags::SmallObstacle, at, 0);
                MountainsMoverState::obstacleRandomSpeed = false;
                const float v = -r->body()->velocity().y;
                EXPECT_EQ(v, s.random ? (s.big ? band.big : band.small) : (s.big ? 5.45f : 5.55f));
                falling.push_back({r, v, at.y});
            }
            // Frame by frame until every rock has left the view.
            std::string fault;
            for (int frame = 1; frame < 400 && fault.empty(); ++frame) {
                const long before = SpawnStepCounter::steps;
                e->runFrame(0.02f);
                const float fell = 0.02f * static_cast<float>(SpawnStepCounter::steps - before);
                bool any = false;
                for (Falling& f : falling) {
                    if (!f.rock->activeSelf()) continue;
                    any = true;
                    const float y = f.rock->worldPosition().y, v = -f.rock->body()->velocity().y;
                    if (v != f.speed || std::fabs(f.y - y - f.speed * fell) > 1e-4f)
                        fault = f.rock->path() + " given " + std::to_string(f.speed) + " falls at " + std::to_string(v) +
                                ", " + std::to_string((f.y - y) / fell) + " by its steps, at y " + std::to_string(y);
                    f.y = y;
                }
                if (!any) break;
            }
            EXPECT_EQ(fault, "");
            if (fault.empty()) {
                for (const Falling& f : falling) EXPECT_FALSE(f.rock->activeSelf()) << f.rock->path() << " never left the view";
            }
            putAway();
        }
    }
}
