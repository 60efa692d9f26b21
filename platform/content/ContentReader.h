#pragma once
// What every content loader shares: the content folder, the one list of problems (each
// "FILE: OBJECT-PATH: FIELD: message"), each file parsed once, and readers of typed JSON values
// that report what is wrong and let the loader carry on. Every loader derives from it.
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace eng::content {

using json = nlohmann::json;

// Where a problem sits: the file (as reported) and the object path inside it.
struct Where {
    std::string file;          // the file as reported
    std::string obj = "-";     // "/Root/Child", or "-" outside any object
};

// The largest content JSON file read (the game's largest is some 50 KB).
inline constexpr size_t kMaxContentFileBytes = 4u << 20;

// Reads a content file whole: only a regular file of at most kMaxContentFileBytes, checked
// before reading (a FIFO would wait forever, a link to /dev/zero never end). False with `why`
// ("not a regular file", "larger than 4096 KiB", "cannot read the file: ...").
bool readContentFile(const std::string& path, std::string& text, std::string& why);

std::string typeName(const json& j);       // "an integer", "a string", ... (for messages)
std::string quote(const std::string& s);   // the text in double quotes
float toFloat(const json& v);              // a number as a float, clamped so a huge literal cannot overflow
bool toInt(const json& v, int& out);       // an integer that fits an int; false for anything else
std::string numText(double v);             // a number as messages print it

class ContentReader {
public:
    // What the loaders of one load share.
    struct Shared {
        Shared(std::string dir, std::vector<std::string>& errors);  // the folder loses trailing slashes
        std::string dir;                                      // the content folder
        std::vector<std::string>& errors;                     // one line per problem, in the order met
        std::map<std::string, std::unique_ptr<json>> parsed;  // by path; null when unusable
    };
    explicit ContentReader(Shared& shared) : s_(shared) {}  // reads through the shared state

    void error(const Where& w, const std::string& field, const std::string& msg);  // one problem line
    std::string rel(const std::string& sub) const;                                  // a path in the content folder
    const json* parseFile(const std::string& path, bool mustExist = true);          // parsed once; null (one line) when unusable
    std::vector<std::string> listDir(const std::string& sub, const std::string& ext) const;  // sorted names in a folder

    // Typed readers: absent keys read false without a problem; a value of the wrong type is one
    // problem line and reads false.
    bool checkObject(const json& j, const Where& w, const std::string& field);  // an object, or a problem
    void checkKeys(const json& j, std::initializer_list<const char*> allowed, const Where& w,
                   const std::string& prefix);                                  // a problem per unknown key
    static const json* get(const json& j, const char* key);                     // null when absent
    bool readNum(const json& o, const char* key, float& out, const Where& w, const std::string& prefix);  // a number
    bool readInt(const json& o, const char* key, int& out, const Where& w, const std::string& prefix);    // an int
    bool readBool(const json& o, const char* key, bool& out, const Where& w, const std::string& prefix);  // a bool
    bool readStr(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix);  // a string
    bool numbers(const json& v, size_t minN, size_t maxN, float* out, const Where& w, const std::string& field);  // minN..maxN numbers
    bool readVec2(const json& o, const char* key, Vec2& out, const Where& w, const std::string& prefix);  // [x, y]
    bool readVec3(const json& o, const char* key, Vec3& out, const Where& w, const std::string& prefix,
                  float z = 0);                                                 // [x, y] or [x, y, z]
    bool readColor(const json& o, const char* key, Color& out, const Where& w, const std::string& prefix);  // [r, g, b] or [r, g, b, a]

protected:
    Shared& s_;  // the one state of this load
};

}  // namespace eng::content
