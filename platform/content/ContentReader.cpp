// The content loaders' shared part: problem lines, parsed files, typed readers.
#include "platform/content/ContentReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Printable.h"

namespace eng::content {

namespace fs = std::filesystem;

// The integer tests come before is_number because that is also true for integers, so 3 reads as
// "an integer" and 3.5 as "a number".
std::string typeName(const json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a bool";
    if (j.is_number_integer() || j.is_number_unsigned()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Numbers as floats, clamped so that a huge literal cannot overflow the conversion.
float toFloat(const json& v) {
    // The value is read as a double and limited before narrowing, so 1e300 becomes 3.0e38, which
    // still fits a float.
    const double d = v.get<double>();
    return static_cast<float>(std::clamp(d, -3.0e38, 3.0e38));
}
// Integers that fit an int; false for anything else.
bool toInt(const json& v, int& out) {
    // is_number_integer is also true for unsigned values, so those are tested first and compared
    // in their own type; 3000000000 is refused here. On false, `out` is left untouched.
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > 2147483647ull) return false;
    } else if (!v.is_number_integer()) {
        return false;
    } else {
        const long long x = v.get<long long>();
        // The lower bound lets -2147483648 through, the smallest value an int holds.
        if (x < -2147483647ll - 1 || x > 2147483647ll) return false;
    }
    out = static_cast<int>(v.get<long long>());
    return true;
}

// Default stream formatting keeps six significant digits: 0.5 prints as 0.5, 1234567 as
// 1.23457e+06.
std::string numText(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

ContentReader::Shared::Shared(std::string d, std::vector<std::string>& e) : dir(std::move(d)), errors(e) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

void ContentReader::error(const Where& w, const std::string& field, const std::string& msg) {
    // Names and values quoted from the files: control bytes are shown, never sent to a terminal.
    s_.errors.push_back(printable(w.file + ": " + w.obj + ": " + (field.empty() ? "-" : field) + ": " + msg));
}

std::string ContentReader::rel(const std::string& sub) const { return s_.dir + "/" + sub; }

// Reads and parses a file once; null (with one error line) when it cannot.
const json* ContentReader::parseFile(const std::string& path, bool mustExist) {
    auto it = s_.parsed.find(path);
    // A path that failed before is found here as a null entry, so asking for it again adds no
    // second problem line.
    if (it != s_.parsed.end()) return it->second.get();
    // The entry is made before the file is opened, so every failure below leaves it null. Map
    // references stay valid when other entries are added.
    auto& slot = s_.parsed[path];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (mustExist) error({path}, "", "cannot read the file");
        return nullptr;
    }
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {  // in one read (a character at a time is slow in the browser)
        text.resize(size_t(size));
        in.read(text.data(), size);
        // Cuts the text to the bytes really read, in case the read came up short.
        text.resize(size_t(in.gcount()));
    }
    try {
        // The flags after the null callback make the parser throw on bad input and skip comments.
        slot = std::make_unique<json>(json::parse(text, nullptr, true, true));
    } catch (const json::parse_error& ex) {
        size_t byte = ex.byte == 0 ? 0 : std::min<size_t>(ex.byte - 1, text.size());
        int line = 1, col = 1;
        for (size_t i = 0; i < byte; ++i) {
            if (text[i] == '\n') { ++line; col = 1; } else { ++col; }
        }
        std::string why = ex.what();
        // Drops the library's own prefix, position included, up to the first ": " after "parse
        // error", since the line and column are given above.
        auto p = why.find(": ", why.find("parse error"));
        why = p == std::string::npos ? std::string("syntax error") : why.substr(p + 2);
        error({path}, "", "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + why);
    } catch (const std::exception& ex) {
        // Catches what is not a parse_error, such as a number too large for a double; no position
        // is worked out for it.
        error({path}, "", std::string("malformed JSON: ") + ex.what());
    }
    return slot.get();
}

// Names (file stems) of the files with `ext` in a content folder, sorted.
std::vector<std::string> ContentReader::listDir(const std::string& sub, const std::string& ext) const {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code instead of exceptions, a folder that cannot be opened gives an empty
    // list.
    fs::directory_iterator it(rel(sub), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        // A separate code is used so that one entry that cannot be examined is skipped without
        // ending the loop.
        if (!it->is_regular_file(ec2)) continue;
        const fs::path& p = it->path();
        // Art files keep their extension ("a.svg"), others lose it ("Hud.json" gives "Hud").
        if (p.extension() == ext) out.push_back(ext == ".svg" ? p.filename().string() : p.stem().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

bool ContentReader::checkObject(const json& j, const Where& w, const std::string& field) {
    if (j.is_object()) return true;
    error(w, field, "expected an object, got " + typeName(j));
    return false;
}

// `j` must already be known to be an object, as checkObject establishes, because key() throws on
// array elements.
void ContentReader::checkKeys(const json& j, std::initializer_list<const char*> allowed, const Where& w, const std::string& prefix) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* a : allowed) ok = ok || it.key() == a;
        if (!ok) error(w, prefix + it.key(), "unknown key");
    }
}

// The pointer refers into `j` and lasts only as long as that value stays in place.
const json* ContentReader::get(const json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// On false, `out` keeps what the caller put there, so a default set beforehand survives both an
// absent key and a bad value.
bool ContentReader::readNum(const json& o, const char* key, float& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    if (!v) return false;
    if (!v->is_number()) { error(w, prefix + key, "expected a number, got " + typeName(*v)); return false; }
    out = toFloat(*v);
    return true;
}

bool ContentReader::readInt(const json& o, const char* key, int& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    if (!v) return false;
    // A literal such as 2.0 is stored as floating point and is refused here, although its value is
    // whole.
    if (!v->is_number_integer() && !v->is_number_unsigned()) {
        error(w, prefix + key, "expected an integer, got " + typeName(*v));
        return false;
    }
    if (!toInt(*v, out)) { error(w, prefix + key, "integer out of range"); return false; }
    return true;
}

bool ContentReader::readBool(const json& o, const char* key, bool& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    if (!v) return false;
    if (!v->is_boolean()) { error(w, prefix + key, "expected a bool, got " + typeName(*v)); return false; }
    out = v->get<bool>();
    return true;
}

bool ContentReader::readStr(const json& o, const char* key, std::string& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    if (!v) return false;
    if (!v->is_string()) { error(w, prefix + key, "expected a string, got " + typeName(*v)); return false; }
    out = v->get<std::string>();
    return true;
}

// An array of `minN`..`maxN` numbers.
bool ContentReader::numbers(const json& v, size_t minN, size_t maxN, float* out, const Where& w, const std::string& field) {
    // The whole array is checked before anything is written, so a bad element never leaves `out`
    // half filled.
    bool ok = v.is_array() && v.size() >= minN && v.size() <= maxN;
    if (ok)
        for (const auto& x : v) ok = ok && x.is_number();
    if (!ok) {
        std::string want = minN == maxN ? std::to_string(minN) : std::to_string(minN) + " to " + std::to_string(maxN);
        error(w, field, "expected an array of " + want + " numbers");
        return false;
    }
    // Only the elements present are written; a shorter array leaves the caller's later entries as
    // they were.
    for (size_t i = 0; i < v.size(); ++i) out[i] = toFloat(v[i]);
    return true;
}

bool ContentReader::readVec2(const json& o, const char* key, Vec2& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    // Needs no initial values: numbers either fills both or fails.
    float f[2];
    if (!v || !numbers(*v, 2, 2, f, w, prefix + key)) return false;
    out = {f[0], f[1]};
    return true;
}

bool ContentReader::readVec3(const json& o, const char* key, Vec3& out, const Where& w, const std::string& prefix, float z) {
    const json* v = get(o, key);
    // The third entry holds the default, so [1, 2] with `z` 5 reads as (1, 2, 5).
    float f[3] = {0, 0, z};
    if (!v || !numbers(*v, 2, 3, f, w, prefix + key)) return false;
    out = {f[0], f[1], f[2]};
    return true;
}

bool ContentReader::readColor(const json& o, const char* key, Color& out, const Where& w, const std::string& prefix) {
    const json* v = get(o, key);
    // Alpha starts at 1, so a three-number color is opaque.
    float f[4] = {1, 1, 1, 1};
    if (!v || !numbers(*v, 3, 4, f, w, prefix + key)) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
}

}  // namespace eng::content
