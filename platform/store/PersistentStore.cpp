#include "platform/store/PersistentStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Printable.h"

namespace eng {

namespace {

std::vector<StoreKeyRule>& declared() {
    static std::vector<StoreKeyRule> rules;
    return rules;
}

void declare(std::string_view key, bool isFloat, double min, double max) {
    for (StoreKeyRule& r : declared())
        if (r.key == key) {
            r = {std::string(key), isFloat, min, max};
            return;
        }
    declared().push_back({std::string(key), isFloat, min, max});
}

const char* kindOf(mode_t m) {
    if (S_ISDIR(m)) return "a folder";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISCHR(m)) return "a character device";
    if (S_ISBLK(m)) return "a block device";
    if (S_ISSOCK(m)) return "a socket";
    return "not a regular file";
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string baseOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// What following the links at the end of a save path found.
enum class Links { Followed, Endless, Foreign };

// Whether a link may be followed, as the kernel's protected-symlinks rule has it: always, unless
// it sits in a shared folder (sticky and writable by all, as /tmp) and belongs neither to the
// player, nor to root, nor to the folder's owner. Another user's link there could point the
// game at any file of the player's (their ~/.bashrc) to be moved aside and written over.
bool mayFollow(const std::string& link, const struct stat& linkSt) {
    if (linkSt.st_uid == geteuid() || linkSt.st_uid == 0) return true;
    struct stat dir;
    if (stat(folderOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || linkSt.st_uid == dir.st_uid;
}

// Follows symbolic links at the end of `path` to the file they name (which may not exist yet:
// the first write creates it), link by link.
Links followLinks(const std::string& path, std::string& target) {
    std::string p = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return Links::Followed;
        }
        if (!mayFollow(p, st)) return Links::Foreign;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) {
            target = p;  // changed under us or unreadable; the open below says what is wrong
            return Links::Followed;
        }
        std::string link(buf.data(), static_cast<size_t>(n));
        if (link[0] != '/') link = (p.find('/') == std::string::npos ? std::string() : folderOf(p) + "/") + link;
        p = link;
    }
    return Links::Endless;
}

// Renames without ever replacing `to`; false with errno EEXIST when it exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // The file system (or a C library without renameat2) cannot rename without replacing:
    // check first instead.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Renames `from` to the first free `<from>.broken-N`, never replacing an existing file.
std::string moveAside(const std::string& from) {
    for (int n = 1; n < 100000; ++n) {
        std::string to = from + ".broken-" + std::to_string(n);
        if (renameNoReplace(from, to)) return to;
        if (errno == EEXIST) continue;
        return "";
    }
    return "";
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void syncFolder(const std::string& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

// Writes `text` to the first free `<file>.broken-N` (never replacing one) and syncs it. The copy
// is written to a temporary of the save's own (`<file>.tmp-XXXXXX`, which the next start removes
// if a kill stops us here) and renamed into place whole.
std::string copyAside(const std::string& file, const std::string& text, mode_t mode) {
    std::string tmp = file + ".tmp-XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return "";
    fchmod(fd, mode);
    if (PersistentStore::testKillDuringSalvage) {
        writeAll(fd, text.substr(0, text.size() / 2));
        close(fd);
        return "";
    }
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok) {
        for (int n = 1; n < 100000; ++n) {
            std::string to = file + ".broken-" + std::to_string(n);
            if (renameNoReplace(tmp, to)) {
                syncFolder(folderOf(file));
                return to;
            }
            if (errno != EEXIST) break;
        }
        savedErrno = errno;
    }
    unlink(tmp.c_str());
    errno = savedErrno;
    return "";
}

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool isTemporaryOf(const std::string& name, const std::string& base) {
    const std::string tmp = base + ".tmp";
    return name == tmp || name.rfind(tmp + "-", 0) == 0;
}

enum class FileRead { Read, Missing, NotRegular, TooLarge, Failed };

// Reads the save file's text. `problem` says what is wrong: NotRegular and TooLarge with what the
// file is (the size is the file's own, told before any of it is read); Failed with the system's
// reason when the file could not be read at all (no permission, a failing disk), which says
// nothing of its content. O_NONBLOCK: a FIFO put in place since a check must not hang the game.
FileRead readFile(const std::string& file, std::string& text, mode_t& mode, std::string& problem) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::Missing;
        problem = std::strerror(errno);
        return FileRead::Failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = std::string("is ") + kindOf(st.st_mode) + ", not a regular file";
        close(fd);
        return FileRead::NotRegular;
    }
    mode = st.st_mode & 07777;
    if (static_cast<unsigned long long>(st.st_size) > kMaxSaveFileBytes) {
        problem = "too large for a save file (" + std::to_string(st.st_size) + " bytes)";
        close(fd);
        return FileRead::TooLarge;
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            close(fd);
            return FileRead::Failed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (text.size() > kMaxSaveFileBytes) break;  // grew while read: the reader says it is too large
    }
    close(fd);
    return FileRead::Read;
}

}  // namespace

