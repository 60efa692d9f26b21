// The readable form of content files (see ContentFormat.h for the rules): a small parser that
// keeps comments, blank lines and the exact text of every number and string, and a printer that
// lays the tree out again.
#include "platform/content/ContentFormat.h"

#include "platform/content/ContentReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace eng::content {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// ---------------------------------------------------------------------------------------------
// Known records and their key orders

enum Rec {
    kNone, kSceneFile, kObject, kSprite, kRepeat, kBody, kCollider, kAnimator, kAudio, kCamera, kCanvas, kRect,
    kText, kImage, kButton, kListener, kSlider, kScript, kController, kState, kClip, kCurve, kEvent, kTransition,
    kRecipe, kPart, kSequence, kRecCount
};

// A key of a record, and the record its value is (an array's elements, when it is an array).
struct Field {
    const char* key;
    Rec child = kNone;
};

const std::vector<Field>& fieldsOf(Rec r) {
    static const std::vector<Field> table[kRecCount] = {
        /* kNone */ {},
        /* kSceneFile */ {{"objects", kObject}},
        /* kObject */
        {{"include"}, {"name"}, {"tag"}, {"active"}, {"position"}, {"rotation"}, {"scale"}, {"template"},
         {"sprite", kSprite}, {"body", kBody}, {"colliders", kCollider}, {"animator", kAnimator}, {"audio", kAudio},
         {"camera", kCamera}, {"canvas", kCanvas}, {"rect", kRect}, {"text", kText}, {"image", kImage},
         {"button", kButton}, {"slider", kSlider}, {"scripts", kScript}, {"children", kObject}},
        /* kSprite */ {{"art"}, {"size"}, {"order"}, {"color"}, {"enabled"}, {"repeat", kRepeat}},
        /* kRepeat */ {{"axis"}, {"count"}, {"length"}, {"wrap"}},
        /* kBody */ {{"kinematic"}, {"gravityScale"}, {"freezeX"}},
        /* kCollider */ {{"circle"}, {"box"}, {"offset"}, {"trigger"}, {"enabled"}},
        /* kAnimator */ {{"controller"}, {"rootMotion"}, {"unscaled"}},
        /* kAudio */ {{"clip"}, {"volume"}, {"loop"}, {"playOnActivate"}, {"enabled"}},
        /* kCamera */ {{"size"}, {"background"}},
        /* kCanvas */ {{"order"}},
        /* kRect */ {{"anchor"}, {"pivot"}, {"size"}, {"position"}, {"blocksInput"}},
        /* kText */ {{"text"}, {"size"}, {"color"}, {"align"}, {"bold"}, {"outline"}, {"enabled"}},
        /* kImage */ {{"art"}, {"color"}, {"fill"}, {"enabled"}, {"order"}},
        /* kButton */ {{"interactable"}, {"onClick", kListener}},
        /* kListener */ {{"target"}, {"method"}},
        /* kSlider */ {{"value"}},
        /* kScript */ {{"class"}, {"fields"}},
        /* kController */ {{"default"}, {"triggers"}, {"states", kState}, {"transitions", kTransition}},
        /* kState */ {{"name"}, {"loop"}, {"speed"}, {"clip", kClip}},
        /* kClip */ {{"length"}, {"curves", kCurve}, {"events", kEvent}},
        /* kCurve */ {{"path"}, {"property"}, {"keys"}},
        /* kEvent */ {{"time"}, {"method"}},
        /* kTransition */ {{"from"}, {"to"}, {"trigger"}, {"atEnd"}},
        /* kRecipe */ {{"volume"}, {"loop"}, {"parts", kPart}, {"sequences", kSequence}},
        /* kPart */ {{"wave"}, {"freq"}, {"freqEnd"}, {"start"}, {"duration"}, {"attack"}, {"release"}, {"gain"}},
        /* kSequence */ {{"wave"}, {"bpm"}, {"start"}, {"gain"}, {"attack"}, {"release"}, {"notes"}},
    };
    return table[r];
}

