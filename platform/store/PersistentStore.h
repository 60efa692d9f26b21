#pragma once
// The store behind eng::Store: typed int/float sections in a JSON file (docs/save-file.md),
// written by atomic replace (a temporary file of its own in the same folder, flush, fsync,
// rename) when dirty.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/SaveFormat.h"
#include "platform/store/Store.h"

namespace eng {

class PersistentStore {
public:
    // Opens `path` (may not exist yet; a symbolic link is followed to its target) and takes the
    // save's lock. A file that cannot be read is renamed aside, a file read in part is copied
    // aside; one stderr line each; declared keys are brought into their range. A path that is
    // not a regular file is refused (see refusal()) and never touched. A second copy of the
    // game finds the lock taken: it reads, says so in one line, and writes nothing while the
    // first holds it; once the first has closed, its next flush takes the save over (see flush).
    explicit PersistentStore(std::string path, std::vector<StoreKeyRule> rules = Store::declaredKeys());
    PersistentStore();                                   // in memory only (tests)
    ~PersistentStore();                                  // releases the lock
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    int getInt(std::string_view key) const;              // 0 when absent or a float
    float getFloat(std::string_view key) const;          // 0 when absent or an int
    void setInt(std::string_view key, int v);            // a key lives in the section last written
    void setFloat(std::string_view key, float v);  // likewise for floats
    bool dirty() const { return dirty_; }
    // Writes when dirty; false (and a stderr line) on failure. A second copy whose first has
    // closed takes the lock here: it reads the file the first left, puts the keys it changed
    // itself on top, says so in one line and writes from then on.
    bool flush();
    long writes() const { return writes_; }              // files that reached the disk so far (the web copies each on)
    std::string toJson() const;                          // {"version":1,"int":{..},"float":{..}}, keys sorted
    // Replaces the contents with those of a save file's text (a replay's starting progress),
    // read as a save file is; nothing is written. False, with the problem and the contents
    // untouched, if nothing can be read from it.
    bool loadJson(const std::string& text, std::string& problem);
    const std::map<std::string, int, std::less<>>& ints() const { return data_.ints; }
    const std::map<std::string, float, std::less<>>& floats() const { return data_.floats; }
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }          // the file written (links followed)
    const std::string& movedAside() const { return movedAside_; }  // where a broken file went ("" if none)
    const std::string& copiedAside() const { return copiedAside_; }  // where a file read in part was copied
    const std::string& refusal() const { return refusal_; }  // why the path was refused ("" if it was not)
    bool readOnly() const { return readOnly_; }             // another copy holds the save: nothing is written

    // Test hook: when set, flush stops after writing and syncing the temporary file (as a crash
    // before the rename would).
    bool testCrashBeforeRename = false;  // see above
    // Test hook: when set, the copy of a file read in part stops half-written, as a kill there
    // would leave it.
    static inline bool testKillDuringSalvage = false;  // see above

private:
    void open(const std::vector<StoreKeyRule>& rules);
    void say(const std::string& line) const;  // one stderr line about the save file
    void takeLock();                          // the lock beside the save, or read-only (with a line)
    bool takeOver();                          // the lock is free again: hold it, merge, write
    void changed(std::string_view key);       // notes a key set while another copy holds the save

    std::string path_;
    std::string target_;
    std::string movedAside_, copiedAside_, refusal_;
    SaveData data_;
    int lockFd_ = -1;
    bool readOnly_ = false;
    bool lockPending_ = false;  // the save's folder did not exist: the lock is taken before the first write
    bool lockedOut_ = false;                // read-only because another copy holds the lock
    std::vector<StoreKeyRule> rules_;       // the key ranges the file is read with
    std::set<std::string, std::less<>> changedWhileLockedOut_;
    bool dirty_ = false;
    long writes_ = 0;
    bool failureReported_ = false;  // a failing disk is reported once, not at every retry
};

// Default save path: $XDG_DATA_HOME/zundo/progress.json, else ~/.local/share/zundo/progress.json.
std::string defaultSavePath();

}  // namespace eng
