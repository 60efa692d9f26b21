// The readable form of content files: the layout rules on small samples, comments kept, the
// meaning never changed, and the real content folder in that form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/content/ContentFormat.h"

using namespace eng::content;
namespace fs = std::filesystem;

namespace {

// Feeds small inputs and the real content folder to the formatter and compares the results with
// fixed texts or with the input's own meaning. The table tests go through formatted() twice, since
// laid-out text has to come back unchanged. split() is a small scanner of its own that separates
// code from comments, so that comment words, braces and line widths are judged without relying on
// the formatter. Folder runs use formatContentDir, whose second argument decides between checking
// only (false) and writing (true). The writing run works on a temporary folder named after the
// process, while the real folder is only read.
const std::string kContent = std::string(ZUNDO_SOURCE_DIR) + "/content";

// A refused input is recorded as a failure together with the error and the text, but the test goes
// on with whatever `out` holds. The fatal ASSERT macros can't be used here because the function
// returns a value.
std::string formatted(const std::string& in, FileKind kind = FileKind::Plain) {
    std::string out, err;
    EXPECT_TRUE(formatContent(in, kind, out, err)) << err << "\n" << in;
    return out;
}

// Binary mode keeps line ends and every other byte as stored, which the byte-for-byte comparisons
// need. A file that can't be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The parent folders come first because ofstream doesn't create them. The stream is a temporary,
// so the file is closed by the end of the statement and can be read at once.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// What a text holds outside its strings and comments (strings read as ""), and the words of its
// comments in order. A plain scan (std::regex is far too slow for whole files in a debug build).
struct Split {
    // Brackets, commas, spaces and line ends all stay here, so braces can be counted without being
    // misled by text in strings or comments.
    std::string code;
    std::vector<std::string> commentWords;
};
// One pass with a branch for each kind of text. For example, "a\"b": 1, // x y gives the code "":
// 1, (with the space before the comment kept) and the words x and y. Strings are tested first and
// skipped whole, so a // inside one never starts a comment.
Split split(const std::string& t) {
    Split out;
    std::string comment;
    // Comments are compared as words, not as text, because the formatter may wrap a long line
    // comment at other places. Splitting on whitespace makes both layouts give the same list.
    auto words = [&] {
        std::istringstream ws(comment);
        for (std::string w; ws >> w;) out.commentWords.push_back(w);
        comment.clear();
    };
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '"') {
            // The character after a backslash is skipped, so an escaped quote doesn't end the
            // string. The scan stops on the closing quote, and the outer loop's step then moves
            // past it.
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
            out.code += "\"\"";
        } else if (t.compare(i, 2, "//") == 0) {
            // A comment on the last line may have no line end; find then gives npos and min turns
            // that into the text's size. Setting i to e - 1 makes the loop's step land on the line
            // end, which so stays in the code.
            const size_t e = std::min(t.find('\n', i), t.size());
            comment = t.substr(i + 2, e - i - 2);
            words();
            i = e - 1;
        } else if (t.compare(i, 2, "/*") == 0) {
            const size_t e = std::min(t.find("*/", i + 2), t.size());
            comment = t.substr(i + 2, e - i - 2);
            words();
            i = e + 1;
        } else {
            out.code += t[i];
        }
    }
    return out;
}
std::vector<std::string> commentWords(const std::string& text) { return split(text).commentWords; }

// A line that is one string value (a key and a string, an array element): the one thing that may
// pass the width.
bool oneString(const std::string& line) {
    // A line with a comment after its string doesn't match, because the space before the comment
    // stays in the code. Such a line must therefore keep the width.
    const std::string c = split(line).code;
    const size_t a = c.find_first_not_of(' ');
    std::string rest = a == std::string::npos ? "" : c.substr(a);
    // Cuts one key off the front: after split() a key, its colon and the space are always these
    // four characters. What is left has to be a single string, with or without a comma.
    if (rest.rfind("\"\": ", 0) == 0) rest = rest.substr(4);
    return rest == "\"\"" || rest == "\"\",";
}

