/*
 * Turns a save file's JSON text into typed int and float maps, and those maps back into text.
 * readSave walks the top-level object with a Reader, passes the entries of the two sections to one
 * shared SectionReader, and keeps members it does not know as raw text for writeSave to put back.
 * Failures come in two sizes: a syntax error or a wrong version empties the result and makes the
 * whole text unreadable, while a bad entry is dropped or clamped with a note. The changed flag
 * tells the caller that writing the data back would differ from what was read.
 */
#include "platform/store/SaveFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Printable.h"

namespace eng {

namespace {

// A JSON reader over the whole text that never throws and keeps numbers as their text, so a
// number no C++ type can hold (1e400) spoils only its own key. Nesting is followed with an
// explicit stack: any depth is fine.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    size_t pos() const { return i_; }
    bool atEnd() const { return i_ >= s_.size(); }
    // Gives '\0' at the end, which a real zero byte in the text gives too, so code that must tell
    // them apart also asks atEnd().
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    const std::string& error() const { return error_; }
    // A view into the text given to the constructor, valid only as long as that text; callers that
    // keep it make a string.
    std::string_view slice(size_t from, size_t to) const { return s_.substr(from, to - from); }

    // Has no bounds check: callers test atEnd() first.
    void skip() { ++i_; }
    void skipBom() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    // Blanks are skipped before the test, so an error points at the offending character. Callers
    // that have already peeked at `c` pass an empty `what`, as the call cannot fail then.
    bool expect(char c, const char* what) {
        ws();
        if (peek() != c) return fail(what);
        ++i_;
        return true;
    }
    // Returns false so that callers can write `return fail(...)`. The first error stays, since it
    // is the one nearest the cause. The place reported is i_, so a caller must not move past the
    // fault before calling.
    bool fail(const std::string& what) {
        if (error_.empty()) {
            // Line and column of the place, counted in bytes from 1.
            size_t line = 1, col = 1;
            for (size_t k = 0; k < i_ && k < s_.size(); ++k) {
                if (s_[k] == '\n') ++line, col = 1;
                else ++col;
            }
            error_ = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                     (atEnd() ? std::string("the text ends early (") + what + ")" : what);
        }
        return false;
    }

    // A string at the current place; decoded into `out` when given.
    bool string(std::string* out) {
        if (peek() != '"') return fail("expected a string");
        ++i_;
        for (;;) {
            if (atEnd()) return fail("a string is not closed");
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            // JSON allows these only as escapes, so a raw line break in a string is an error.
            if (c < 0x20) return fail("a control character inside a string");
            if (c == '\\') {
                if (i_ + 1 >= s_.size()) return fail("a string is not closed");
                const char e = s_[i_ + 1];
                // Moves past the backslash and its letter now, so that hex4 finds its digits at
                // i_. The default case steps back so the error points at the backslash.
                i_ += 2;
                char plain = 0;
                switch (e) {
                    case '"': plain = '"'; break;
                    case '\\': plain = '\\'; break;
                    case '/': plain = '/'; break;
                    case 'b': plain = '\b'; break;
                    case 'f': plain = '\f'; break;
                    case 'n': plain = '\n'; break;
                    case 'r': plain = '\r'; break;
                    case 't': plain = '\t'; break;
                    case 'u': break;
                    default: i_ -= 2; return fail("an unknown escape in a string");
                }
                if (plain) {
                    if (out) *out += plain;
                    continue;
                }
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                // The low half is valid only after a high one, and the branch below consumes both
                // together, so one met here stands alone.
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a lone low surrogate in a string");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned lo = 0;
                    if (s_.substr(i_, 2) != "\\u") return fail("a high surrogate without its low half");
                    i_ += 2;
                    if (!hex4(lo)) return false;
                    if (lo < 0xDC00 || lo > 0xDFFF) return fail("a high surrogate without its low half");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                if (out) appendUtf8(*out, cp);
                continue;
            }
            // Goes one whole UTF-8 sequence at a time; a length of 0 is taken as invalid bytes.
            const size_t n = utf8Length(s_, i_);
            if (n == 0) return fail("bytes that are not UTF-8 inside a string");
            if (out) out->append(s_.substr(i_, n));
            i_ += n;
        }
    }

