// The save file: typed sections, atomic writes, broken files kept aside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    // Names of the temporary files of writes in the folder.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("progress.json.tmp", 0) == 0) out.push_back(e.path().filename());
        return out;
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
        // JSON has no NaN or infinity: written as 0 and the largest float, the file still reads.
        s.setFloat("notANumber", std::nanf(""));
        s.setFloat("infinite", -std::numeric_limits<float>::infinity());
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
    EXPECT_EQ(again.getFloat("notANumber"), 0.0f);
    EXPECT_EQ(again.getFloat("infinite"), -std::numeric_limits<float>::max());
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

TEST_F(StoreTest, CrashBeforeRenameKeepsTheOldFileAndTheNextStartRemovesTheTemporary) {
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
    const std::vector<std::string> left = temporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(read(dir + "/" + left[0]).find("20"), std::string::npos);

    PersistentStore s(path);
    EXPECT_EQ(s.movedAside(), "");
    EXPECT_EQ(s.getInt("HighScore"), 10);
    EXPECT_TRUE(temporaries().empty()) << "the killed write's temporary is removed at start";
    s.setInt("HighScore", 30);
    ASSERT_TRUE(s.flush());
    EXPECT_TRUE(temporaries().empty());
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
    EXPECT_EQ(filesInDir(), 4);  // the save, the two kept files and the lock
    EXPECT_TRUE(fs::exists(path + ".lock"));
}

// Files nothing can be taken from: renamed aside whole, and play starts from an empty store.
TEST_F(StoreTest, UnreadableFilesOfEveryKindAreSetAside) {
    struct Case {
        std::string text;
        const char* mention;  // the stderr line names what is wrong
    };
    const Case cases[] = {
        {"", "empty"},
        {"  \n", "empty"},
        {"not json", "JSON"},
        {"[1, 2]", "object"},
        {"{\"version\": 2, \"int\": {}}", "version"},
        {"{\"version\": \"1\"}", "version"},
        {"{\"version\": 1e400}", "version"},
        {"{\"version\": 1, \"int\": {\"HighScore\": ", "JSON"},             // torn
        {"{\"version\": 1, \"int\": {\"HighScore\": 5}}}", "after the end"},  // text after the object
        {"{\"version\": 1, \"int\": {\"a\": 1,}}", "JSON"},
        {"{\"version\": 1, \"int\": {\"\xff\": 1}}", "UTF-8"},
        {"{\"version\": 1, \"int\": {\"\\ud800\": 1}}", "surrogate"},
        {"{\"version\": 1, \"x\": [" + std::string(100000, '[') + "}", "JSON"},  // deep and broken
        {std::string("{\"version\": 1, \"int\": {\"a\0\": 1}}", 30), "control"},
        {std::string(5000000, 'x'), "too large for a save file (5000000 bytes)"},  // its size, not what was read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        write(path, c.text);
        testing::internal::CaptureStderr();
        PersistentStore s(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.movedAside(), path + ".broken-1");
        EXPECT_EQ(read(path + ".broken-1"), c.text);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(s.ints().empty() && s.floats().empty());
        EXPECT_FALSE(s.dirty());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
        fs::remove(path + ".broken-1");
    }
}