// Directory iteration has no set order, so the list is sorted to make failures come in the same
// order on each run.
std::vector<fs::path> contentFiles() {
    std::vector<fs::path> files;
    for (auto& e : fs::recursive_directory_iterator(kContent))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(ContentForm, LaysValuesOutByWidthAndNeverTwoObjectsOnALine) {
    struct Case {
        const char* what;
        FileKind kind;
        std::string in, out;
    };
    // Forty four-digit numbers with their separators and brackets make 240 characters, too long
    // for one line. In the expected text a full line has 4 spaces of indent, 19 numbers and their
    // commas, 117 columns in all; a twentieth number would take it to 123.
    const std::string longList = "[" + [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += (i ? ", " : "") + std::to_string(1000 + i);
        return s;
    }() + "]";
    // Numbers must come out in their own spelling: 1.4000000000000001, 1E-7 and -0.0 would be at
    // risk if they were parsed and printed again. The file kind decides about key order: a plain
    // file keeps z, name, a as written, while a template moves name to the front and the unknown
    // zz to the end. Keys under a script's fields keep their order even in a template.
    const Case cases[] = {
        {"short values stay on one line", FileKind::Plain, R"({"a":1,"b":[1,2],"c":"d"})",
         "{\"a\": 1, \"b\": [1, 2], \"c\": \"d\"}\n"},
        {"two objects never share a line", FileKind::Plain, R"({"a":1,"c":{"d":"e"}})",
         "{\n  \"a\": 1,\n  \"c\": {\"d\": \"e\"}\n}\n"},
        {"an object holding another takes one member a line", FileKind::Plain, R"({"a": {"b": {"c": 1}}})",
         "{\n  \"a\": {\n    \"b\": {\"c\": 1}\n  }\n}\n"},
        {"objects in an array take one line each", FileKind::Plain, R"([{"a": 1}, {"b": 2}])",
         "[\n  {\"a\": 1},\n  {\"b\": 2}\n]\n"},
        {"a long array of numbers fills its lines", FileKind::Plain, "{\"k\": " + longList + "}",
         "{\n  \"k\": [\n    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, "
         "1016, 1017, 1018,\n    1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, "
         "1033, 1034, 1035, 1036, 1037,\n    1038, 1039\n  ]\n}\n"},
        {"numbers and strings stay as written", FileKind::Plain,
         R"({"f": 1.4000000000000001, "e": 1E-7, "s": "a\"b // not a comment \u00e9 é", "n": -0.0})",
         "{\"f\": 1.4000000000000001, \"e\": 1E-7, \"s\": \"a\\\"b // not a comment \\u00e9 é\", \"n\": -0.0}\n"},
        {"empty containers", FileKind::Plain, "{ \"a\" : [ ] , \"b\" : [ { } ] }", "{\n  \"a\": [],\n  \"b\": [{}]\n}\n"},
        {"windows line ends", FileKind::Plain, "{\r\n\"a\": 1,\r\n\"b\": 2\r\n}\r\n", "{\"a\": 1, \"b\": 2}\n"},
        {"a plain file keeps its key order", FileKind::Plain, R"({"z": 1, "name": 2, "a": 3})",
         "{\"z\": 1, \"name\": 2, \"a\": 3}\n"},
        {"a scene object lists its keys in the fixed order, unknown ones last", FileKind::Template,
         R"({"children": [], "zz": 0, "sprite": {"order": 2, "repeat": {"wrap": true, "axis": "y"}, "art": "a.svg"}, "name": "A"})",
         "{\n  \"name\": \"A\",\n  \"sprite\": {\n    \"art\": \"a.svg\",\n    \"order\": 2,\n    \"repeat\": "
         "{\"axis\": \"y\", \"wrap\": true}\n  },\n  \"children\": [],\n  \"zz\": 0\n}\n"},
        {"children and parts are objects too", FileKind::SceneParts,
         R"([{"position": [1, 2], "name": "P", "children": [{"tag": "T", "name": "C"}]}, {"include": "parts/x.json"}])",
         "[\n  {\n    \"name\": \"P\",\n    \"position\": [1, 2],\n    \"children\": [{\"name\": \"C\", \"tag\": "
         "\"T\"}]\n  },\n  {\"include\": \"parts/x.json\"}\n]\n"},
        {"state machines and recipes have their orders", FileKind::Anim,
         R"({"states": [{"clip": {"events": [], "length": 1}, "name": "S"}], "default": "S"})",
         "{\n  \"default\": \"S\",\n  \"states\": [\n    {\n      \"name\": \"S\",\n      \"clip\": {\"length\": 1, "
         "\"events\": []}\n    }\n  ]\n}\n"},
        {"script fields keep theirs", FileKind::Template,
         R"({"name": "A", "scripts": [{"fields": {"z": 1, "a": 2}, "class": "K"}]})",
         "{\n  \"name\": \"A\",\n  \"scripts\": [\n    {\n      \"class\": \"K\",\n      \"fields\": {\"z\": 1, \"a\": 2}\n"
         "    }\n  ]\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = formatted(c.in, c.kind);
        EXPECT_EQ(out, c.out);
        // Laid-out text must be a fixed point. Otherwise a folder that was just formatted could be
        // reported as changed by the next check.
        EXPECT_EQ(formatted(out, c.kind), out) << "formatting again changes nothing";
    }
}