    // A number at the current place, as its text.
    bool number(std::string_view& text) {
        const size_t start = i_;
        if (peek() == '-') ++i_;
        // A leading zero ends the whole part, as JSON demands: for "012" this returns "0", and the
        // caller then fails on the 1 where it wants a comma or a bracket.
        if (peek() == '0') {
            ++i_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (isDigit(peek())) ++i_;
        } else {
            return fail("expected a digit");
        }
        if (peek() == '.') {
            ++i_;
            if (!isDigit(peek())) return fail("expected a digit after the point");
            while (isDigit(peek())) ++i_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!isDigit(peek())) return fail("expected a digit in the exponent");
            while (isDigit(peek())) ++i_;
        }
        // No conversion here: the caller decides between int, float and double once it knows the
        // key's type.
        text = s_.substr(start, i_ - start);
        return true;
    }

    // Any one JSON value, checked but not kept.
    bool skipValue() {
        std::vector<char> open;  // '{' or '[' per level
        for (;;) {
            ws();
            // A value starts here.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++i_;
                ws();
                // An empty container is already a complete value, so it is not pushed and goes
                // straight to the closing loop below.
                if (peek() == (c == '{' ? '}' : ']')) {
                    ++i_;
                } else {
                    open.push_back(c);
                    // Takes the name and colon of the first member, so that each turn of the outer
                    // loop starts at a value, in objects and arrays alike.
                    if (c == '{' && !memberName()) return false;
                    continue;
                }
            } else if (c == '"') {
                if (!string(nullptr)) return false;
            } else if (c == '-' || isDigit(c)) {
                std::string_view t;
                if (!number(t)) return false;
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (!literal()) return false;
            } else {
                return fail("expected a value");
            }
            // After a value: close what ends here, then go on to the next value.
            for (;;) {
                // The outermost value is complete. i_ stands right behind it, before any blanks,
                // so a slice up to pos() holds exactly the value.
                if (open.empty()) return true;
                ws();
                const char close = open.back() == '{' ? '}' : ']';
                if (peek() == close) {
                    ++i_;
                    open.pop_back();
                    continue;
                }
                if (peek() != ',') return fail(open.back() == '{' ? "expected ',' or '}'" : "expected ',' or ']'");
                ++i_;
                // After a comma another member or value must follow, so "[1,]" fails in the outer
                // loop with "expected a value".
                if (open.back() == '{' && !memberName()) return false;
                break;
            }
        }
    }

    // true, false or null.
    bool literal() {
        for (std::string_view w : {std::string_view("true"), std::string_view("false"), std::string_view("null")})
            if (s_.substr(i_, w.size()) == w) {
                // Only the word itself is matched: in "trueish" the rest is left for the caller,
                // which fails on it.
                i_ += w.size();
                return true;
            }
        return fail("expected a value");
    }

    // `"name" :` inside an object.
    bool memberName(std::string* name = nullptr) {
        ws();
        if (!string(name)) return false;
        return expect(':', "expected ':'");
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // Reads exactly four hex digits, and moves i_ only when all are good, so an error points at
    // the first digit.
    bool hex4(unsigned& cp) {
        if (i_ + 4 > s_.size()) return fail("a \\u escape needs four hex digits");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_ + static_cast<size_t>(k)];
            cp <<= 4;
            if (h >= '0' && h <= '9') cp |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') cp |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') cp |= static_cast<unsigned>(h - 'A' + 10);
            else return fail("a \\u escape needs four hex digits");
        }
        i_ += 4;
        return true;
    }
    // Spreads the code point over one to four bytes of UTF-8. 0xE9 takes two: 0xC0 | 3 = 0xC3,
    // then 0x80 | 0x29 = 0xA9. string() has already joined or refused surrogates, so none arrive
    // here.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string error_;
};

// Quotes a string for the save file and for notes. Bytes from 0x80 up pass through unchanged, so
// UTF-8 text stays readable.
std::string jsonString(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) out += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
        else out += ch;
    }
    return out + "\"";
}

