// The include layering written in platform/layers.txt: every #include of platform/, app/ and the
// game's folders runs from a folder to a layer it may include (so never back up), outside
// libraries stay in the layers that own them, and each folder's README says the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One Rule stands for one folder, so an "outside" line that names several folders becomes several
// rules with the same permissions.
struct Rule {
    std::string folder;                  // a layer: under platform/; outside: from the root
    bool layer = true;
    // The folder's own name is not in here; checkFile lets a layer include itself as a separate
    // case.
    std::set<std::string> mayInclude;    // layers
    // Matched against the start of the text between angle brackets, so "SDL" covers <SDL.h> and
    // <SDL_ttf.h> alike.
    std::vector<std::string> libraries;  // header prefixes
};

// Faults are collected in `problems` and checking goes on, so one run can report many. `rules` and
// `libraries` have to be filled by readLayers before the other checks mean anything; run() keeps
// that order.
struct Checker {
    fs::path root;
    std::vector<Rule> rules;             // in file order
    // An angle include that matches no entry here, such as <vector>, is open to every folder.
    // Naming a library on one line of the list therefore closes it to the folders that do not name
    // it.
    std::vector<std::string> libraries;  // every library named anywhere
    std::vector<std::string> problems;   // "FILE:LINE: message"

    void problem(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

    static std::vector<std::string> words(const std::string& s) {
        std::istringstream in(s);
        std::vector<std::string> out;
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    }

    // Finds a layer by its exact name among the rules read so far, which is how readLayers notices
    // a name that is not listed above. The pointer goes into `rules`, so it must not be kept while
    // rules are still being added.
    const Rule* layer(const std::string& name) const {
        for (const Rule& r : rules)
            if (r.layer && r.folder == name) return &r;
        return nullptr;
    }

    // The layer a path under platform/ ("physics/Physics.h") lies in: the longest folder that
    // holds it; null for none.
    const Rule* layerOf(const std::string& relPath) const {
        const Rule* best = nullptr;
        // The slash is part of the comparison, so a layer "ui" does not claim "uikit/X.h". With
        // layers "backend" and "backend/sdl", the path "backend/sdl/C.h" belongs to the longer
        // one.
        for (const Rule& r : rules)
            if (r.layer && relPath.compare(0, r.folder.size() + 1, r.folder + "/") == 0 &&
                (!best || r.folder.size() > best->folder.size()))
                best = &r;
        return best;
    }

    // A set iterates in sorted order, so messages name the layers alphabetically, whatever order
    // the README or the layer list uses.
    static std::string list(const std::set<std::string>& s) {
        std::string out;
        for (const std::string& x : s) out += (out.empty() ? "" : ", ") + x;
        return out.empty() ? "nothing" : out;
    }

    void readLayers() {
        const fs::path file = root / "platform" / "layers.txt";
        std::ifstream in(file);
        // With no list there are no rules, so the walk in run() will also report each source file
        // under platform/ as lying in no layer.
        if (!in) return problem(file.string(), "cannot read the layer list");
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            const std::string where = "platform/layers.txt:" + std::to_string(n);
            // The remark is cut off before the test for an empty line, so a line holding only a
            // remark is skipped too. The counter sits in the loop header and still counts such
            // lines.
            if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
            if (words(text).empty()) continue;
            const size_t colon = text.find(':');
            if (colon == std::string::npos) {
                problem(where, "expected KIND FOLDER... : LAYERS [| LIBRARIES]");
                continue;
            }
            const std::vector<std::string> left = words(text.substr(0, colon));
            std::string right = text.substr(colon + 1), libs;
            // The library part is optional; without a bar `libs` stays empty and the folder may
            // use none of the named libraries.
            if (auto bar = right.find('|'); bar != std::string::npos) {
                libs = right.substr(bar + 1);
                right.erase(bar);
            }
            // A "layer" line takes exactly one folder, an "outside" line one or more. Anything
            // else is reported and adds no rule.
            if (left.size() < 2 || (left[0] != "layer" && left[0] != "outside") || (left[0] == "layer" && left.size() != 2)) {
                problem(where, "expected \"layer FOLDER\" or \"outside FOLDER...\" before the colon");
                continue;
            }
            Rule r;
            r.layer = left[0] == "layer";
            for (const std::string& d : words(right)) {
                // A layer names only layers above it; that keeps every include pointing down.
                if (!layer(d)) problem(where, "\"" + d + "\" is not a layer listed above this line");
                // A name that was just reported is stored all the same, so the README is still
                // compared with what the list literally says and one wrong name does not cause a
                // second message there.
                r.mayInclude.insert(d);
            }
            r.libraries = words(libs);
            for (const std::string& l : r.libraries)
                if (std::find(libraries.begin(), libraries.end(), l) == libraries.end()) libraries.push_back(l);
            // The same Rule is pushed once for each folder with only `folder` changed. Word 0 is
            // the kind, so the folders start at 1.
            for (size_t i = 1; i < left.size(); ++i) {
                r.folder = left[i];
                // A repeated layer is reported but still added; layer() and layerOf() both go on
                // returning the first entry.
                if (r.layer && layer(r.folder)) problem(where, "layer \"" + r.folder + "\" listed twice");
                rules.push_back(r);
            }
        }
    }

