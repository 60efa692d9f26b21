// The save file: typed sections, atomic writes, broken files kept aside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/core/Registry.h"
#include "platform/store/Store.h"

namespace fs = std::filesystem;
using eng::PersistentStore;

// Saves a key when its object is destroyed, as a script saving progress on its way out does.
class StoreOnDestroy : public eng::Script {
public:
    static constexpr const char* kClassName = "StoreOnDestroy";
    void onDestroy() override { eng::Store::setInt("savedOnTheWayOut", 7); }
};
ZUNDO_SCRIPT(StoreOnDestroy) {}

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zundo-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/progress.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const std::string& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    int filesInDir() const {
        int n = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
        return n;
    }

    std::string dir, path;
};

TEST_F(StoreTest, ValuesSurviveAReopenWithExactFloatsAndSortedKeys) {
    {
        PersistentStore s(path);
        EXPECT_FALSE(s.dirty());
        s.setInt("level", 4);
        s.setInt("HighScore", 120);
        s.setInt("min", INT_MIN);
        s.setInt("max", INT_MAX);
        s.setFloat("powerJumpBonus3", 1.0f);
        s.setFloat("tenth", 0.1f);
        s.setFloat("negative", -7.25f);
        s.setFloat("quote\"key", 3.0e-8f);
        EXPECT_TRUE(s.dirty());
        ASSERT_TRUE(s.flush());
        EXPECT_FALSE(s.dirty());
    }
    const std::string text = read(path);
    // Whole floats stay visibly floats, 0.1 is not printed as 0.100000001.
    EXPECT_NE(text.find("\"powerJumpBonus3\": 1.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"tenth\": 0.1}"), std::string::npos) << text;
    EXPECT_LT(text.find("\"HighScore\""), text.find("\"level\"")) << "keys sorted";
    EXPECT_LT(text.find("\"level\""), text.find("\"max\""));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    PersistentStore again(path);
    EXPECT_EQ(again.movedAside(), "");
    EXPECT_EQ(again.getInt("level"), 4);
    EXPECT_EQ(again.getInt("HighScore"), 120);
    EXPECT_EQ(again.getInt("min"), INT_MIN);
    EXPECT_EQ(again.getInt("max"), INT_MAX);
    EXPECT_EQ(again.getFloat("powerJumpBonus3"), 1.0f);
    EXPECT_EQ(again.getFloat("tenth"), 0.1f);
    EXPECT_EQ(again.getFloat("negative"), -7.25f);
    EXPECT_EQ(again.getFloat("quote\"key"), 3.0e-8f);
    EXPECT_EQ(again.toJson(), read(path).substr(0, read(path).size() - 1));
}

TEST_F(StoreTest, FormatIsTheDocumentedOne) {
    PersistentStore s;
    s.setFloat("powerJumpBonus3", 4.0f);
    s.setInt("level", 4);
    s.setInt("HighScore", 120);
    EXPECT_EQ(s.toJson(), R"({"version": 1, "int": {"HighScore": 120, "level": 4}, "float": {"powerJumpBonus3": 4.0}})");
    EXPECT_EQ(PersistentStore().toJson(), R"({"version": 1, "int": {}, "float": {}})");
}

TEST_F(StoreTest, AbsentKeysAndKeysOfTheOtherTypeReadZero) {
    PersistentStore s;
    s.setInt("count", 5);
    s.setFloat("ratio", 2.5f);
    EXPECT_EQ(s.getInt("missing"), 0);
    EXPECT_EQ(s.getFloat("missing"), 0.0f);
    EXPECT_EQ(s.getFloat("count"), 0.0f);
    EXPECT_EQ(s.getInt("ratio"), 0);
}

TEST_F(StoreTest, AKeyLivesInTheSectionItWasLastWrittenAs) {
    {
        PersistentStore s(path);
        s.setInt("k", 3);
        s.setFloat("k", 2.5f);
        EXPECT_EQ(s.ints().count("k"), 0u);
        EXPECT_EQ(s.getFloat("k"), 2.5f);
        EXPECT_EQ(s.getInt("k"), 0);
        s.setFloat("j", 1.5f);
        s.setInt("j", 9);
        EXPECT_EQ(s.floats().count("j"), 0u);
        ASSERT_TRUE(s.flush());
    }
    PersistentStore again(path);
    EXPECT_EQ(again.getFloat("k"), 2.5f);
    EXPECT_EQ(again.ints().count("k"), 0u);
    EXPECT_EQ(again.getInt("j"), 9);
    EXPECT_EQ(again.floats().count("j"), 0u);
}

TEST_F(StoreTest, RewritingTheSameValueLeavesTheStoreClean) {
    PersistentStore s(path);
    s.setInt("a", 1);
    s.setFloat("b", 0.5f);
    ASSERT_TRUE(s.flush());
    s.setInt("a", 1);
    s.setFloat("b", 0.5f);
    EXPECT_FALSE(s.dirty());
    s.setFloat("a", 1.0f);  // same number, other type: a change
    EXPECT_TRUE(s.dirty());
}