// A value's text for a note: short, on one line (the layout's line breaks become spaces).
std::string shown(std::string_view raw) {
    constexpr size_t kMax = 40;
    std::string out;
    for (const char c : raw) {
        if (out.size() >= kMax) return out + "...";
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        // Leading blanks vanish and a run of them shrinks to one space, so a value laid out over
        // several lines as "[1,\n   2]" shows as "[1, 2]".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Null means the key is undeclared: it then has no range, and the section it stands in decides its
// type.
const StoreKeyRule* findRule(const std::vector<StoreKeyRule>& rules, std::string_view key) {
    for (const StoreKeyRule& r : rules)
        if (r.key == key) return &r;
    return nullptr;
}

// Shows the limits in the key's own type: 0 and 1 read "0.0 to 1.0" for a float key and "0 to 1"
// for an integer key.
std::string rangeText(const StoreKeyRule& r) {
    if (r.isFloat) return saveFloatText(static_cast<float>(r.min)) + " to " + saveFloatText(static_cast<float>(r.max));
    return std::to_string(static_cast<long long>(r.min)) + " to " + std::to_string(static_cast<long long>(r.max));
}

// One entry of a section, taken into `out` or dropped with a note.
class SectionReader {
public:
    // Holds references only, so all three objects must outlive the reader.
    SectionReader(const std::vector<StoreKeyRule>& rules, SaveData& out, SaveReading& result)
        : rules_(rules), out_(out), result_(result) {}

    void notNumber(const std::string& section, const std::string& key, std::string_view raw) {
        drop(section, key, raw, "is not a number");
    }

    void number(const std::string& section, const std::string& key, std::string_view text) {
        const StoreKeyRule* rule = findRule(rules_, key);
        const bool inFloat = section == "float";
        // A declared type beats the section: an integer key found under "float" as 120.0 is stored
        // as the integer 120.
        const bool wantFloat = rule ? rule->isFloat : inFloat;
        if (rule && rule->isFloat != inFloat) result_.changed = true;  // it moves to its own section
        double d = 0;
        const auto rd = std::from_chars(text.data(), text.data() + text.size(), d);
        // A number too large for a double, such as 1e400, fails the conversion and leaves d at 0,
        // so d counts only when this is true.
        const bool finite = rd.ec == std::errc() && std::isfinite(d);
        if (wantFloat) {
            float f = 0;
            // Converted from the text directly, because going through double would round twice and
            // could end on a neighbouring float.
            const auto rf = std::from_chars(text.data(), text.data() + text.size(), f);
            const bool fits = rf.ec == std::errc() && std::isfinite(f);
            if (rule) {
                // 1e39 does not fit a float but does fit a double, so for a declared key it can
                // still be compared with the range and clamped. Only a number neither type can
                // hold is dropped.
                if (!fits && !finite) return drop(section, key, text, "is not a number the store can hold");
                const double v = fits ? static_cast<double>(f) : d;
                if (v < rule->min || v > rule->max) {
                    f = static_cast<float>(v < rule->min ? rule->min : rule->max);
                    note(section, key, shown(text) + " is outside what the game stores (" + rangeText(*rule) +
                                           "); read as " + saveFloatText(f));
                } else {
                    // A value too tiny for a float, such as 1e-50, can also get here through d and
                    // becomes 0.
                    f = static_cast<float>(v);  // inside a float's range here
                }
            } else if (!fits) {
                // Without a rule there is no range to clamp into, so the value is lost instead.
                return drop(section, key, text, "does not fit a 32-bit float");
            }
            keep(section, key, rule, true, 0, f);
            return;
        }
        // An integer: a whole number, also when written as a float ("120.0", "1.2e2").
        const bool plain = text.find_first_of(".eE") == std::string_view::npos;
        long long n = 0;
        bool exact = false;  // n holds the value
        if (plain) {
            const auto rn = std::from_chars(text.data(), text.data() + text.size(), n);
            // On overflow from_chars leaves n at 0, so n may be used only when exact is true.
            exact = rn.ec == std::errc();
        } else {
            if (!finite) return drop(section, key, text, "is not a number the store can hold");
            if (d != std::trunc(d)) return drop(section, key, text, "is not a whole number");
            // Stays below the largest long long, about 9.22e18, because converting a larger double
            // is undefined behaviour.
            if (std::fabs(d) < 9.0e18) {
                n = static_cast<long long>(d);
                exact = true;
            }
            result_.changed = true;  // written back as an integer
        }
        if (rule) {
            // Out of reach of long long, the sign says which end it is nearest.
            const bool low = exact ? n < static_cast<long long>(rule->min) : text.front() == '-';
            const bool high = exact ? n > static_cast<long long>(rule->max) : text.front() != '-';
            // With a range of 0 to 100, the text 1e30 is not exact and has no minus sign, so it
            // counts as high and is read as 100.
            if (low || high) {
                n = static_cast<long long>(low ? rule->min : rule->max);
                note(section, key, shown(text) + " is outside what the game stores (" + rangeText(*rule) +
                                       "); read as " + std::to_string(n));
            }
        } else if (!exact || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
            return drop(section, key, text, "does not fit a 32-bit integer");
        }
        keep(section, key, rule, false, static_cast<int>(n), 0);
    }

private:
    // Each note also sets changed, so a value that was altered or dropped causes a write. The key
    // is quoted and escaped because it may hold line breaks.
    void note(const std::string& section, const std::string& key, const std::string& what) {
        result_.notes.push_back(section + "." + jsonString(key) + ": " + what);
        result_.changed = true;
    }
    void drop(const std::string& section, const std::string& key, std::string_view raw, const std::string& why) {
        note(section, key, shown(raw) + " " + why + "; dropped");
    }

    // A key given twice (in one section or in both) keeps one value: the one in the key's own
    // section (declared type; "int" for undeclared keys), else the later one.
    void keep(const std::string& section, const std::string& key, const StoreKeyRule* rule, bool isFloat, int i,
              float f) {
        // Says whether the entry stands in the section where its key belongs, which decides
        // between duplicates below.
        const bool own = rule ? rule->isFloat == (section == "float") : section == "int";
        auto it = origin_.find(key);
        if (it != origin_.end()) {
            // An undeclared key with 1.5 under "float" and 2 under "int" ends as the integer 2 in
            // either order: the value under "int" is own, so it replaces the other or is kept
            // against it. When both are own or neither is, the later one wins.
            if (it->second.own && !own) {
                note(section, key, "the key is also in \"" + it->second.section + "\"; this value is dropped");
                return;
            }
            note(it->second.section, key,
                 "the key is given again in \"" + section + "\"; the earlier value is dropped");
            // The earlier value may be in the other map, so both are cleared; a key must never be
            // in the two maps at once.
            out_.ints.erase(key);
            out_.floats.erase(key);
        }
        // Only accepted values are recorded, so a dropped entry never displaces a good one for the
        // same key.
        origin_[key] = {section, own};
        if (isFloat) out_.floats[key] = f;
        else out_.ints[key] = i;
    }

    // Where the value now held for a key came from, and whether that was the key's own section.
    struct Origin {
        std::string section;
        bool own = false;
    };
    const std::vector<StoreKeyRule>& rules_;
    SaveData& out_;
    SaveReading& result_;
    // Covers both sections, which is how a key given in "int" and again in "float" is noticed.
    std::map<std::string, Origin, std::less<>> origin_;
};

// Reads one section from its opening to its closing brace. False means broken JSON, with the
// reason in the Reader; an unsuitable value costs only its own key.
bool readSection(Reader& r, const std::string& section, SectionReader& keys) {
    if (!r.expect('{', "expected '{'")) return false;
    r.ws();
    if (r.peek() == '}') {
        r.expect('}', "");
        return true;
    }
    for (;;) {
        std::string key;
        if (!r.memberName(&key)) return false;
        r.ws();
        const char c = r.peek();
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::string_view text;
            if (!r.number(text)) return false;
            keys.number(section, key, text);
        } else {
            // A value of another kind, even a nested object, is passed over whole, so the
            // following keys are still read.
            const size_t from = r.pos();
            if (!r.skipValue()) return false;
            keys.notNumber(section, key, r.slice(from, r.pos()));
        }
        r.ws();
        if (r.peek() == '}') return r.expect('}', "");
        if (!r.expect(',', "expected ',' or '}'")) return false;
    }
}

}  // namespace

