#include "platform/store/PersistentStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

namespace eng {

namespace {

// The store keeps a broken file's problem in a short text for the one stderr line.
struct ParseResult {
    bool ok = true;
    std::string problem;
};

ParseResult parseStore(const std::string& text, std::map<std::string, int, std::less<>>& ints,
                       std::map<std::string, float, std::less<>>& floats) {
    using nlohmann::json;
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's message starts with "[json.exception.parse_error.101] "; keep the readable part.
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        return {false, "not JSON: " + what};
    }
    if (!doc.is_object()) return {false, "not a JSON object"};
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "version" && it.key() != "int" && it.key() != "float")
            return {false, "unknown field \"" + it.key() + "\""};
    auto v = doc.find("version");
    if (v == doc.end()) return {false, "field \"version\" is missing"};
    if (!v->is_number_integer() || v->get<long long>() != 1) return {false, "field \"version\": unknown version " + v->dump()};

    if (auto in = doc.find("int"); in != doc.end()) {
        if (!in->is_object()) return {false, "field \"int\" is not an object"};
        for (auto it = in->begin(); it != in->end(); ++it) {
            const json& x = it.value();
            bool fits = false;
            if (x.is_number_unsigned()) {
                fits = x.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<int>::max());
            } else if (x.is_number_integer()) {
                long long n = x.get<long long>();
                fits = n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
            }
            if (!fits) return {false, "field \"int." + it.key() + "\": " + x.dump() + " is not a 32-bit integer"};
            ints[it.key()] = static_cast<int>(x.get<long long>());
        }
    }
    if (auto fl = doc.find("float"); fl != doc.end()) {
        if (!fl->is_object()) return {false, "field \"float\" is not an object"};
        for (auto it = fl->begin(); it != fl->end(); ++it) {
            const json& x = it.value();
            // Whole numbers are fine here ("4" as well as "4.0"), as long as they fit a float.
            if (!x.is_number()) return {false, "field \"float." + it.key() + "\": " + x.dump() + " is not a number"};
            double d = x.get<double>();
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
                return {false, "field \"float." + it.key() + "\": " + x.dump() + " does not fit a 32-bit float"};
            if (ints.count(it.key()))
                return {false, "key \"" + it.key() + "\" is in both \"int\" and \"float\""};
            floats[it.key()] = static_cast<float>(d);
        }
    }
    return {};
}

std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

// Shortest text that reads back as the same float, always with a decimal point or exponent
// so a reader sees it is a float ("1.0", not "1").
std::string floatText(float v) {
    if (std::isnan(v)) v = 0;  // JSON has no NaN or infinity; clamp rather than write a broken file
    if (std::isinf(v)) v = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Renames `from` to the first free `<from>.broken-N`, never replacing an existing file.
std::string moveAside(const std::string& from) {
    for (int n = 1; n < 100000; ++n) {
        std::string to = from + ".broken-" + std::to_string(n);
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // The file system cannot rename without replacing: check first instead.
            struct stat st;
            if (lstat(to.c_str(), &st) == 0) continue;
            if (std::rename(from.c_str(), to.c_str()) == 0) return to;
        }
        return "";
    }
    return "";
}

}  // namespace

PersistentStore::PersistentStore() = default;

PersistentStore::PersistentStore(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::string problem;
    std::string text;
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return;  // first launch: nothing saved yet
        problem = std::string("unreadable: ") + std::strerror(errno);
    } else {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            // A folder is nobody's broken save file: renaming it (a home folder named by mistake)
            // would do real harm. Leave it alone and keep this run's progress in memory.
            close(fd);
            std::fprintf(stderr, "zundo: save file %s: is a folder, not a file; progress is kept in memory only\n",
                         path_.c_str());
            path_.clear();
            return;
        }
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            problem = "unreadable: not a regular file";
        } else {
            char buf[4096];
            for (;;) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    problem = std::string("unreadable: ") + std::strerror(errno);
                    break;
                }
                if (n == 0) break;
                text.append(buf, static_cast<size_t>(n));
            }
        }
        close(fd);
    }
    if (problem.empty()) {
        std::map<std::string, int, std::less<>> ints;
        std::map<std::string, float, std::less<>> floats;
        ParseResult r = parseStore(text, ints, floats);
        if (r.ok) {
            ints_ = std::move(ints);
            floats_ = std::move(floats);
            return;
        }
        problem = r.problem;
    }
    movedAside_ = moveAside(path_);
    if (!movedAside_.empty())
        std::fprintf(stderr, "zundo: save file %s: %s; moved aside to %s, starting with empty progress\n", path_.c_str(),
                     problem.c_str(), movedAside_.c_str());
    else
        std::fprintf(stderr, "zundo: save file %s: %s; could not move it aside (%s), starting with empty progress\n",
                     path_.c_str(), problem.c_str(), std::strerror(errno));
}