TEST_F(StoreTest, CrashBeforeRenameKeepsTheOldFileAndTheNextWriteReplacesTheTemporary) {
    {
        PersistentStore s(path);
        s.setInt("HighScore", 10);
        ASSERT_TRUE(s.flush());
    }
    const std::string before = read(path);
    {
        PersistentStore s(path);
        s.setInt("HighScore", 20);
        s.testCrashBeforeRename = true;
        EXPECT_FALSE(s.flush());
        EXPECT_TRUE(s.dirty());
    }
    EXPECT_EQ(read(path), before);
    ASSERT_TRUE(fs::exists(path + ".tmp"));
    EXPECT_NE(read(path + ".tmp").find("20"), std::string::npos);

    PersistentStore s(path);
    EXPECT_EQ(s.movedAside(), "");
    EXPECT_EQ(s.getInt("HighScore"), 10);
    s.setInt("HighScore", 30);
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(PersistentStore(path).getInt("HighScore"), 30);
}

TEST_F(StoreTest, ACorruptFileIsMovedAsideToTheFirstFreeNameAndKept) {
    write(path, "{\"version\": 1, \"int\": {\"HighScore\": ");
    write(path + ".broken-1", "older");
    testing::internal::CaptureStderr();
    PersistentStore s(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.movedAside(), path + ".broken-2");
    EXPECT_EQ(read(path + ".broken-1"), "older");
    EXPECT_EQ(read(path + ".broken-2"), "{\"version\": 1, \"int\": {\"HighScore\": ");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(s.ints().empty() && s.floats().empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find("JSON"), std::string::npos) << err;

    // The fresh store writes a new file next to the kept ones.
    s.setInt("HighScore", 5);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(PersistentStore(path).getInt("HighScore"), 5);
    EXPECT_EQ(filesInDir(), 3);
}

