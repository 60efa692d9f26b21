// Replays the fuzzers' seed corpora and every input they have found (fuzz/regressions) through
// the same checks the fuzz targets make, in the normal build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"

namespace fs = std::filesystem;

namespace {

// Each test collects one target's files with inputs(), loads each whole through read() and passes
// the bytes to that target's check. An empty string back means the input passed; other text fails
// the test and is printed with the file's path. The minimum counts make a test fail when its
// inputs go missing, where an empty loop would pass.
std::vector<fs::path> inputs(const std::string& target) {
    std::vector<fs::path> out;
    for (const char* where : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(ZUNDO_SOURCE_DIR) / "fuzz" / where / target;
        // A target may lack either folder; directory_iterator would throw on a missing one.
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
    }
    return out;
}

std::string read(const fs::path& p) {
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    // An empty file sets failbit on ss, but str() still returns "", so zero-length inputs get
    // checked too.
    ss << in.rdbuf();
    return ss.str();
}

TEST(FuzzInputs, SaveFilesReadSoundly) {
    const auto files = inputs("save");
    EXPECT_GE(files.size(), 8u);
    for (const fs::path& f : files) EXPECT_EQ(fuzzchecks::save(read(f)), "") << f;
}

TEST(FuzzInputs, InputScriptsReadSoundly) {
    const auto files = inputs("input");
    EXPECT_GE(files.size(), 3u);
    for (const fs::path& f : files) EXPECT_EQ(fuzzchecks::inputScript(read(f)), "") << f;
}

TEST(FuzzInputs, ContentFilesLoadSoundly) {
    // One bench serves all the files in the loop.
    fuzzchecks::ContentBench bench(ZUNDO_SOURCE_DIR "/content");
    const auto files = inputs("content");
    EXPECT_GE(files.size(), 1u);
    for (const fs::path& f : files) EXPECT_EQ(fuzzchecks::contentFile(bench, read(f)), "") << f;
}

TEST(FuzzInputs, ArtFilesLoadSoundly) {
    auto files = inputs("art");
    for (const auto& e : fs::directory_iterator(fs::path(ZUNDO_SOURCE_DIR) / "content" / "art")) files.push_back(e.path());
    EXPECT_GE(files.size(), 40u);  // the game's own art and what the fuzzer found
    for (const fs::path& f : files) EXPECT_EQ(fuzzchecks::art(read(f)), "") << f;
}

TEST(FuzzInputs, SubmissionsReadSoundly) {
    const auto files = inputs("submission");
    EXPECT_GE(files.size(), 3u);
    for (const fs::path& f : files) EXPECT_EQ(fuzzchecks::submission(read(f)), "") << f;
}

}  // namespace