TEST(ContentForm, KeepsEveryComment) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    // With an indent of 2, the slashes, the a's and the b's take 116 columns. The c's would bring
    // the line to 147, so they move to a second comment line.
    const std::string longWords =
        "// " + std::string(70, 'a') + " " + std::string(40, 'b') + " " + std::string(30, 'c');
    // A comment opens an object that would otherwise fit on one line. In the row with the 100 x's,
    // the member alone takes 110 columns and its comment would make it 134, so the comment goes
    // above. Comments found between a key and its value also move above the member, in their
    // order.
    const Case cases[] = {
        {"file header and footer", "// head\n\n// more\n{\"a\": 1}\n// foot\n",
         "// head\n\n// more\n{\"a\": 1}\n// foot\n"},
        {"a comment before a member opens its object", "{\"a\": 1,\n // about b\n \"b\": 2}",
         "{\n  \"a\": 1,\n  // about b\n  \"b\": 2\n}\n"},
        {"a comment after a value stays on its line", "{\"a\": 1, // one\n \"b\": [1, 2] /* two */\n}",
         "{\n  \"a\": 1, // one\n  \"b\": [1, 2] /* two */\n}\n"},
        {"after a closing bracket too", "{\"a\": {\"b\": {\"c\": 1}}, // after\n \"d\": 2}",
         "{\n  \"a\": {\n    \"b\": {\"c\": 1}\n  }, // after\n  \"d\": 2\n}\n"},
        {"inside a key's colon goes before the member", "{\"a\" /* x */ : // y\n 1}",
         "{\n  /* x */\n  // y\n  \"a\": 1\n}\n"},
        {"before a closing bracket", "[1, 2\n // the end\n]", "[\n  1,\n  2\n  // the end\n]\n"},
        {"a long line comment wraps at spaces", "{\"a\": 1,\n" + longWords + "\n\"b\": 2}",
         "{\n  \"a\": 1,\n  // " + std::string(70, 'a') + " " + std::string(40, 'b') + "\n  // " + std::string(30, 'c') +
             "\n  \"b\": 2\n}\n"},
        {"a trailing comment that would not fit goes above", "{\"a\": \"" + std::string(100, 'x') + "\", // " +
                                                                   std::string(20, 'y') + "\n\"b\": 1}",
         "{\n  // " + std::string(20, 'y') + "\n  \"a\": \"" + std::string(100, 'x') + "\",\n  \"b\": 1\n}\n"},
        {"a block comment over several lines is kept as written", "{\n/* one\n   two */\n\"a\": 1}",
         "{\n  /* one\n   two */\n  \"a\": 1\n}\n"},
        {"one blank line between members is kept, more shrink to one", "{\n\n\"a\": 1,\n\n\n// b\n\"b\": 2,\n\"c\": 3}",
         "{\n  \"a\": 1,\n\n  // b\n  \"b\": 2,\n  \"c\": 3\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = formatted(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(formatted(out), out) << "formatting again changes nothing";
        // Checks against the input rather than the expected text, so a word lost in both the
        // output and the table row still shows.
        EXPECT_EQ(commentWords(out), commentWords(c.in));
    }
}