// A file that reads in part keeps every usable key; each unusable one is dropped alone with one
// line, and the file as it was is copied aside before anything is written over it.
TEST_F(StoreTest, UnusableKeysAreDroppedAloneAndTheOriginalIsCopiedAside) {
    struct Case {
        const char* text;
        const char* dropped;  // the field named in the one stderr line
        const char* keptInt;  // an int key that survives, with the value 7
    };
    const Case cases[] = {
        {R"({"version": 1, "int": {"a": 7}, "float": {"powerJumpBonus3": 1e400}})", "float.\"powerJumpBonus3\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "b": 1e400}})", "int.\"b\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "level": 1.5}})", "int.\"level\"", "a"},
        {R"({"version": 1, "int": {"level": "3", "a": 7}})", "int.\"level\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "big": 2147483648}})", "int.\"big\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "small": -2147483649}})", "int.\"small\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "b": 99999999999999999999999}})", "int.\"b\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "b": true}})", "int.\"b\"", "a"},
        {R"({"version": 1, "int": {"a": 7, "b": {"deep": [1, 2]}}})", "int.\"b\"", "a"},
        {R"({"version": 1, "int": {"a": 7}, "float": {"bonus": "x"}})", "float.\"bonus\"", "a"},
        {R"({"version": 1, "int": {"a": 7}, "float": {"bonus": null}})", "float.\"bonus\"", "a"},
        {R"({"version": 1, "int": {"a": 7}, "float": {"bonus": 1e39}})", "float.\"bonus\"", "a"},
        {R"({"version": 1, "int": {"a": 7}, "float": [1]})", "\"float\"", "a"},
        {R"({"version": 1, "int": {"a": 7}, "float": {"a": 1.0}})", "float.\"a\"", "a"},  // in both: the int stays
        {R"({"version": 1, "int": {"a": 3, "a": 7}})", "int.\"a\"", "a"},                 // twice: the later stays
        {"{\"version\": 1, \"int\": {\"a\": 7, \"\\u001b[31m\": \"x\"}}", "\\u001b[31m", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        {
            testing::internal::CaptureStderr();
            PersistentStore s(path);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(s.getInt(c.keptInt), 7);
            EXPECT_EQ(s.ints().size() + s.floats().size(), 1u) << s.toJson();
            EXPECT_EQ(s.movedAside(), "");
            EXPECT_EQ(s.copiedAside(), path + ".broken-1");
            EXPECT_EQ(read(path + ".broken-1"), c.text);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(c.dropped), std::string::npos) << err;
            EXPECT_NE(err.find(path + ".broken-1"), std::string::npos) << err;
            EXPECT_EQ(err.find('\x1b'), std::string::npos) << "no raw control bytes on the terminal";
            // The cleaned store is written back at once, so the next start reads it without a word.
            EXPECT_TRUE(s.dirty());
            ASSERT_TRUE(s.flush());
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(PersistentStore(path).getInt(c.keptInt), 7);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        fs::remove(path + ".broken-1");
    }
}

// The copy of a file read in part appears whole or not at all: a kill while it is written
// leaves at most a temporary, which the next start removes before it copies again.
TEST_F(StoreTest, AKillDuringTheSalvageCopyLeavesNoTornCopy) {
    const std::string text = R"({"version": 1, "int": {"a": 7, "b": true}, "comment": ")" + std::string(20000, 'c') + "\"}";
    write(path, text);
    PersistentStore::testKillDuringSalvage = true;
    {
        testing::internal::CaptureStderr();
        PersistentStore s(path);
        testing::internal::GetCapturedStderr();
    }
    PersistentStore::testKillDuringSalvage = false;
    EXPECT_EQ(read(path), text);
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".broken-"), std::string::npos) << e.path();

    testing::internal::CaptureStderr();
    PersistentStore s(path);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.copiedAside(), path + ".broken-1");
    EXPECT_EQ(read(path + ".broken-1"), text);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(s.getInt("a"), 7);
}

// Details of form lose nothing: no line, no copy, and the values read as the game means them.
TEST_F(StoreTest, HarmlessDetailsAreReadForwardCompatibly) {
    struct Case {
        std::string text;
        int highScore;
        float bonus;
    };
    const Case cases[] = {
        {R"({"version": 1, "comment": "hi", "int": {"HighScore": 120}})", 120, 0},
        {R"({"version": 1, "int": {"HighScore": 120.0}})", 120, 0},
        {R"({"version": 1, "int": {"HighScore": 1.2e2}})", 120, 0},
        {R"({"version": 1.0, "int": {"HighScore": -0}})", 0, 0},
        {R"({"version": 2, "version": 1, "int": {"HighScore": 120}})", 120, 0},  // given twice: the last counts
        {R"({"int": {"HighScore": 120}, "float": {"bonus": 4}})", 120, 4},  // no version: a hand-seeded file
        {"\xEF\xBB\xBF{\"version\": 1, \"int\": {\"HighScore\": 120}}", 120, 0},  // an editor's byte-order mark
        {R"({"version": 1, "future": {"nested": [1, {"x": null}], "n": 1e400}, "int": {"HighScore": 120}})", 120, 0},
        {std::string("{\"version\": 1, \"int\": {\"HighScore\": 120}}\n\0\0\0\0", 46), 120, 0},  // a crash's zero padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        testing::internal::CaptureStderr();
        PersistentStore s(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(s.getInt("HighScore"), c.highScore);
        EXPECT_EQ(s.ints().count("HighScore"), 1u);
        EXPECT_EQ(s.getFloat("bonus"), c.bonus);
        EXPECT_EQ(s.movedAside(), "");
        EXPECT_EQ(s.copiedAside(), "");
    }
}

// Fields and keys this game does not know are written back as they were read.
TEST_F(StoreTest, UnknownFieldsAndKeysAreKeptThroughAWrite) {
    write(path, R"({"comment": "hi \u00e9", "version": 1, "int": {"muted": 1, "HighScore": 5},
                   "settings": {"volume": [0.5, 1e400]}, "float": {"someday": 2.5}})");
    {
        PersistentStore s(path);
        s.setInt("HighScore", 9);
        ASSERT_TRUE(s.flush());
    }
    const std::string text = read(path);
    EXPECT_NE(text.find(R"("comment": "hi \u00e9")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("settings": {"volume": [0.5, 1e400]})"), std::string::npos) << text;
    PersistentStore again(path);
    EXPECT_EQ(again.getInt("muted"), 1);
    EXPECT_EQ(again.getInt("HighScore"), 9);
    EXPECT_EQ(again.getFloat("someday"), 2.5f);
    EXPECT_EQ(again.toJson() + "\n", text);
}