Rec rootRec(FileKind k) {
    switch (k) {
        case FileKind::Scene: return kSceneFile;
        case FileKind::SceneParts: return kObject;  // an array of objects
        case FileKind::Template: return kObject;
        case FileKind::Anim: return kController;
        case FileKind::Sound: return kRecipe;
        default: return kNone;
    }
}

// ---------------------------------------------------------------------------------------------
// The tree

struct Comment {
    std::string text;          // "// ..." or "/* ... */" as written (line comments without trailing spaces)
    bool block = false;        // a /* */ comment
    bool blankBefore = false;  // a blank line came before it
};

struct Node;

struct Item {
    std::string key;                 // as written, with its quotes; empty in an array
    std::unique_ptr<Node> value;
    std::vector<Comment> lead;       // comments on their own lines before it
    std::vector<std::string> trail;  // comments after it on its last line
    bool blankBefore = false;        // a blank line before it (or before its first comment)
};

struct Node {
    enum Kind { Scalar, Object, Array } kind = Scalar;
    std::string raw;            // a scalar as written
    std::vector<Item> items;    // members or elements
    std::vector<Comment> tail;  // comments before the closing bracket
};

// The text has already been read by the JSON parser, so it is well formed; this parser only
// has to keep what that one throws away.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    // Comments and white space up to the next token; returns whether a blank line came right
    // before that token.
    bool gather(std::vector<Comment>& into) {
        int newlines = 0;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\n') {
                ++newlines;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (startsComment()) {
                Comment cm = readComment();
                cm.blankBefore = newlines >= 2;
                into.push_back(std::move(cm));
                newlines = 0;
            } else {
                break;
            }
        }
        return newlines >= 2;
    }

    // Comments on the rest of the current line.
    void trailing(std::vector<std::string>& into) {
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (startsComment()) {
                into.push_back(readComment().text);
            } else {
                break;
            }
        }
    }

    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }

    void value(Node& n) {
        const char c = peek();
        if (c == '{' || c == '[') {
            container(n, c == '{');
        } else if (c == '"') {
            n.kind = Node::Scalar;
            n.raw = stringToken();
        } else {
            n.kind = Node::Scalar;
            const size_t s = i_;
            while (i_ < t_.size() && std::string_view(" \t\r\n,]}:/").find(t_[i_]) == std::string_view::npos) ++i_;
            n.raw = std::string(t_.substr(s, i_ - s));
        }
    }

private:
    bool startsComment() const {
        return t_[i_] == '/' && i_ + 1 < t_.size() && (t_[i_ + 1] == '/' || t_[i_ + 1] == '*');
    }

    Comment readComment() {
        Comment c;
        const size_t s = i_;
        if (t_[i_ + 1] == '/') {
            c.block = false;
            while (i_ < t_.size() && t_[i_] != '\n') ++i_;
            size_t e = i_;
            while (e > s && (t_[e - 1] == ' ' || t_[e - 1] == '\t' || t_[e - 1] == '\r')) --e;
            c.text = std::string(t_.substr(s, e - s));
        } else {
            c.block = true;
            const size_t end = t_.find("*/", i_ + 2);
            i_ = end == std::string_view::npos ? t_.size() : end + 2;
            c.text = std::string(t_.substr(s, i_ - s));
        }
        return c;
    }

    std::string stringToken() {
        const size_t s = i_++;
        while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
        ++i_;
        return std::string(t_.substr(s, std::min(i_, t_.size()) - s));
    }

    void container(Node& n, bool object) {
        n.kind = object ? Node::Object : Node::Array;
        const char close = object ? '}' : ']';
        ++i_;  // the opening bracket
        std::vector<Comment> carry;  // comments met after an item, for the next one
        for (;;) {
            std::vector<Comment> pre = std::move(carry);
            carry.clear();
            const bool blank = gather(pre);
            if (peek() == close || peek() == '\0') {
                n.tail = std::move(pre);
                ++i_;
                return;
            }
            Item it;
            it.blankBefore = pre.empty() ? blank : pre.front().blankBefore;
            it.lead = std::move(pre);
            it.value = std::make_unique<Node>();
            if (object) {
                it.key = stringToken();
                gather(it.lead);  // between the key and the colon
                ++i_;             // ':'
                gather(it.lead);  // between the colon and the value
            }
            value(*it.value);
            trailing(it.trail);
            gather(carry);
            if (peek() == ',') {
                ++i_;
                trailing(it.trail);
            }
            n.items.push_back(std::move(it));
        }
    }

    std::string_view t_;
    size_t i_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The printer