TEST(ContentForm, MalformedFilesAreNamedByLineAndLeftAlone) {
    // The preset text shows whether a refused call wrote to its output.
    std::string out = "untouched", err;
    EXPECT_FALSE(formatContent("{\n  \"a\": 1,\n  \"b\": ]\n}", FileKind::Plain, out, err));
    // Lines and columns count from 1: in the third line the bracket follows two spaces, the key
    // "b", a colon and a space, which puts it in column 8. Only the start of the message is
    // compared.
    EXPECT_EQ(err.rfind("malformed JSON at line 3, column 8", 0), 0u) << err;
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(formatContent("{\"a\": 1,}", FileKind::Plain, out, err)) << "no trailing commas, as the loader";
    EXPECT_FALSE(formatContent("", FileKind::Plain, out, err));
    // Nested far deeper than content ever is: refused, not a crash.
    const std::string deep = "{\"a\": " + std::string(100000, '[') + "1" + std::string(100000, ']') + "}";
    EXPECT_FALSE(formatContent(deep, FileKind::Plain, out, err));
    EXPECT_EQ(err, "nested deeper than 200 levels (left as it is)");
    // Brackets inside a string do not count.
    const std::string fine = std::string(150, '[') + "\"[{//\"" + std::string(150, ']');
    EXPECT_TRUE(formatContent(fine, FileKind::Plain, out, err)) << err;

    // A folder: the good files are laid out, the broken one is named and keeps its bytes.
    const fs::path dir = fs::temp_directory_path() / ("zundo_form_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string broken = "{\"objects\": [\n{\"name\": \"A\"},\n{\"name\": }\n]}";
    writeFile(dir / "scenes" / "Broken.json", broken);
    writeFile(dir / "scenes" / "Good.json", R"({"objects":[{"name":"A"}]})");
    writeFile(dir / "tags.json", "{\"tags\": [\"A\"]}\n");  // already in form
    writeFile(dir / "art" / "x.svg", "<svg/>");             // not JSON: not looked at
    FormReport check = formatContentDir(dir.string(), false);
    // The two scenes and tags.json: the broken file counts too, the svg doesn't.
    EXPECT_EQ(check.files, 3);
    ASSERT_EQ(check.problems.size(), 1u);
    const std::string brokenLine = (dir / "scenes" / "Broken.json").string() + ": -: -: malformed JSON at line 3";
    EXPECT_EQ(check.problems[0].rfind(brokenLine, 0), 0u)
        << check.problems[0];
    ASSERT_EQ(check.changed.size(), 1u);
    EXPECT_EQ(check.changed[0], (dir / "scenes" / "Good.json").string() +
                                    ": -: -: not in the content form from line 1 (zundo --format-content lays it out)");
    EXPECT_EQ(readFile(dir / "scenes" / "Good.json"), R"({"objects":[{"name":"A"}]})") << "a check writes nothing";

    FormReport done = formatContentDir(dir.string(), true);
    // Only Good.json is rewritten; tags.json is already laid out and the broken file can't be.
    EXPECT_EQ(done.changed.size(), 1u);
    EXPECT_EQ(readFile(dir / "scenes" / "Good.json"), "{\n  \"objects\": [{\"name\": \"A\"}]\n}\n");
    EXPECT_EQ(readFile(dir / "scenes" / "Broken.json"), broken);
    // No file with this extra ending may remain beside the written one.
    EXPECT_FALSE(fs::exists(dir / "scenes" / "Good.json.formatting"));
    FormReport again = formatContentDir(dir.string(), false);
    EXPECT_TRUE(again.changed.empty());
    fs::remove_all(dir);
}

// The real content: in the form, so a long line or a hand edit that is not laid out fails here.
TEST(ContentForm, TheContentFolderIsInTheForm) {
    const FormReport r = formatContentDir(kContent, false);
    // Keeps the test from passing on an empty or wrongly located folder, where there would be
    // nothing to report.
    EXPECT_GT(r.files, 50);
    // All findings are joined so that one failed run lists every file to correct.
    std::string all;
    for (const std::string& s : r.problems) all += s + "\n";
    for (const std::string& s : r.changed) all += s + "\n";
    EXPECT_TRUE(r.problems.empty() && r.changed.empty()) << all << "run: zundo --format-content";
}

// Whatever a content file holds, its form reads back the same, keeps every comment word and
// keeps the line rules (checked here without the formatter's own help).
TEST(ContentForm, EveryContentFileKeepsItsMeaningAndCommentsInTheForm) {
    for (const fs::path& f : contentFiles()) {
        SCOPED_TRACE(f.string());
        const std::string text = readFile(f);
        // The kind depends on the path below the content folder, written with forward slashes, as
        // in the table of KindsByFolder.
        const FileKind kind = fileKindOf(fs::relative(f, kContent).generic_string());
        std::string out, err;
        ASSERT_TRUE(formatContent(text, kind, out, err)) << err;
        // The last two arguments let the parser throw on bad input and skip comments.
        // nlohmann::json holds object keys sorted, so keys the formatter moved still compare
        // equal, while array order counts.
        EXPECT_EQ(nlohmann::json::parse(out, nullptr, true, true), nlohmann::json::parse(text, nullptr, true, true));
        EXPECT_EQ(commentWords(out), commentWords(text));
        std::istringstream lines(out);
        int n = 0;
        for (std::string line; std::getline(lines, line);) {
            ++n;
            const std::string b = split(line).code;
            // At most one object may open on a line; split() has already removed braces in strings
            // and comments.
            EXPECT_LE(std::count(b.begin(), b.end(), '{'), 1) << "line " << n << ": " << line;
            if (!oneString(line)) {
                EXPECT_LE(line.size(), size_t(kFormWidth)) << "line " << n << ": " << line;
            }
        }
    }
}

TEST(ContentForm, KindsByFolder) {
    // Only files directly in scenes/parts count as parts: the last row lies one folder deeper and
    // is plain.
    const std::pair<const char*, FileKind> rows[] = {
        {"scenes/GamePlay.json", FileKind::Scene},      {"scenes/parts/GamePlay.hud.json", FileKind::SceneParts},
        {"templates/Heart.json", FileKind::Template},   {"anims/hero.json", FileKind::Anim},
        {"sound/hero_hurt.json", FileKind::Sound},      {"build.json", FileKind::Plain},
        {"tags.json", FileKind::Plain},                 {"scenes/parts/deeper/x.json", FileKind::Plain},
    };
    for (auto& [path, kind] : rows) EXPECT_EQ(fileKindOf(path), kind) << path;
}