namespace Store {
void declareInt(std::string_view key, int min, int max) { declare(key, false, min, max); }
void declareFloat(std::string_view key, float min, float max) { declare(key, true, min, max); }
const std::vector<StoreKeyRule>& declaredKeys() { return declared(); }
}  // namespace Store

PersistentStore::PersistentStore() = default;

PersistentStore::PersistentStore(std::string path, std::vector<StoreKeyRule> rules)
    : path_(std::move(path)), rules_(std::move(rules)) {
    if (path_.empty()) return;
    try {
        open(rules_);
    } catch (const std::exception& e) {
        // Whatever went wrong, the player plays on; the file stays as it is.
        say(std::string("cannot be read (") + e.what() + "); this run starts with empty progress and saves nothing");
        data_ = SaveData{};
        readOnly_ = true;
        dirty_ = false;
    }
}

PersistentStore::~PersistentStore() {
    if (lockFd_ >= 0) close(lockFd_);
}

void PersistentStore::say(const std::string& line) const {
    std::fprintf(stderr, "zundo: save file %s%s\n", printable(path_).c_str(), printable(line).c_str());
}

void PersistentStore::open(const std::vector<StoreKeyRule>& rules) {
    switch (followLinks(path_, target_)) {
        case Links::Followed: break;
        case Links::Endless:
            refusal_ = "is a chain of symbolic links that never ends";
            target_.clear();
            return;
        case Links::Foreign:
            refusal_ = "leads through a symbolic link that another user owns in a shared folder (sticky and "
                       "writable by all); it is not followed";
            target_.clear();
            return;
    }
    // Only a regular file (or nothing yet) is a save file. Anything else (a home folder named
    // by mistake, a FIFO, a device) is left exactly as it is.
    struct stat st;
    if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        refusal_ = std::string("is ") + kindOf(st.st_mode) + ", not a regular file";
        target_.clear();
        return;
    }

    // The lock sits beside the save (links followed, so every way to the file shares it) and is
    // held while the game runs. The lock file itself is never removed: that would race.
    const std::string dir = folderOf(target_);
    {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);  // a failure shows at the first write
    }
    takeLock();
    const bool owner = !readOnly_;

    // Temporary files of writes that a kill interrupted. Only the holder of the lock may remove
    // them: another copy's write could be in flight.
    if (owner && lockFd_ >= 0) {
        if (DIR* d = opendir(dir.c_str())) {
            const std::string base = baseOf(target_);
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (!isTemporaryOf(name, base)) continue;
                const std::string full = dir + "/" + name;
                struct stat ts;
                if (lstat(full.c_str(), &ts) == 0 && S_ISREG(ts.st_mode)) unlink(full.c_str());
            }
            closedir(d);
        }
    }

    // Read. `problem` says what is wrong with the file's content, or (Failed) why it could not be
    // read at all.
    std::string problem, text;
    mode_t mode = newFileMode();
    switch (readFile(target_, text, mode, problem)) {
        case FileRead::Missing: return;  // first launch: nothing saved yet
        case FileRead::NotRegular:
            refusal_ = problem;
            target_.clear();
            return;
        case FileRead::Failed:
            // The progress may be whole: it is neither moved aside nor written over.
            say(" cannot be read (" + problem + "); this run starts with empty progress and saves nothing (the file is left as it is)");
            readOnly_ = true;
            lockedOut_ = false;
            return;
        case FileRead::TooLarge:
        case FileRead::Read: break;
    }

    SaveData data;
    if (problem.empty()) {
        const SaveReading r = readSave(text, rules, data);
        if (!r.readable) {
            problem = r.problem;
        } else {
            data_ = std::move(data);
            if (!r.notes.empty() && owner) {
                copiedAside_ = copyAside(target_, text, mode);
                if (copiedAside_.empty()) {
                    // Writing now would lose what was dropped: keep the file as it is instead.
                    say(std::string(": cannot keep a copy of the file as it was (") + std::strerror(errno) +
                        "); this run saves nothing");
                    readOnly_ = true;
                }
            }
            for (const std::string& n : r.notes)
                say(": " + n + (copiedAside_.empty() ? std::string() : " (the file as it was is kept in " + copiedAside_ + ")"));
            dirty_ = r.changed && !readOnly_;
            return;
        }
    }
    if (!owner) {
        say(": " + problem + "; this copy starts with empty progress");
        return;
    }
    movedAside_ = moveAside(target_);
    if (!movedAside_.empty()) {
        say(": " + problem + "; moved aside to " + movedAside_ + ", starting with empty progress");
    } else {
        say(": " + problem + "; could not move it aside (" + std::strerror(errno) +
            "), starting with empty progress and saving nothing");
        readOnly_ = true;  // writing would replace the only copy
    }
}

