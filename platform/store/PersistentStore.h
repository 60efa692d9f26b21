#pragma once
// The store behind eng::Store: typed int/float sections in a JSON file, written by atomic
// replace (temporary file in the same folder, flush, fsync, rename) when dirty.
#include <map>
#include <string>
#include <string_view>

namespace eng {

class PersistentStore {
public:
    // Opens `path` (may not exist yet). A file that is unreadable or not the expected format is
    // renamed aside (never deleted), one line goes to stderr, and the store starts empty. A folder
    // at `path` is left alone: one line, and the store stays in memory only.
    explicit PersistentStore(std::string path);  // see above
    PersistentStore();                                   // in memory only (tests)
    int getInt(std::string_view key) const;              // 0 when absent or a float
    float getFloat(std::string_view key) const;          // 0 when absent or an int
    void setInt(std::string_view key, int v);            // a key lives in the section last written
    void setFloat(std::string_view key, float v);  // likewise for floats
    bool dirty() const { return dirty_; }
    bool flush();                                        // writes when dirty; false (and a stderr line) on failure
    std::string toJson() const;                          // {"version":1,"int":{..},"float":{..}}, keys sorted
    // Replaces the contents with those of a save file's text (a replay's starting progress);
    // nothing is written. False, with the problem and the contents untouched, if it does not read.
    bool loadJson(const std::string& text, std::string& problem);
    const std::map<std::string, int, std::less<>>& ints() const { return ints_; }
    const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    const std::string& path() const { return path_; }
    const std::string& movedAside() const { return movedAside_; }  // where a broken file went ("" if none)

    // Test hook: when set, flush stops after writing and syncing the temporary file (as a crash
    // before the rename would).
    bool testCrashBeforeRename = false;  // see above

private:
    std::string path_;
    std::string movedAside_;
    std::map<std::string, int, std::less<>> ints_;
    std::map<std::string, float, std::less<>> floats_;
    bool dirty_ = false;
    bool failureReported_ = false;  // a failing disk is reported once, not at every retry
};

// Default save path: $XDG_DATA_HOME/zundo/progress.json, else ~/.local/share/zundo/progress.json.
std::string defaultSavePath();

}  // namespace eng