// Declared keys are brought into the range the game gives them; undeclared ones are left alone.
TEST_F(StoreTest, DeclaredKeysAreBroughtIntoTheirRangeWithOneLineEach) {
    const std::vector<eng::StoreKeyRule> rules = {
        {"level", false, 1, 10}, {"experience", false, 0, 15033}, {"bonus", true, 1, 10}, {"flag", false, 0, 1}};
    struct Case {
        const char* text;
        const char* key;
        bool isFloat;
        double value;  // as read
        bool noted;    // a line and a copy
    };
    const Case cases[] = {
        {R"({"int": {"experience": 2147483647}})", "experience", false, 15033, true},
        {R"({"int": {"experience": -5}})", "experience", false, 0, true},
        {R"({"int": {"experience": 99999999999999999999}})", "experience", false, 15033, true},
        {R"({"int": {"experience": -1e30}})", "experience", false, 0, true},
        {R"({"int": {"level": 0}})", "level", false, 1, true},
        {R"({"int": {"level": 11}})", "level", false, 10, true},
        {R"({"int": {"level": 4}})", "level", false, 4, false},
        {R"({"float": {"level": 4.0}})", "level", false, 4, false},  // an int key written as a float
        {R"({"float": {"level": 4.5}})", "level", false, 0, true},   // not a whole number: dropped
        {R"({"float": {"bonus": 3e9}})", "bonus", true, 10, true},
        {R"({"float": {"bonus": 1e39}})", "bonus", true, 10, true},  // beyond a float, still a number
        {R"({"float": {"bonus": -1e-50}})", "bonus", true, 1, true},
        {R"({"float": {"bonus": 1e400}})", "bonus", true, 0, true},  // no number at all: dropped
        {R"({"int": {"bonus": 4}})", "bonus", true, 4, false},       // a float key written as an int
        {R"({"int": {"flag": 5}})", "flag", false, 1, true},
        {R"({"int": {"other": 2147483647}})", "other", false, 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(path, c.text);
        testing::internal::CaptureStderr();
        std::optional<PersistentStore> s(std::in_place, path, rules);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.isFloat) {
            EXPECT_EQ(s->getFloat(c.key), static_cast<float>(c.value));
            EXPECT_EQ(s->ints().count(c.key), 0u);
        } else {
            EXPECT_EQ(s->getInt(c.key), static_cast<int>(c.value));
            EXPECT_EQ(s->floats().count(c.key), 0u);
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.noted ? 1 : 0) << err;
        if (c.noted) {
            EXPECT_NE(err.find(c.key), std::string::npos) << err;
            EXPECT_EQ(read(s->copiedAside()), c.text);
        } else {
            EXPECT_EQ(s->copiedAside(), "");
        }
        // Written back and read again, nothing moves any more.
        ASSERT_TRUE(s->flush());
        const std::string written = s->toJson();
        s.reset();
        testing::internal::CaptureStderr();
        PersistentStore again(path, rules);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(again.toJson(), written);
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

// A path that is not a regular file (a home folder named by mistake, a FIFO, a device) is
// refused and left exactly as it is: never renamed, replaced or opened for writing.
TEST_F(StoreTest, APathThatIsNotARegularFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        const char* mention;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
    };
    const Case cases[] = {
        {"folder", "folder", [](const std::string& p) { return fs::create_directory(p); }},
        {"fifo", "FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"device", "character device",
         [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},  // as /dev/null
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        if (!c.make(path)) {
            std::printf("(%s: cannot be made here, skipped)\n", c.name);
            continue;
        }
        const auto type = fs::symlink_status(path).type();
        alarm(10);  // a FIFO opened for reading would wait for a writer forever
        testing::internal::CaptureStderr();
        PersistentStore s(path);
        const std::string err = testing::internal::GetCapturedStderr();
        alarm(0);
        EXPECT_NE(s.refusal().find(c.mention), std::string::npos) << s.refusal();
        EXPECT_EQ(err, "") << "the runner says it, once";
        EXPECT_EQ(s.movedAside(), "");
        s.setInt("a", 1);
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(s.getInt("a"), 1);
        EXPECT_EQ(fs::symlink_status(path).type(), type);
        EXPECT_EQ(filesInDir(), 1) << "nothing beside it: no lock, no temporary, no copy";
    }
}

// A link to the save stays a link: writes and the broken-file rename happen at its target, and
// the lock is the target's, so every way to the file shares it.
TEST_F(StoreTest, ASymlinkedSaveIsWrittenThroughToItsTarget) {
    fs::create_directory(dir + "/real");
    const std::string target = dir + "/real/progress.json";
    write(target, R"({"version": 1, "int": {"HighScore": 4}})");
    fs::create_symlink("real/progress.json", path);  // relative, as a player would make it
    {
        PersistentStore s(path);
        EXPECT_EQ(s.target(), target);
        EXPECT_EQ(s.getInt("HighScore"), 4);
        s.setInt("HighScore", 8);
        ASSERT_TRUE(s.flush());
        testing::internal::CaptureStderr();
        PersistentStore other(target);
        EXPECT_TRUE(other.readOnly()) << "the link and the file share one lock";
        testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(PersistentStore(target).getInt("HighScore"), 8);
    EXPECT_FALSE(fs::exists(path + ".lock"));

    write(target, "broken");
    testing::internal::CaptureStderr();
    PersistentStore s(path);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.movedAside(), target + ".broken-1");
    EXPECT_TRUE(fs::is_symlink(path));
    s.setInt("HighScore", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(PersistentStore(target).getInt("HighScore"), 1);
}

// While one copy of the game holds the save, another plays on, says so once, and never writes.
TEST_F(StoreTest, ASecondCopyReadsButNeverWrites) {
    write(path, R"({"version": 1, "int": {"HighScore": 4}})");
    PersistentStore first(path);
    EXPECT_FALSE(first.readOnly());
    const std::string before = read(path);
    {
        testing::internal::CaptureStderr();
        PersistentStore second(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(second.readOnly());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("another copy"), std::string::npos) << err;
        EXPECT_EQ(second.getInt("HighScore"), 4);
        second.setInt("HighScore", 99);
        EXPECT_TRUE(second.flush());
        EXPECT_EQ(read(path), before);
    }
    first.setInt("HighScore", 5);
    ASSERT_TRUE(first.flush());
    EXPECT_EQ(PersistentStore(path).getInt("HighScore"), 5);
}

// Once the first copy has closed, the second takes the save over at its next write: what the
// first stored meanwhile is read in, the keys the second changed go on top, and it saves from
// then on. Until then its writes still reach nothing.
TEST_F(StoreTest, ASecondCopyTakesTheSaveOverAtItsNextWriteOnceTheFirstHasClosed) {
    write(path, R"({"version": 1, "int": {"HighScore": 4, "level": 2}})");
    std::optional<PersistentStore> first(std::in_place, path);
    testing::internal::CaptureStderr();
    PersistentStore second(path);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second.readOnly());
    second.setInt("soundMuted", 1);
    EXPECT_TRUE(second.flush());
    EXPECT_EQ(read(path).find("soundMuted"), std::string::npos) << "written while the first copy is open";
    first->setInt("HighScore", 50);
    first->setInt("level", 3);
    ASSERT_TRUE(first->flush());
    first.reset();  // the first copy quits

    testing::internal::CaptureStderr();
    second.setInt("level", 5);
    EXPECT_TRUE(second.flush());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(second.readOnly());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("saves from now on"), std::string::npos) << err;
    const std::string text = read(path);
    EXPECT_NE(text.find("\"HighScore\": 50"), std::string::npos) << "the first copy's own: " << text;
    EXPECT_NE(text.find("\"level\": 5"), std::string::npos) << "the second copy's newer value: " << text;
    EXPECT_NE(text.find("\"soundMuted\": 1"), std::string::npos) << "changed while read-only: " << text;
    EXPECT_EQ(second.getInt("HighScore"), 50) << "the store reads what it wrote";
    EXPECT_EQ(second.writes(), 1);
    // A third copy now finds the second holding the save.
    testing::internal::CaptureStderr();
    PersistentStore third(path);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(third.readOnly());
}

// The second copy neither removes the first one's temporary files nor moves its file aside.
TEST_F(StoreTest, ASecondCopyLeavesTheFilesOfTheFirstAlone) {
    write(path, "not json");
    write(path + ".tmp-inflight", "the first copy's write");
    std::optional<PersistentStore> first;
    {
        // The first copy finds a broken file; the second opens before it has written anything.
        testing::internal::CaptureStderr();
        first.emplace(path);
        testing::internal::GetCapturedStderr();
    }
    write(path, "not json either");
    write(path + ".tmp-inflight", "the first copy's write");
    testing::internal::CaptureStderr();
    PersistentStore second(path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // in use; cannot be read
    EXPECT_EQ(second.movedAside(), "");
    EXPECT_EQ(read(path), "not json either");
    EXPECT_EQ(read(path + ".tmp-inflight"), "the first copy's write");
}

// Leftovers of killed writes go at start, whatever their name's tail; look-alikes stay.
TEST_F(StoreTest, LeftoverTemporariesAreRemovedAtStart) {
    write(path + ".tmp", "an old write");
    write(path + ".tmp-a1B2c3", "a killed write");
    write(path + ".tmpl", "not ours");
    write(dir + "/other.json.tmp-a1B2c3", "not ours");
    PersistentStore s(path);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_FALSE(fs::exists(path + ".tmp-a1B2c3"));
    EXPECT_EQ(read(path + ".tmpl"), "not ours");
    EXPECT_EQ(read(dir + "/other.json.tmp-a1B2c3"), "not ours");
}

// Each write has a temporary file of its own: one that appears under the old shared name (a
// writer that cannot lock, on a network disk) is never truncated or renamed by this one.
TEST_F(StoreTest, EachWriteUsesATemporaryOfItsOwn) {
    PersistentStore s(path);
    write(path + ".tmp", "someone else's write in progress");
    for (int i = 0; i < 3; ++i) {
        s.setInt("a", i);
        ASSERT_TRUE(s.flush());
    }
    EXPECT_EQ(read(path + ".tmp"), "someone else's write in progress");
    EXPECT_EQ(PersistentStore(path).getInt("a"), 2);
    EXPECT_EQ(temporaries().size(), 1u);
}

TEST_F(StoreTest, FlushCreatesMissingFolders) {
    const std::string deep = dir + "/a/b/c/progress.json";
    PersistentStore s(deep);
    s.setInt("a", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(PersistentStore(deep).getInt("a"), 1);
}

// A write can fail at the folder (a file stands where it should be) or at the last step, the
// rename onto the save (the save turned into a folder after the store opened it). Either way the
// write is no save: false, one line naming the file, still dirty, not counted (the web build
// copies each counted write on), and no temporary left behind.
TEST_F(StoreTest, AFailedWriteSaysSoOnceAndStaysDirty) {
    struct Row {
        const char* what;
        std::string save, blocker;  // the save's path; what stands in the way of writing it
        bool folder;                // the blocker is a folder made after the store opened (else a file made before)
    } rows[] = {{"no folder for the save", dir + "/blocker/progress.json", dir + "/blocker", false},
                {"the rename onto the save", path, path, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(r.blocker);
        if (!r.folder) write(r.blocker, "a file where a folder should be");
        PersistentStore s(r.save);
        s.setInt("a", 1);
        if (r.folder) {
            fs::create_directory(r.blocker);
            write(r.blocker + "/inside", "keeps the folder from being replaced");
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.flush());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(s.dirty());
        EXPECT_EQ(s.writes(), 0);
        EXPECT_TRUE(temporaries().empty()) << temporaries().front();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(r.save.substr(dir.size())), std::string::npos) << err;

        // Retries stay quiet until the way is clear; then the write lands.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        fs::remove_all(r.blocker);
        EXPECT_TRUE(s.flush());
        EXPECT_FALSE(s.dirty());
        EXPECT_EQ(s.writes(), 1);
        EXPECT_EQ(PersistentStore(r.save).getInt("a"), 1);
    }
}

// The web build copies the save file on to the browser's storage after each write it counts.
TEST_F(StoreTest, OnlyWritesThatReachedTheDiskAreCounted) {
    PersistentStore s(path);
    EXPECT_TRUE(s.flush());  // nothing to write
    EXPECT_EQ(s.writes(), 0);
    s.setInt("a", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(s.writes(), 1);
    s.setInt("a", 1);  // unchanged
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(s.writes(), 1);
    s.setInt("a", 2);
    s.testCrashBeforeRename = true;
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.writes(), 1);
    s.testCrashBeforeRename = false;
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(s.writes(), 2);

    write(dir + "/blocker", "a file where a folder should be");
    PersistentStore blocked(dir + "/blocker/progress.json");
    blocked.setInt("a", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.flush());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(blocked.writes(), 0);

    PersistentStore memory;
    memory.setInt("a", 1);
    EXPECT_TRUE(memory.flush());
    EXPECT_EQ(memory.writes(), 0);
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