TEST_F(StoreTest, BrokenFilesOfEveryKindAreSetAside) {
    struct Case {
        const char* text;
        const char* mention;  // the stderr line names what is wrong
    };
    const Case cases[] = {
        {"", "JSON"},
        {"not json", "JSON"},
        {"[1, 2]", "object"},
        {"{\"int\": {}}", "version"},
        {"{\"version\": 2, \"int\": {}}", "version"},
        {"{\"version\": \"1\"}", "version"},
        {"{\"version\": 1, \"int\": {\"level\": 1.5}}", "int.level"},
        {"{\"version\": 1, \"int\": {\"level\": 2147483648}}", "int.level"},
        {"{\"version\": 1, \"int\": {\"level\": -2147483649}}", "int.level"},
        {"{\"version\": 1, \"int\": {\"level\": \"3\"}}", "int.level"},
        {"{\"version\": 1, \"float\": {\"bonus\": \"x\"}}", "float.bonus"},
        {"{\"version\": 1, \"float\": {\"bonus\": true}}", "float.bonus"},
        {"{\"version\": 1, \"float\": {\"bonus\": 1e39}}", "float.bonus"},
        {"{\"version\": 1, \"int\": [1]}", "int"},
        {"{\"version\": 1, \"ints\": {}}", "ints"},
        {"{\"version\": 1, \"int\": {\"k\": 1}, \"float\": {\"k\": 1.0}}", "both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        testing::internal::CaptureStderr();
        PersistentStore s(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.movedAside(), path + ".broken-1");
        EXPECT_EQ(read(path + ".broken-1"), c.text);
        EXPECT_TRUE(s.ints().empty() && s.floats().empty());
        EXPECT_FALSE(s.dirty());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        fs::remove(path + ".broken-1");
    }
}

TEST_F(StoreTest, HandWrittenFilesInTheFormatLoad) {
    struct Case {
        const char* text;
        const char* key;
        int i;
        float f;
    };
    const Case cases[] = {
        {"{\"version\": 1}", "x", 0, 0},
        {"{\"version\": 1, \"int\": {\"x\": -2147483648}}", "x", INT_MIN, 0},
        {"{\"version\": 1, \"float\": {\"x\": 4}}", "x", 0, 4.0f},  // a whole number is a fine float
        {"  {\"float\": {\"x\": 0.1}, \"version\": 1, \"int\": {}}\n", "x", 0, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        PersistentStore s(path);
        EXPECT_EQ(s.movedAside(), "");
        EXPECT_EQ(s.getInt(c.key), c.i);
        EXPECT_EQ(s.getFloat(c.key), c.f);
    }
}

// A folder where the file should be (a home folder named by mistake) is never renamed or written.
TEST_F(StoreTest, AFolderInThePlaceOfTheFileIsLeftAloneAndProgressStaysInMemory) {
    fs::create_directory(path);
    write(path + "/keep.txt", "mine");
    testing::internal::CaptureStderr();
    PersistentStore s(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("is a folder"), std::string::npos) << err;
    EXPECT_EQ(s.movedAside(), "");
    s.setInt("a", 1);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(s.getInt("a"), 1);
    EXPECT_EQ(read(path + "/keep.txt"), "mine");
    EXPECT_EQ(filesInDir(), 1);  // nothing beside it: no temporary, no moved-aside copy
}

TEST_F(StoreTest, FlushCreatesMissingFolders) {
    const std::string deep = dir + "/a/b/c/progress.json";
    PersistentStore s(deep);
    s.setInt("a", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(PersistentStore(deep).getInt("a"), 1);
}

TEST_F(StoreTest, AFailedWriteSaysSoOnceAndStaysDirty) {
    write(dir + "/blocker", "a file where a folder should be");
    PersistentStore s(dir + "/blocker/progress.json");
    s.setInt("a", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.flush());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("blocker/progress.json"), std::string::npos) << err;

    // Retries stay quiet until the folder can be made; then the write lands.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    fs::remove(dir + "/blocker");
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(s.dirty());
    EXPECT_EQ(PersistentStore(dir + "/blocker/progress.json").getInt("a"), 1);
}

TEST_F(StoreTest, DefaultSavePathFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(eng::defaultSavePath(), "/data/zundo/progress.json");
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(eng::defaultSavePath(), "/home/player/.local/share/zundo/progress.json");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(eng::defaultSavePath(), "/home/player/.local/share/zundo/progress.json");
    if (oldXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    if (oldHome) setenv("HOME", keepHome.c_str(), 1); else unsetenv("HOME");
}

}  // namespace

// The engine's last writes (the scene's destroy hooks run as it shuts down) still reach the disk.
TEST_F(StoreTest, WritesMadeWhileTheEngineShutsDownReachTheDisk) {
    {
        eng::EngineConfig cfg;
        cfg.savePath = path;
        eng::Engine e(cfg);
        e.registerScene("S", [](eng::Engine& en) { en.createObject("Saver")->addScript<StoreOnDestroy>(); });
        e.loadScene("S");
        e.runFrame(1.0f / 60);
        EXPECT_FALSE(fs::exists(path));  // nothing written yet
    }
    PersistentStore reopened(path);
    EXPECT_EQ(reopened.getInt("savedOnTheWayOut"), 7);
}

namespace {

// The sound choice is the engine's own setting, kept in the same file under "soundMuted", next
// to the game's progress and untouched by it.
TEST_F(StoreTest, TheSoundChoiceIsKeptAcrossLaunchesUnderItsOwnKey) {
    write(path, R"({"version": 1, "int": {"HighScore": 120}})");
    {
        eng::EngineConfig cfg;
        cfg.savePath = path;
        eng::Engine e(cfg);
        EXPECT_FALSE(e.muted()) << "sound is on until the player turns it off";
        e.setMuted(false);
        e.store().flush();
        EXPECT_EQ(read(path).find("soundMuted"), std::string::npos) << "nothing written while nothing changed";
        e.input().keyDown(eng::Key::M);  // the M key, through the input path
        e.runFrame(1.0f / 60);
        EXPECT_TRUE(e.muted());
        EXPECT_TRUE(e.audio().muted()) << "the backend is silenced";
    }
    {
        // The next launch: the choice is back, for the backend the window sets up later too.
        eng::EngineConfig cfg;
        cfg.savePath = path;
        eng::Engine e(cfg);
        EXPECT_TRUE(e.muted());
        e.setAudio(eng::makeRecordingAudio());
        EXPECT_TRUE(e.audio().muted());
        EXPECT_EQ(e.store().getInt("HighScore"), 120);
        e.setMuted(false);
    }
    eng::EngineConfig cfg;
    cfg.savePath = path;
    eng::Engine e(cfg);
    EXPECT_FALSE(e.muted());
    EXPECT_EQ(e.store().getInt(eng::kSoundMutedKey), 0);
}

// With no sound device the sound is off whatever was chosen; switching does nothing, and the
// stored choice stays for the day a device is there.
TEST_F(StoreTest, WithNoSoundDeviceTheSoundIsOffAndTheChoiceIsKept) {
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        write(path, R"({"version": 1, "int": {"soundMuted": )" + std::to_string(stored) + "}}");
        eng::EngineConfig cfg;
        cfg.savePath = path;
        eng::Engine e(cfg);
        e.setAudio(eng::makeRecordingAudio(false));
        EXPECT_FALSE(e.soundAvailable());
        EXPECT_TRUE(e.muted());
        e.setMuted(false);
        e.setMuted(true);
        e.input().keyDown(eng::Key::M);
        e.runFrame(1.0f / 60);
        EXPECT_TRUE(e.muted());
        EXPECT_EQ(e.store().getInt(eng::kSoundMutedKey), stored);
    }
}

}  // namespace