    // The "May include:" line of a layer's README names the same layers as layers.txt.
    void checkReadme(const Rule& r) {
        const std::string rel = "platform/" + r.folder + "/README.md";
        std::ifstream in(root / rel);
        if (!in) return problem(rel, "missing (each layer says what it owns and what it may include)");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "May include:";
            // The key has to start the line, and the first line that has it decides, because the
            // function returns after comparing it.
            if (line.compare(0, key.size(), key) != 0) continue;
            std::string rest = line.substr(key.size());
            // With commas turned into spaces, words() can split the list: "core, ui." gives "core"
            // and "ui.", and the final dot is then dropped.
            std::replace(rest.begin(), rest.end(), ',', ' ');
            std::set<std::string> said;
            for (std::string w : words(rest)) {
                while (!w.empty() && w.back() == '.') w.pop_back();
                // "nothing" stands for the empty set, the same word list() prints for it.
                if (!w.empty() && w != "nothing") said.insert(w);
            }
            if (said != r.mayInclude)
                problem(rel, "says it may include " + list(said) + "; platform/layers.txt says " + list(r.mayInclude));
            return;
        }
        problem(rel, "has no \"May include:\" line");
    }

    // Checks one source file line by line. `rel` is used only in messages, while `rule` holds the
    // permissions of the folder the file lies in.
    void checkFile(const fs::path& file, const std::string& rel, const Rule& rule) {
        // Group 1 is the opening quote or bracket, group 2 the path. Blanks around the # are
        // accepted. The match looks at text only, so an include inside an #if branch counts
        // whether or not that branch is built.
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::ifstream in(file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string where = rel + ":" + std::to_string(n);
            const std::string target = m[2];
            if (m[1] == "<") {
                // Only libraries named in the layer list are looked at: <SDL_ttf.h> in game/
                // starts with "SDL", which game does not list, so it is reported.
                for (const std::string& lib : libraries)
                    if (target.compare(0, lib.size(), lib) == 0 &&
                        std::find(rule.libraries.begin(), rule.libraries.end(), lib) == rule.libraries.end())
                        problem(where, "includes <" + target + ">, which " + rule.folder + " may not use");
                continue;
            }
            // 9 is the length of "platform/". An outside folder may quote its own headers freely,
            // as game/G.cpp does with "game/G.h"; a layer may not quote anything beyond platform/.
            if (target.compare(0, 9, "platform/") != 0) {
                if (rule.layer) problem(where, "includes \"" + target + "\": the engine includes only platform/ headers");
                continue;
            }
            const Rule* to = layerOf(target.substr(9));
            if (!to) {
                problem(where, "includes \"" + target + "\", which lies in no layer");
                continue;
            }
            // No `continue` here: a header that is both absent and in a forbidden layer gives two
            // problems.
            if (!fs::exists(root / target)) problem(where, "includes \"" + target + "\", which does not exist");
            // A layer may include its own folder without listing it. An outside folder gets no
            // such pass, even if it shares its name with a layer.
            if ((!rule.layer || to->folder != rule.folder) && !rule.mayInclude.count(to->folder))
                problem(where, "includes \"" + target + "\": " + rule.folder + " may include " + list(rule.mayInclude) +
                                   ", not " + to->folder);
        }
    }

    static bool isSource(const fs::path& p) {
        const std::string e = p.extension().string();
        return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc";
    }

    void run() {
        readLayers();
        for (const Rule& r : rules)
            if (r.layer) checkReadme(r);
        // Passing the error code to the iterator's constructor and to increment makes a folder
        // that cannot be opened end the walk instead of throwing.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / "platform", ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file() || !isSource(it->path())) continue;
            const std::string rel = fs::relative(it->path(), root / "platform").generic_string();
            // Layer folders are written relative to platform/, so the path is too. A file directly
            // under platform/ has no folder to match and is reported.
            const Rule* own = layerOf(rel);
            if (!own) {
                problem("platform/" + rel, "lies in no layer of platform/layers.txt");
                continue;
            }
            checkFile(it->path(), "platform/" + rel, *own);
        }
        // Outside folders are relative to the root, and the files below them all use that folder's
        // rule.
        for (const Rule& r : rules) {
            if (r.layer) continue;
            for (fs::recursive_directory_iterator it(root / r.folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file() && isSource(it->path()))
                    checkFile(it->path(), fs::relative(it->path(), root).generic_string(), r);
        }
    }
};

