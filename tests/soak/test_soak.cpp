// Soaks: the built-in player plays half an hour of game time from the loading screen on a
// fresh save (menu, tutorial, climb after climb, back to the menu now and then), at four seeds,
// once with frames of 1/60 s and once with frame steps drawn from 8 to 60 ms (a jittery phone).
// Nothing may go wrong on the way: no error line, no number in any state dump that stops being
// one (NaN and infinity print as null), a save file that reads back after every climb, and
// memory that stays flat from the end of the first climb to the end.
//
// The player is the weakest one (skill 1): its climbs are short, so half an hour holds many of
// them, and with them many scene loads, end panels and saves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Autoplayer.h"
#include "app/FrameSteps.h"
#include "core/SharedState.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/World.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kGameSeconds = 30 * 60;
constexpr long kDumpEvery = 300;  // frames
constexpr int kSkill = 1;
constexpr long kFlatBytes = 2L * 1024 * 1024;

std::string readAll(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

long residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Everything this process writes to stderr goes to a file while it lives.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile() { restore(); }
    std::string restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return readAll(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Checks one state dump: every position, time and stored value is a number, and a shared
// static that has been a number stays one (a reference reads null when empty, a NaN too).
class DumpCheck {
public:
    void check(const std::string& line, std::vector<std::string>& problems) {
        const json d = json::parse(line);
        const std::string at = "frame " + std::to_string(d["frame"].get<long>()) + ": ";
        for (const char* k : {"time", "timeScale"})
            if (!d[k].is_number()) problems.push_back(at + k + " is " + d[k].dump());
        for (const auto& [k, v] : d["store"].items())
            if (!v.is_number()) problems.push_back(at + "store " + k + " is " + v.dump());
        for (const auto& [k, v] : d["objects"].items())
            for (const char* c : {"x", "y"})
                if (!v[c].is_number()) problems.push_back(at + k + " " + c + " is " + v[c].dump());
        for (const auto& [k, v] : d["state"].items()) walk(at, k, v, problems);
    }

private:
    void walk(const std::string& at, const std::string& key, const json& v, std::vector<std::string>& problems) {
        if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i) walk(at, key + "[" + std::to_string(i) + "]", v[i], problems);
            return;
        }
        if (v.is_number()) numeric_[key] = true;
        else if (v.is_null() && numeric_.count(key)) problems.push_back(at + key + " was a number and is now null");
    }
    std::map<std::string, bool> numeric_;
};

struct SoakCase {
    uint64_t seed;
    bool jittery;
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << "seed " << c.seed << (c.jittery ? ", 8-60 ms frames" : ", 1/60 s frames"); }

std::string caseName(const testing::TestParamInfo<SoakCase>& i) {
    return "seed" + std::to_string(i.param.seed) + (i.param.jittery ? "_jittery" : "_60fps");
}

// What one soak found.
struct SoakResult {
    std::vector<std::string> problems;
    std::string errors;   // what went to stderr
    int climbs = 0;
    long frames = 0;
    bool tutorial = false, menuAfterClimb = false, moved = false;
    long rssFirst = 0, rssEnd = 0;  // resident bytes when the first climb was over, and at the end
};