bool hasComments(const Node& n) {
    if (!n.tail.empty()) return true;
    for (const Item& it : n.items)
        if (!it.lead.empty() || !it.trail.empty() || hasComments(*it.value)) return true;
    return false;
}

int objectCount(const Node& n) {
    int c = n.kind == Node::Object ? 1 : 0;
    for (const Item& it : n.items) c += objectCount(*it.value);
    return c;
}

std::string_view bareKey(const std::string& raw) {
    if (raw.size() >= 2 && raw.find('\\') == std::string::npos) return std::string_view(raw).substr(1, raw.size() - 2);
    return {};
}

// The record the value of `key` in a record `r` is (kNone when not known).
Rec childRec(Rec r, const std::string& key) {
    const std::string_view k = bareKey(key);
    for (const Field& f : fieldsOf(r))
        if (k == f.key) return f.child;
    return kNone;
}

// The members of an object of record `r` in their printed order: the known keys by their rank,
// then the others as written.
std::vector<const Item*> ordered(const Node& n, Rec r) {
    std::vector<const Item*> out;
    out.reserve(n.items.size());
    for (const Item& it : n.items) out.push_back(&it);
    if (n.kind != Node::Object) return out;
    const auto& fields = fieldsOf(r);
    auto rank = [&](const Item* it) {
        const std::string_view k = bareKey(it->key);
        for (size_t i = 0; i < fields.size(); ++i)
            if (k == fields[i].key) return i;
        return fields.size();
    };
    std::stable_sort(out.begin(), out.end(), [&](const Item* a, const Item* b) { return rank(a) < rank(b); });
    return out;
}

std::string joinTrail(const std::vector<std::string>& t) {
    std::string s;
    for (const std::string& c : t) s += (s.empty() ? "" : " ") + c;
    return s;
}

class Printer {
public:
    std::string out;

    void header(const std::vector<Comment>& cs, int indent) {
        for (size_t i = 0; i < cs.size(); ++i) {
            if (i > 0 && cs[i].blankBefore) out += '\n';
            comment(cs[i], indent);
        }
    }

    // One member or element: its comments, then the value from the column `indent`.
    void item(const Item& it, Rec rec, int indent, bool last) {
        header(it.lead, indent);
        const std::string head = std::string(size_t(indent), ' ') + (it.key.empty() ? "" : it.key + ": ");
        const std::string comma = last ? "" : ",";
        const std::string trail = joinTrail(it.trail);
        const Node& v = *it.value;
        const std::optional<std::string> f = flat(v, rec);
        // A scalar cannot break: it stays on its line, however long.
        if (f && (v.kind == Node::Scalar || head.size() + f->size() + comma.size() <= kWidth)) {
            std::string line = head + *f + comma;
            if (!trail.empty() && !fits(line.size() + 1 + trail.size())) {
                trailAbove(trail, indent);
                out += line + '\n';
            } else {
                out += line + (trail.empty() ? "" : " " + trail) + '\n';
            }
            return;
        }
        // Laid out over several lines; the trail goes after the closing bracket if it fits there.
        const bool trailFits = trail.empty() || fits(size_t(indent) + 1 + comma.size() + 1 + trail.size());
        if (!trailFits) trailAbove(trail, indent);
        const bool object = v.kind == Node::Object;
        out += head + (object ? "{" : "[") + '\n';
        if (!object && fillable(v, rec)) {
            fill(v, rec, indent + 2);
        } else {
            const std::vector<const Item*> items = ordered(v, rec);
            for (size_t i = 0; i < items.size(); ++i) {
                if (i > 0 && items[i]->blankBefore) out += '\n';
                item(*items[i], object ? childRec(rec, items[i]->key) : rec, indent + 2,
                     i + 1 == items.size());
            }
        }
        if (!v.tail.empty()) {
            if (!v.items.empty() && v.tail.front().blankBefore) out += '\n';
            header(v.tail, indent + 2);
        }
        out += std::string(size_t(indent), ' ') + (object ? "}" : "]") + comma +
               (trail.empty() || !trailFits ? "" : " " + trail) + '\n';
    }

private:
    static constexpr size_t kWidth = size_t(kFormWidth);
    static bool fits(size_t columns) { return columns <= kWidth; }