// The lock beside the save. flock needs no write access, so a lock file the player may only read
// (root's, left by one sudo run) or a folder in its place serves as well. Where no lock can be
// had, this copy cannot know it is the only one: it plays on and saves nothing, and says so.
// A lock file whose folder does not exist yet is taken before the first write instead.
void PersistentStore::takeLock() {
    const std::string lock = target_ + ".lock";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    int why = errno;
    if (lockFd_ < 0 && why != ENOENT && why != ENOTDIR && why != ELOOP) {
        lockFd_ = ::open(lock.c_str(), O_RDONLY | kFlags);
        if (lockFd_ < 0 && errno != ENOENT) why = errno;
    }
    lockPending_ = false;
    if (lockFd_ < 0) {
        if (why == ENOENT || why == ENOTDIR) {
            lockPending_ = true;  // no folder yet: nothing to read, and the first write makes it
            return;
        }
        struct stat st;
        const bool link = lstat(lock.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        readOnly_ = true;
        say(": cannot lock " + lock + " (" + (link ? std::string("it is a symbolic link") : std::strerror(why)) +
            "); this copy plays on but saves nothing");
        return;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        why = errno;
        close(lockFd_);
        lockFd_ = -1;
        readOnly_ = true;
        lockedOut_ = why == EWOULDBLOCK;  // taken over at a write once the other copy has closed
        if (why == EWOULDBLOCK) say(" is in use by another copy of the game; this copy plays on but saves nothing");
        else say(": cannot lock " + lock + " (" + std::strerror(why) + "); this copy plays on but saves nothing");
    }
}

bool PersistentStore::loadJson(const std::string& text, std::string& problem) {
    SaveData data;
    const SaveReading r = readSave(text, Store::declaredKeys(), data);
    if (!r.readable) {
        problem = r.problem;
        return false;
    }
    data_ = std::move(data);
    dirty_ = false;
    return true;
}

int PersistentStore::getInt(std::string_view key) const {
    auto it = data_.ints.find(key);
    return it == data_.ints.end() ? 0 : it->second;
}

float PersistentStore::getFloat(std::string_view key) const {
    auto it = data_.floats.find(key);
    return it == data_.floats.end() ? 0.0f : it->second;
}

void PersistentStore::changed(std::string_view key) {
    if (lockedOut_ && changedWhileLockedOut_.find(key) == changedWhileLockedOut_.end())
        changedWhileLockedOut_.emplace(key);
}

void PersistentStore::setInt(std::string_view key, int v) {
    changed(key);
    if (auto f = data_.floats.find(key); f != data_.floats.end()) {
        data_.floats.erase(f);
        dirty_ = true;
    }
    auto it = data_.ints.find(key);
    if (it == data_.ints.end()) {
        data_.ints.emplace(std::string(key), v);
        dirty_ = true;
    } else if (it->second != v) {
        it->second = v;
        dirty_ = true;
    }
}

void PersistentStore::setFloat(std::string_view key, float v) {
    changed(key);
    if (auto i = data_.ints.find(key); i != data_.ints.end()) {
        data_.ints.erase(i);
        dirty_ = true;
    }
    auto it = data_.floats.find(key);
    if (it == data_.floats.end()) {
        data_.floats.emplace(std::string(key), v);
        dirty_ = true;
    } else if (std::memcmp(&it->second, &v, sizeof v) != 0) {  // bitwise, so -0.0 and NaN changes count
        it->second = v;
        dirty_ = true;
    }
}

std::string PersistentStore::toJson() const { return writeSave(data_); }

bool PersistentStore::takeOver() {
    // As at the start (takeLock): a lock file this player may only read locks as well.
    const std::string lock = target_ + ".lock";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    if (fd < 0) fd = ::open(lock.c_str(), O_RDONLY | kFlags);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFd_ = fd;
    lockedOut_ = false;
    readOnly_ = false;
    // What the other copy stored while this one played, with this one's own changes on top
    // (they are the player's latest); a file nothing can be read from is kept aside first.
    std::string text, problem;
    mode_t mode = newFileMode();
    const FileRead got = readFile(target_, text, mode, problem);
    if (got == FileRead::Failed || got == FileRead::NotRegular) {
        // Not this copy's to replace: the progress may be whole (it could not be read), or the
        // path is no save file at all.
        say(got == FileRead::Failed ? " cannot be read (" + problem + "); this copy saves nothing (the file is left as it is)"
                                    : ": " + problem + "; this copy saves nothing");
        close(fd);
        lockFd_ = -1;
        readOnly_ = true;
        return false;
    }
    SaveData disk;
    const SaveReading r = got == FileRead::Read ? readSave(text, rules_, disk) : SaveReading{};
    if (got == FileRead::Read && r.readable) {
        for (const std::string& key : changedWhileLockedOut_) {
            disk.ints.erase(key);
            disk.floats.erase(key);
            if (auto i = data_.ints.find(key); i != data_.ints.end()) disk.ints.emplace(key, i->second);
            if (auto f = data_.floats.find(key); f != data_.floats.end()) disk.floats.emplace(key, f->second);
        }
        data_ = std::move(disk);
    } else if (got != FileRead::Missing) {
        const std::string why = problem.empty() ? r.problem : problem;
        movedAside_ = moveAside(target_);
        if (movedAside_.empty()) {
            say(": " + why + "; could not move it aside, this copy saves nothing");
            readOnly_ = true;
            return false;
        }
        say(": " + why + "; moved aside to " + movedAside_);
    }
    changedWhileLockedOut_.clear();
    say(" is free again (the other copy has closed): this copy saves from now on");
    return true;
}

bool PersistentStore::flush() {
    if (!dirty_) return true;
    if (lockedOut_ && !target_.empty()) takeOver();
    if (target_.empty() || readOnly_) {  // in memory only, refused, or another copy's save
        dirty_ = false;
        return true;
    }
    auto fail = [&](const char* what, const std::string& file) {
        // The engine retries at the end of every frame while dirty; say it once until a write works.
        if (failureReported_) return false;
        failureReported_ = true;
        say(std::string(": cannot ") + what + " " + file + ": " + std::strerror(errno) + "; progress kept in memory");
        return false;
    };
    const std::string dir = folderOf(target_);
    {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            errno = ec.value();
            return fail("create folder", dir);
        }
    }
    if (lockPending_) {
        takeLock();
        if (readOnly_) {
            dirty_ = false;
            return true;
        }
    }
    // A name of its own per write: two writers never share a temporary file.
    std::string tmp = target_ + ".tmp-XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return fail("create", tmp);
    struct stat st;
    fchmod(fd, stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode());
    const std::string text = toJson() + "\n";
    bool ok = writeAll(fd, text) && fsync(fd) == 0;
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = savedErrno;
        return fail("write", tmp);
    }
    if (testCrashBeforeRename) return false;  // as if the process died here; the store stays dirty
    if (std::rename(tmp.c_str(), target_.c_str()) != 0) {
        savedErrno = errno;
        unlink(tmp.c_str());
        errno = savedErrno;
        return fail("rename", tmp);
    }
    syncFolder(dir);  // makes the rename itself durable
    dirty_ = false;
    failureReported_ = false;
    ++writes_;
    return true;
}

std::string defaultSavePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/zundo/progress.json";  // relative values are ignored (XDG rule)
    const char* home = std::getenv("HOME");
    if (home && home[0]) return std::string(home) + "/.local/share/zundo/progress.json";
    return ".local/share/zundo/progress.json";
}

}  // namespace eng
