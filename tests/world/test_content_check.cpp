// The content check knows what the game's scripts will look for in play: the game's own content
// passes, and content that would fail only in play (a wall segment a spawn point short, a
// tutorial without its world) is refused, each problem in one line where it is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/content/Content.h"
#include "platform/engine/Engine.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, so a changed copy differs from the source only where
// the case edits it. A file that cannot be opened yields an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Ends each entry with a newline, so no errors give "" and the newlines in the result can be
// counted as error lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

// Loads the directory into a fresh engine, so nothing from an earlier case carries over, and
// expects the return value to agree with the error list.
std::vector<std::string> check(const fs::path& dir) {
    eng::Engine engine{eng::EngineConfig{}};
    std::vector<std::string> errors;
    const bool ok = eng::loadContent(engine, dir.string(), errors);
    EXPECT_EQ(ok, errors.empty());
    return errors;
}

TEST(ContentCheck, RefusesWhatTheScriptsWouldStumbleOverInPlay) {
    EXPECT_EQ(joined(check(ZUNDO_SOURCE_DIR "/content")), "") << "the game's content passes";

    struct Case {
        const char* what;
        const char* file;                                  // under content/
        std::function<std::string(std::string)> change;  // of that file's text
        std::vector<std::string> says;                     // in the lines, after the file's path
        size_t lines;
    };
    // The strings are captured by value because the returned function runs after this call has
    // ended. Only the first match is replaced, which is why one segment, Segment00, is reported.
    auto replaced = [](const std::string& from, const std::string& to) {
        return [from, to](std::string s) {
            const size_t at = s.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            return at == std::string::npos ? s : s.replace(at, from.size(), to);
        };
    };
    const Case cases[] = {
        {"a wall segment a small spawn point short", "scenes/parts/GamePlay.world.json",
         replaced(R"("/SpawnPoints/Small4", "/SpawnPoints/Small5")", R"("/SpawnPoints/Small4")"),
         {": /Walls/Segment00: scripts[0].fields.spawnPositionSmall: holds 5 of the 6 objects MountainsMover needs"},
         1},
        {"a tutorial wall without its small spawn points", "scenes/parts/Tutorial.world.json",
         replaced(R"("spawnPositionSmall": ["/SpawnPoints/Small0", "/SpawnPoints/Small1"])", R"("spawnPositionSmall": [])"),
         {": /Walls/Segment00: scripts[0].fields.spawnPositionSmall: holds 0 of the 2 objects TutMountainsMover needs"},
         1},
        {"the tutorial's world left out", "scenes/parts/Tutorial.world.json", [](std::string) { return "[]"; },
         {"Tutorial.hero.json: /Hero: scripts[0]: TutorialZundo needs a camera in the scene",
          "Tutorial.hero.json: /Hero: scripts[0]: TutorialZundo needs a pool of \"3xp\" in the scene"},
         6},
    };
    // The process id keeps test processes running at the same time out of each other's copy.
    const fs::path dir = fs::temp_directory_path() / ("zundo_check_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's edit; the recursive copy would also fail on files that
        // already exist.
        fs::remove_all(dir);
        fs::copy(ZUNDO_SOURCE_DIR "/content", dir, fs::copy_options::recursive);
        const fs::path f = dir / c.file;
        // Read before the next line opens the same file for writing, which empties it. That
        // temporary stream closes at the end of its statement, so the text is on disk before the
        // check.
        const std::string text = readFile(f);
        std::ofstream(f, std::ios::binary) << c.change(text);
        const std::string all = joined(check(dir));
        // The exact count catches extra errors: the last case expects 6 lines though it spells out
        // only two.
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), static_cast<long>(c.lines)) << all;
        for (const std::string& s : c.says) EXPECT_NE(all.find(s), std::string::npos) << s << "\n" << all;
    }
    fs::remove_all(dir);
}

}  // namespace