    // The value on one line, or nothing when it must not be (a comment inside, or two objects).
    std::optional<std::string> flat(const Node& n, Rec rec) const {
        if (hasComments(n) || objectCount(n) > 1) return std::nullopt;
        return flatText(n, rec);
    }

    static std::string flatText(const Node& n, Rec rec) {
        if (n.kind == Node::Scalar) return n.raw;
        const bool object = n.kind == Node::Object;
        std::string s = object ? "{" : "[";
        const std::vector<const Item*> items = ordered(n, rec);
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0) s += ", ";
            if (object) s += items[i]->key + ": ";
            s += flatText(*items[i]->value, object ? childRec(rec, items[i]->key) : rec);
        }
        return s + (object ? "}" : "]");
    }

    // An array of plain values (numbers, strings, arrays of them), which fills its lines.
    static bool fillable(const Node& n, Rec) {
        if (n.items.empty() || hasComments(n)) return false;
        for (const Item& it : n.items) {
            if (it.value->kind == Node::Object) return false;
            if (it.value->kind == Node::Array)
                for (const Item& e : it.value->items)
                    if (e.value->kind != Node::Scalar) return false;
        }
        return true;
    }

    void fill(const Node& n, Rec rec, int indent) {
        std::string line;
        for (size_t i = 0; i < n.items.size(); ++i) {
            const std::string e = flatText(*n.items[i].value, rec) + (i + 1 < n.items.size() ? "," : "");
            if (!line.empty() && !fits(line.size() + 1 + e.size())) {
                out += line + '\n';
                line.clear();
            }
            line += line.empty() ? std::string(size_t(indent), ' ') + e : " " + e;
        }
        if (!line.empty()) out += line + '\n';
    }

    // A comment that would not fit after its value goes on its own line(s) above it.
    void trailAbove(const std::string& text, int indent) {
        Comment c;
        c.text = text;
        c.block = text.rfind("/*", 0) == 0;
        comment(c, indent);
    }

    // A comment on its own line(s); a `//` line too long for the width is wrapped at spaces.
    void comment(const Comment& c, int indent) {
        const std::string pad(size_t(indent), ' ');
        if (c.block || fits(pad.size() + c.text.size())) {
            out += pad + c.text + '\n';
            return;
        }
        std::istringstream words(c.text.substr(2));
        std::string w, line = pad + "//";
        bool any = false;
        while (words >> w) {
            if (any && !fits(line.size() + 1 + w.size())) {
                out += line + '\n';
                line = pad + "//";
            }
            line += " " + w;
            any = true;
        }
        out += line + '\n';
    }
};