std::vector<std::string> checkLayering(const fs::path& root) {
    Checker c;
    c.root = root;
    c.run();
    // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
    std::sort(c.problems.begin(), c.problems.end());
    return c.problems;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

TEST(Layering, EveryIncludeOfTheEngineAndTheGameRunsDownTheLayers) {
    const std::vector<std::string> problems = checkLayering(ZUNDO_SOURCE_DIR);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A small tree that passes, then one fault at a time: the checker has to see each of them.
TEST(Layering, TheCheckerFindsEachKindOfFault) {
    // The starting tree uses each kind of permission once: a layer including a lower one, a layer
    // including itself, the backend using its library, and an outside folder quoting its own
    // header.
    const std::map<std::string, std::string> clean = {
        {"platform/layers.txt", "layer core :\nlayer ui : core\nlayer backend/sdl : core ui | SDL\noutside game : core ui\n"},
        {"platform/core/README.md", "Objects.\n\nMay include: nothing.\n"},
        {"platform/core/A.h", "#include <vector>\n"},
        {"platform/ui/README.md", "Buttons.\n\nMay include: core.\n"},
        {"platform/ui/B.h", "#include \"platform/core/A.h\"\n"},
        {"platform/backend/sdl/README.md", "The window.\n\nMay include: core, ui.\n"},
        {"platform/backend/sdl/C.h", "#pragma once\n"},
        {"platform/backend/sdl/C.cpp", "#include <SDL.h>\n#include \"platform/backend/sdl/C.h\"\n#include \"platform/ui/B.h\"\n"},
        {"game/G.cpp", "#include \"platform/ui/B.h\"\n#include \"game/G.h\"\n"},
        {"game/G.h", "#pragma once\n"},
    };
    struct Case {
        // Names the case in failure messages, since all cases share the same loop.
        const char* what;
        std::map<std::string, std::string> change;  // files replaced or added
        const char* expect;                         // part of the one problem reported
    };
    // Each change has to cause exactly one problem. That is why the case with core naming ui also
    // rewrites core's README: otherwise the README would disagree with the list and add a second
    // one.
    const Case cases[] = {
        {"clean", {}, nullptr},
        {"a back-edge", {{"platform/core/A.h", "#include \"platform/ui/B.h\"\n"}}, "platform/core/A.h:1: includes \"platform/ui/B.h\": core may include nothing, not ui"},
        {"a layer naming one above it",
         {{"platform/layers.txt", "layer core : ui\nlayer ui : core\nlayer backend/sdl : core ui | SDL\noutside game : core ui\n"},
          {"platform/core/README.md", "May include: ui.\n"}},
         "platform/layers.txt:1: \"ui\" is not a layer listed above this line"},
        {"a file outside every layer", {{"platform/Stray.h", "#pragma once\n"}}, "platform/Stray.h: lies in no layer"},
        {"the game including the backend", {{"game/G.cpp", "#include \"platform/backend/sdl/C.h\"\n"}}, "game may include core, ui, not backend/sdl"},
        {"the game including SDL", {{"game/G.h", "#include <SDL_ttf.h>\n"}}, "game/G.h:1: includes <SDL_ttf.h>, which game may not use"},
        {"the engine including the game", {{"platform/ui/B.h", "#include \"game/G.h\"\n"}}, "the engine includes only platform/ headers"},
        {"a header that is not there", {{"platform/ui/B.h", "#include \"platform/core/Gone.h\"\n"}}, "\"platform/core/Gone.h\", which does not exist"},
        {"a README that disagrees", {{"platform/ui/README.md", "May include: core, backend/sdl.\n"}}, "platform/ui/README.md: says it may include backend/sdl, core"},
    };
    // The process id keeps test processes running at the same time out of each other's tree.
    const fs::path base = fs::temp_directory_path() / ("zundo-layering-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        // Starting from an empty folder matters because a case may add files: Stray.h would
        // otherwise be left over for the cases after it.
        fs::remove_all(base);
        std::map<std::string, std::string> files = clean;
        for (auto& [path, text] : c.change) files[path] = text;
        for (auto& [path, text] : files) {
            // An ofstream does not create folders, so the parents have to exist first.
            fs::create_directories((base / path).parent_path());
            std::ofstream(base / path) << text;
        }
        const std::vector<std::string> problems = checkLayering(base);
        if (!c.expect) {
            EXPECT_TRUE(problems.empty()) << c.what << ":\n" << joined(problems);
            continue;
        }
        // An assertion rather than an expectation, because problems[0] is read next.
        ASSERT_EQ(problems.size(), 1u) << c.what << ":\n" << joined(problems);
        EXPECT_NE(problems[0].find(c.expect), std::string::npos) << c.what << ": " << problems[0];
    }
    fs::remove_all(base);
}