SaveReading readSave(std::string_view text, const std::vector<StoreKeyRule>& rules, SaveData& out) {
    out = SaveData{};
    SaveReading result;
    // Throws away entries and notes gathered before the fault, so the caller never gets half a
    // save together with an error.
    auto unreadable = [&](std::string why) {
        out = SaveData{};
        result = SaveReading{};
        result.readable = false;
        result.problem = std::move(why);
        return result;
    };
    // PersistentStore::open stops reading once it passes this limit, so the size named here can be
    // less than the file's.
    if (text.size() > kMaxSaveFileBytes)
        return unreadable("too large for a save file (" + std::to_string(text.size()) + " bytes)");
    Reader r(text);
    r.skipBom();
    r.ws();
    if (r.atEnd()) return unreadable("the file is empty");
    if (r.peek() != '{') {
        // Starts again from the beginning to tell valid JSON of another kind, such as [1, 2], from
        // text that is not JSON.
        Reader any(text);
        any.skipBom();
        if (any.skipValue() && (any.ws(), any.atEnd())) return unreadable("not a JSON object");
        return unreadable("not JSON: " + any.error());
    }
    r.expect('{', "");
    // One instance serves the whole text, also when a section appears twice, so duplicates are
    // found wherever they stand.
    SectionReader keys(rules, out, result);
    bool sawVersion = false;
    // Judged only after the whole text has been read, so a syntax error is reported ahead of a
    // wrong version.
    std::string badVersion;  // the version given, when it is not 1
    r.ws();
    if (r.peek() == '}') {
        r.expect('}', "");
    } else {
        for (;;) {
            std::string name;
            if (!r.memberName(&name)) return unreadable("not JSON: " + r.error());
            r.ws();
            if (name == "version") {
                const size_t from = r.pos();
                std::string_view number;
                double v = 0;
                const char c = r.peek();
                const bool isNumber = c == '-' || (c >= '0' && c <= '9');
                if (isNumber ? !r.number(number) : !r.skipValue()) return unreadable("not JSON: " + r.error());
                // If the conversion fails, v keeps its 0 and the version counts as unknown. Since
                // the comparison is by value, 1.0 passes as 1.
                if (isNumber) std::from_chars(number.data(), number.data() + number.size(), v);
                // Given twice, the last one counts (as for any JSON field).
                badVersion = !isNumber || v != 1 ? shown(r.slice(from, r.pos())) : std::string();
                sawVersion = true;
            } else if (name == "int" || name == "float") {
                if (r.peek() == '{') {
                    if (!readSection(r, name, keys)) return unreadable("not JSON: " + r.error());
                } else {
                    const size_t from = r.pos();
                    if (!r.skipValue()) return unreadable("not JSON: " + r.error());
                    // There is no key to name, so this bypasses SectionReader::note and has to set
                    // changed itself.
                    result.notes.push_back(jsonString(name) + ": " + shown(r.slice(from, r.pos())) +
                                           " is not an object of keys; dropped");
                    result.changed = true;
                }
            } else {
                const size_t from = r.pos();
                if (!r.skipValue()) return unreadable("not JSON: " + r.error());
                // The value is copied as its exact source text, numbers and layout included, and
                // so survives a load and save unaltered.
                out.extras.emplace_back(std::move(name), std::string(r.slice(from, r.pos())));
            }
            r.ws();
            if (r.peek() == '}') {
                r.expect('}', "");
                break;
            }
            if (!r.expect(',', "expected ',' or '}'")) return unreadable("not JSON: " + r.error());
        }
    }
    r.ws();
    // Zero bytes after the object are a file system's padding after a crash, not data.
    if (r.peek() == '\0' && !r.atEnd()) {
        // Blanks may be mixed with the zero bytes. Anything else stops the loop short of the end,
        // and the check below then refuses the text.
        while (!r.atEnd() && (r.peek() == '\0' || r.peek() == ' ' || r.peek() == '\n' || r.peek() == '\r' ||
                              r.peek() == '\t'))
            r.skip();
        if (r.atEnd()) result.changed = true;  // written back without them
    }
    if (!r.atEnd()) {
        r.fail("text after the end of the object");
        return unreadable("not JSON: " + r.error());
    }
    // Unreadable rather than merely noted, so the caller does not take data in a layout it does
    // not know and later write over it.
    if (!badVersion.empty()) return unreadable("unknown version " + badVersion + " (this game reads version 1)");
    if (!sawVersion) result.changed = true;  // written back with its version
    return result;
}