// The JSON parser's complaint as "malformed JSON at line L, column C: ..." (the content check's words).
std::string malformed(std::string_view text, const json::parse_error& ex) {
    const size_t byte = ex.byte == 0 ? 0 : std::min<size_t>(ex.byte - 1, text.size());
    int line = 1, col = 1;
    for (size_t i = 0; i < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    std::string why = ex.what();
    const auto p = why.find(": ", why.find("parse error"));
    why = p == std::string::npos ? std::string("syntax error") : why.substr(p + 2);
    return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + why;
}

// Replaces the file through a temporary beside it, so a failed write leaves the old one whole.
bool writeAtomically(const fs::path& p, const std::string& text) {
    const fs::path tmp = p.string() + ".formatting";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        if (!o) return false;
        o << text;
        o.flush();
        if (!o) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

// How deeply brackets nest (outside strings and comments); the tree is walked recursively, so a
// file nested deeper than any content needs is refused rather than overflowing the stack.
constexpr int kMaxDepth = 200;
int nesting(std::string_view t) {
    int depth = 0, most = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') {
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            const size_t e = t.find("*/", i + 2);
            i = e == std::string_view::npos ? t.size() : e + 1;
        } else if (c == '[' || c == '{') {
            most = std::max(most, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return most;
}

}  // namespace

FileKind fileKindOf(std::string_view path) {
    auto under = [&](std::string_view folder) {
        return path.rfind(folder, 0) == 0 && path.find('/', folder.size()) == std::string_view::npos;
    };
    if (under("scenes/parts/")) return FileKind::SceneParts;
    if (under("scenes/")) return FileKind::Scene;
    if (under("templates/")) return FileKind::Template;
    if (under("anims/")) return FileKind::Anim;
    if (under("sound/")) return FileKind::Sound;
    return FileKind::Plain;
}

bool formatContent(std::string_view text, FileKind kind, std::string& out, std::string& error) {
    json before;
    try {
        before = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& ex) {
        error = malformed(text, ex);
        return false;
    }
    if (nesting(text) > kMaxDepth) {
        error = "nested deeper than " + std::to_string(kMaxDepth) + " levels (left as it is)";
        return false;
    }
    Parser p(text);
    std::vector<Comment> head, foot;
    const bool blankBeforeRoot = p.gather(head);
    Item root;
    root.value = std::make_unique<Node>();
    p.value(*root.value);
    p.trailing(root.trail);
    const bool blankBeforeFoot = p.gather(foot);
    (void)blankBeforeFoot;

    Printer pr;
    pr.header(head, 0);
    if (!head.empty() && blankBeforeRoot) pr.out += '\n';
    pr.item(root, rootRec(kind), 0, true);
    if (!foot.empty()) {
        if (foot.front().blankBefore) pr.out += '\n';
        pr.header(foot, 0);
    }
    // Nothing may change what the file says.
    bool same = false;
    try {
        same = json::parse(pr.out, nullptr, true, true) == before;
    } catch (const json::parse_error&) {
    }
    if (!same) {
        error = "the formatter would change what the file says (left as it is)";
        return false;
    }
    out = std::move(pr.out);
    return true;
}

FormReport formatContentDir(const std::string& dir, bool write) {
    FormReport r;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && it->path().extension() == ".json") files.push_back(it->path());
    }
    if (ec) r.problems.push_back(dir + ": -: -: cannot read the folder (" + ec.message() + ")");
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        ++r.files;
        const std::string name = f.string();
        std::string text, formatted, why;
        if (!readContentFile(name, text, why)) {
            r.problems.push_back(name + ": -: -: " + why);
            continue;
        }
        const std::string rel = fs::relative(f, dir, ec).generic_string();
        if (!formatContent(text, fileKindOf(rel), formatted, why)) {
            r.problems.push_back(name + ": -: -: " + why);
            continue;
        }
        if (formatted == text) continue;
        size_t at = 0;
        while (at < text.size() && at < formatted.size() && text[at] == formatted[at]) ++at;
        const long line = 1 + std::count(text.begin(), text.begin() + long(at), '\n');
        r.changed.push_back(name + ": -: -: not in the content form from line " + std::to_string(line) +
                            " (zundo --format-content lays it out)");
        if (write && !writeAtomically(f, formatted)) r.problems.push_back(name + ": -: -: cannot write the file");
    }
    return r;
}

}  // namespace eng::content