bool PersistentStore::loadJson(const std::string& text, std::string& problem) {
    std::map<std::string, int, std::less<>> ints;
    std::map<std::string, float, std::less<>> floats;
    ParseResult r = parseStore(text, ints, floats);
    if (!r.ok) {
        problem = r.problem;
        return false;
    }
    ints_ = std::move(ints);
    floats_ = std::move(floats);
    dirty_ = false;
    return true;
}

int PersistentStore::getInt(std::string_view key) const {
    auto it = ints_.find(key);
    return it == ints_.end() ? 0 : it->second;
}

float PersistentStore::getFloat(std::string_view key) const {
    auto it = floats_.find(key);
    return it == floats_.end() ? 0.0f : it->second;
}

void PersistentStore::setInt(std::string_view key, int v) {
    if (auto f = floats_.find(key); f != floats_.end()) {
        floats_.erase(f);
        dirty_ = true;
    }
    auto it = ints_.find(key);
    if (it == ints_.end()) {
        ints_.emplace(std::string(key), v);
        dirty_ = true;
    } else if (it->second != v) {
        it->second = v;
        dirty_ = true;
    }
}

void PersistentStore::setFloat(std::string_view key, float v) {
    if (auto i = ints_.find(key); i != ints_.end()) {
        ints_.erase(i);
        dirty_ = true;
    }
    auto it = floats_.find(key);
    if (it == floats_.end()) {
        floats_.emplace(std::string(key), v);
        dirty_ = true;
    } else if (std::memcmp(&it->second, &v, sizeof v) != 0) {  // bitwise, so -0.0 and NaN changes count
        it->second = v;
        dirty_ = true;
    }
}

std::string PersistentStore::toJson() const {
    std::string s = "{\"version\": 1, \"int\": {";
    bool first = true;
    for (const auto& [k, v] : ints_) {
        if (!first) s += ", ";
        first = false;
        s += quoted(k) + ": " + std::to_string(v);
    }
    s += "}, \"float\": {";
    first = true;
    for (const auto& [k, v] : floats_) {
        if (!first) s += ", ";
        first = false;
        s += quoted(k) + ": " + floatText(v);
    }
    s += "}}";
    return s;
}

bool PersistentStore::flush() {
    if (!dirty_) return true;
    if (path_.empty()) {  // in memory only
        dirty_ = false;
        return true;
    }
    auto fail = [&](const char* what, const std::string& file) {
        // The engine retries at the end of every frame while dirty; say it once until a write works.
        if (failureReported_) return false;
        failureReported_ = true;
        std::fprintf(stderr, "zundo: save file %s: cannot %s %s: %s; progress kept in memory\n", path_.c_str(), what,
                     file.c_str(), std::strerror(errno));
        return false;
    };
    namespace fs = std::filesystem;
    fs::path target(path_);
    fs::path dir = target.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            errno = ec.value();
            return fail("create folder", dir.string());
        }
    }
    std::string tmp = path_ + ".tmp";
    std::string text = toJson() + "\n";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("create", tmp);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = ok && std::fflush(f) == 0;
    ok = ok && fsync(fileno(f)) == 0;
    int savedErrno = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        errno = savedErrno;
        return fail("write", tmp);
    }
    if (testCrashBeforeRename) return false;  // as if the process died here; the store stays dirty
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) return fail("rename", tmp);
    // Make the rename itself durable.
    std::string dirName = dir.empty() ? std::string(".") : dir.string();
    int dfd = open(dirName.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    dirty_ = false;
    failureReported_ = false;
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