// The text for a float in the save file and in notes; it is always a finite JSON number.
std::string saveFloatText(float v) {
    if (std::isnan(v)) v = 0;  // JSON has no NaN or infinity; clamp rather than write a broken file
    if (std::isinf(v)) v = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    char buf[64];
    // Without a format, to_chars gives the shortest text that reads back as the same float, so
    // 0.1f is written as 0.1 and repeated saves do not drift.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Keeps a whole value recognisable as a float: 3 becomes "3.0", while "1e+20" already has its
    // exponent and stays as it is.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The maps are sorted by key, so equal contents give equal text whatever order the values were set
// in.
std::string writeSave(const SaveData& data) {
    std::string s = "{\"version\": 1, \"int\": {";
    bool first = true;
    for (const auto& [k, v] : data.ints) {
        if (!first) s += ", ";
        first = false;
        s += jsonString(k) + ": " + std::to_string(v);
    }
    s += "}, \"float\": {";
    first = true;
    for (const auto& [k, v] : data.floats) {
        if (!first) s += ", ";
        first = false;
        s += jsonString(k) + ": " + saveFloatText(v);
    }
    s += "}";
    // The text goes in unescaped because it is already JSON that skipValue checked on reading;
    // only the name was decoded and must be quoted again.
    for (const auto& [name, text] : data.extras) s += ", " + jsonString(name) + ": " + text;
    s += "}";
    return s;
}

}  // namespace eng