// One soak, in the calling process.
SoakResult soak(const SoakCase& c, const std::string& dir) {
    SoakResult r;
    const std::string save = dir + "/progress.json";
    int best = 0;
    bool panelUp = false, afterFirst = false;
    {
        StderrToFile capture(dir + "/stderr.txt");
        eng::EngineConfig cfg;
        cfg.contentDir = ZUNDO_SOURCE_DIR "/content";
        cfg.seed = c.seed;
        cfg.savePath = save;
        eng::Engine e(cfg);
        std::vector<std::string> loadErrors;
        if (!eng::loadContent(e, cfg.contentDir, loadErrors)) {
            r.problems.push_back("the content does not load");
            return r;
        }
        e.loadScene("LevelLoaderMenu");
        Autoplayer player(kSkill, c.seed);
        FrameSteps steps(c.jittery ? 0.008 : 1.0 / 60, c.jittery ? 0.060 : 0, c.seed);
        DumpCheck dumps;
        std::string scene = e.sceneName(), lastSeen = scene;

        // After every climb the save file must read back whole, with the climb in it.
        auto checkSave = [&](const std::string& when) {
            json s;
            try {
                s = json::parse(readAll(save));
            } catch (const json::exception& ex) {
                r.problems.push_back(when + ": the save file does not read: " + ex.what());
                return;
            }
            if (s.value("version", 0) != 1) r.problems.push_back(when + ": save version " + s["version"].dump());
            const json& ints = s["int"];
            if (!ints.is_object()) {
                r.problems.push_back(when + ": no \"int\" section");
                return;
            }
            if (ints.value("HighScore", -1) < best)
                r.problems.push_back(when + ": best height " + ints.dump() + " below " + std::to_string(best));
            const int level = ints.value("level", 0);
            if (level < 0 || level > 10) r.problems.push_back(when + ": level " + std::to_string(level));
            if (ints.value("tutorialDone", 0) != 1) r.problems.push_back(when + ": the tutorial is not marked done");
        };

        while (e.gameTime() < kGameSeconds) {
            const float dt = steps.next();
            player.beforeFrame(e, dt);
            e.runFrame(dt);
            e.audio().clearRecorded();
            ++r.frames;
            if (r.frames % kDumpEvery == 0) dumps.check(e.dumpState(), r.problems);

            scene = e.sceneName();
            if (scene == "Tutorial") r.tutorial = true;
            if (scene == "Menu" && lastSeen != "Menu" && r.climbs > 0) r.menuAfterClimb = true;
            const eng::GameObject* panel = scene == "GamePlay" ? eng::World::find("/Canvas/EndPanel") : nullptr;
            const bool up = panel && panel->activeInHierarchy();
            if (up && !panelUp) {
                ++r.climbs;
                best = std::max(best, GamePlayControllerState::score);
            }
            // A climb is over once its end panel goes (play again, or back to the menu): it has
            // stored everything by then.
            if (panelUp && !up) {
                checkSave("after climb " + std::to_string(r.climbs));
                if (!afterFirst) {
                    afterFirst = true;
                    r.rssFirst = residentBytes();
                }
            }
            panelUp = up;
            lastSeen = scene;
        }
        r.rssEnd = residentBytes();
        r.errors = capture.restore();
    }
    // The store is written on the way out too: the file still reads.
    try {
        if (!json::parse(readAll(save)).is_object()) r.problems.push_back("at the end: the save file is not an object");
    } catch (const json::exception& ex) {
        r.problems.push_back(std::string("at the end: the save file does not read: ") + ex.what());
    }
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".broken") != std::string::npos) r.moved = true;
    return r;
}

// The game's shared statics live for the whole process, as on a phone: each soak gets a
// process of its own, whatever runs the tests.
SoakResult soakInAChild(const SoakCase& c, const std::string& dir) {
    const std::string out = dir + "/result.json";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const SoakResult r = soak(c, dir);
        json j = {{"problems", r.problems}, {"errors", r.errors},   {"climbs", r.climbs},
                  {"frames", r.frames},     {"tutorial", r.tutorial}, {"menuAfterClimb", r.menuAfterClimb},
                  {"moved", r.moved},       {"rssFirst", r.rssFirst}, {"rssEnd", r.rssEnd}};
        std::ofstream(out) << j.dump();
        _exit(0);
    }
    SoakResult r;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.problems.push_back("the soak's process died (status " + std::to_string(status) + ")");
        return r;
    }
    const json j = json::parse(readAll(out));
    r.problems = j["problems"].get<std::vector<std::string>>();
    r.errors = j["errors"];
    r.climbs = j["climbs"];
    r.frames = j["frames"];
    r.tutorial = j["tutorial"];
    r.menuAfterClimb = j["menuAfterClimb"];
    r.moved = j["moved"];
    r.rssFirst = j["rssFirst"];
    r.rssEnd = j["rssEnd"];
    return r;
}

class Soak : public testing::TestWithParam<SoakCase> {};

TEST_P(Soak, HalfAnHourOfPlayStaysCleanValidAndFlat) {
    char tmpl[] = "/tmp/zundo-soak-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const SoakResult r = soakInAChild(GetParam(), dir);
    fs::remove_all(dir);

    EXPECT_EQ(r.errors, "") << "error lines during the soak";
    EXPECT_TRUE(r.problems.empty()) << r.problems.size() << " problems, the first: " << r.problems.front();
    EXPECT_FALSE(r.moved) << "a save file was moved aside as unreadable";
    EXPECT_TRUE(r.tutorial) << "the tutorial never came";
    EXPECT_GE(r.climbs, 10) << "climbs in " << r.frames << " frames";
    EXPECT_TRUE(r.menuAfterClimb) << "the player never went back to the menu";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine: resident memory says nothing there.
#else
    EXPECT_GT(r.rssFirst, 0);
    EXPECT_LE(r.rssEnd - r.rssFirst, kFlatBytes) << "memory grew from " << r.rssFirst << " to " << r.rssEnd << " bytes";
#endif
    std::printf("%d climbs, %ld frames, resident %.1f MB after the first climb, %.1f MB at the end\n", r.climbs,
                r.frames, double(r.rssFirst) / 1048576, double(r.rssEnd) / 1048576);
}

INSTANTIATE_TEST_SUITE_P(FourSeedsTwoFrameRates, Soak,
                         testing::Values(SoakCase{1, false}, SoakCase{2, false}, SoakCase{3, false}, SoakCase{4, false},
                                         SoakCase{1, true}, SoakCase{2, true}, SoakCase{3, true}, SoakCase{4, true}),
                         caseName);

}  // namespace
