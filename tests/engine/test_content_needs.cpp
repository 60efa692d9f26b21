// What script classes declare they need of the content around them is checked where content
// loads: each unmet need is one line where the script is written, so content that would fail
// in play (an empty reference, a list a point short, a scene without its camera, a trigger the
// state machine lacks) is refused by the content check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/content/Content.h"
#include "platform/core/Registry.h"
#include "platform/engine/Engine.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Declares one need of every kind.
class NeedsProbe : public Script {
public:
    static constexpr const char* kClassName = "NeedsProbe";
    // label must name an object with a text part and holder one carrying NeedsHelper. panel has no
    // needsField of its own: its demand comes from needsMachine, which wants the trigger "hit" in
    // the machine of the object it names.
    ObjRef label, panel, holder;
    std::vector<ObjRef> points;
    std::vector<PoolEntry> pools;
    TemplateRef spare;
};
ZUNDO_SCRIPT(NeedsProbe) {
    // Field names here must match the keys under "fields" in the scene, since the needs below
    // refer to them by that name. needsField with a part of 0 asks for no part, just the script
    // class, and with neither, as for spare, just that the field is set. needsMachine takes "" for
    // the script's own object and a field name for the object that field points to.
    r.field("label", &NeedsProbe::label)
        .field("panel", &NeedsProbe::panel)
        .field("holder", &NeedsProbe::holder)
        .field("points", &NeedsProbe::points)
        .field("pools", &NeedsProbe::pools)
        .field("spare", &NeedsProbe::spare)
        .needsCamera()
        .needsTag("Player")
        .needsScript("NeedsHelper")
        .needsPool({"orb"})
        .needsOwn(kNeedAudio | kNeedAnimator)
        .needsField("label", kNeedText)
        .needsField("holder", 0, "NeedsHelper")
        .needsField("spare")
        .needsPoints({"points", [] { return 3; }, true, "rock", "the patterns use three"})
        .needsMachine("", {"go"}, {"Walk"})
        .needsMachine("panel", {"hit"});
}

class NeedsHelper : public Script {
public:
    static constexpr const char* kClassName = "NeedsHelper";
};
// Declares nothing: the class exists so that needsScript and the holder field have a script to
// look for.
ZUNDO_SCRIPT(NeedsHelper) {}

// The script of a template the probe's pool copies: it needs a "Goal" in the scene it lands in,
// and a body on its own object.
class NeedyCrate : public Script {
public:
    static constexpr const char* kClassName = "NeedyCrate";
};
ZUNDO_SCRIPT(NeedyCrate) { r.needsTag("Goal").needsOwn(kNeedBody); }

void writeFile(const fs::path& p, const std::string& text) {
    // An ofstream does not create missing folders, and a failed open here would pass silently, so
    // the parent is made first.
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load reads it. Opening truncates, which lets a test overwrite a file that SetUp wrote.
    std::ofstream(p, std::ios::binary) << text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    // Every line ends in a newline, so no errors give "" and two errors compare as one string,
    // order included.
    for (auto& l : lines) s += l + "\n";
    return s;
}

// Replaces the first `from` in `s` with `to` (the case's one change to the good scene).
std::string with(std::string s, const std::string& from, const std::string& to) {
    // A pattern that is not found fails the test, otherwise a case would quietly load the
    // unchanged scene. The guard below is still needed, because replace at npos throws.
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The Probe needs "go" and "Walk" of this machine and the Panel needs "hit", so taking out one
// name breaks one need although both objects play it.
const std::string kWalker = R"({"triggers": ["go", "hit"], "states": [{"name": "Idle"}, {"name": "Walk"}]})";

class ContentNeeds : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps tests that run side by side in separate processes out of each
        // other's folder; the removal below clears what an earlier run with the same id may have
        // left.
        dir = fs::temp_directory_path() / ("zundo_needs_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        writeFile(dir / "build.json", R"({"scenes": ["Yard"]})");
        writeFile(dir / "tags.json", R"({"tags": ["MainCamera", "Player", "Goal"]})");
        writeFile(dir / "sound/beep.json", R"({"parts": [{"wave": "sine", "duration": 0.1}]})");
        writeFile(dir / "anims/walker.json", kWalker);
        // The body satisfies the crate's need of its own object, which leaves its need of a "Goal"
        // to the scene.
        writeFile(dir / "templates/Box.json",
                  R"({"name": "Box", "body": {"kinematic": true}, "scripts": [{"class": "NeedyCrate"}]})");
        fs::create_directories(dir / "art");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Loads the folder with `scene` as scenes/Yard.json; the lines it gave.
    std::vector<std::string> load(const std::string& scene) {
        writeFile(dir / "scenes/Yard.json", scene);
        // A new engine for each load, so nothing from the previous case's content can satisfy or
        // spoil this one.
        Engine engine{EngineConfig{}};
        std::vector<std::string> errors;
        const bool ok = loadContent(engine, dir.string(), errors);
        // The result and the list must agree: a refusal without a line fails the test, and so does
        // a success with one.
        EXPECT_EQ(ok, errors.empty());
        return errors;
    }

    fs::path dir;
};


// Meets each need once, so that one edit breaks one thing. The Goal is there for NeedyCrate, which
// arrives through the pools' Box, and Hero has no text, so a case can point label at it.
const std::string kGood = R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "camera": {"size": 5}},
    {"name": "Hero", "tag": "Player"},
    {"name": "Goal", "tag": "Goal"},
    {"name": "Helper", "scripts": [{"class": "NeedsHelper"}]},
    {"name": "Label", "text": {"text": "hi"}},
    {"name": "Panel", "animator": {"controller": "walker"}},
    {"name": "P0"}, {"name": "P1"}, {"name": "P2"},
    {"name": "Probe", "audio": {"clip": "beep"}, "animator": {"controller": "walker"},
     "scripts": [{"class": "NeedsProbe", "fields": {"label": "/Label", "panel": "/Panel", "holder": "/Helper",
       "spare": "Box", "points": ["/P0", "/P1", "/P2"],
       "pools": [{"tag": "orb", "template": "Box", "size": 1}, {"tag": "rock", "template": "Box", "size": 1}]}}]}
]})";

TEST_F(ContentNeeds, EveryUnmetNeedIsOneLineWhereTheScriptIsWritten) {
    // Without this baseline, a line seen in a case below could not be put down to that case's
    // edit.
    EXPECT_EQ(joined(load(kGood)), "") << "content that has all a script needs loads";

    struct Case {
        const char* what;
        std::string scene;
        std::string line;     // after "FILE: "
        std::string walker = kWalker;  // the state machine both objects play
    };
    const std::string probe = "/Probe: scripts[0]";
    // Some edits touch two declarations. Without the helper script both the holder field and the
    // scene-wide need fail, field first, so two lines are expected. Without the Probe's animator,
    // needsOwn and needsMachine both go unmet, yet one line is expected. Without the Goal, the orb
    // and rock pools both copy Box, and again one line is expected. A null in points counts as
    // missing: P0, null, P2 holds 2 of 3, the same as a list of two.
    const Case cases[] = {
        {"no camera", with(kGood, R"("camera": {"size": 5})", R"("tag": "MainCamera")"),
         probe + ": NeedsProbe needs a camera in the scene"},
        {"no tagged object", with(kGood, R"("tag": "Player")", R"("tag": "MainCamera")"),
         probe + ": NeedsProbe needs an object tagged \"Player\" in the scene"},
        {"no script of a class", with(kGood, R"("scripts": [{"class": "NeedsHelper"}])", R"("tag": "Goal")"),
         probe + ".fields.holder: the object it names carries no NeedsHelper (NeedsProbe needs one)\n" + "@: " + probe +
             ": NeedsProbe needs a NeedsHelper in the scene"},
        {"no pool of a tag", with(kGood, R"({"tag": "orb", "template": "Box", "size": 1}, )", ""),
         probe + ": NeedsProbe needs a pool of \"orb\" in the scene"},
        {"a list's pool", with(kGood, R"(, {"tag": "rock", "template": "Box", "size": 1})", ""),
         probe + ": NeedsProbe needs a pool of \"rock\" in the scene (for its points)"},
        {"a part of its own", with(kGood, R"("audio": {"clip": "beep"}, )", ""),
         probe + ": NeedsProbe needs an audio player (\"audio\") on its object"},
        {"an unset reference", with(kGood, R"("label": "/Label", )", ""),
         probe + ".fields.label: not set (NeedsProbe needs it)"},
        {"a null reference", with(kGood, R"("label": "/Label")", R"("label": null)"),
         probe + ".fields.label: not set (NeedsProbe needs it)"},
        {"a reference to an object without the part", with(kGood, R"("label": "/Label")", R"("label": "/Hero")"),
         probe + ".fields.label: the object it names lacks a text label (\"text\") (NeedsProbe needs it)"},
        {"an unset template", with(kGood, R"("spare": "Box", )", ""), probe + ".fields.spare: not set (NeedsProbe needs it)"},
        {"a list a point short", with(kGood, R"(["/P0", "/P1", "/P2"])", R"(["/P0", "/P1"])"),
         probe + ".fields.points: holds 2 of the 3 objects NeedsProbe needs (the patterns use three), or none"},
        {"a list with a hole", with(kGood, R"(["/P0", "/P1", "/P2"])", R"(["/P0", null, "/P2"])"),
         probe + ".fields.points: holds 2 of the 3 objects NeedsProbe needs (the patterns use three), or none"},
        {"a trigger the machine lacks", kGood,
         probe + ": NeedsProbe fires trigger \"go\", which state machine \"walker\" does not have",
         with(kWalker, R"(["go", "hit"])", R"(["hit"])")},
        {"a state the machine lacks", kGood,
         probe + ": NeedsProbe plays state \"Walk\", which state machine \"walker\" does not have",
         with(kWalker, R"({"name": "Walk"})", R"({"name": "Run"})")},
        {"a trigger another object's machine lacks", kGood,
         probe + ".fields.panel: NeedsProbe fires trigger \"hit\", which state machine \"walker\" does not have",
         with(kWalker, R"(["go", "hit"])", R"(["go"])")},
        {"its own machine missing", with(kGood, R"("audio": {"clip": "beep"}, "animator": {"controller": "walker"},)",
                                         R"("audio": {"clip": "beep"},)"),
         probe + ": NeedsProbe needs a state machine (\"animator\") on its object"},
        {"a copied template's need", with(kGood, R"({"name": "Goal", "tag": "Goal"},)", ""),
         probe + ".fields.pools: template \"Box\": NeedyCrate needs an object tagged \"Goal\" in the scene"},
    };
    const std::string file = (dir / "scenes/Yard.json").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written for every case, also those with the default machine, because the case before may
        // have left a changed one on disk.
        writeFile(dir / "anims/walker.json", c.walker);
        std::string want = "@: " + c.line + "\n";
        // Replaces just the "@" of each marker, so ": " stays as the separator. The helper case
        // has two markers and becomes two lines with the same path.
        for (size_t at; (at = want.find("@: ")) != std::string::npos;) want.replace(at, 1, file);
        EXPECT_EQ(joined(load(c.scene)), want);
    }
}

// A list may be empty where the script never uses it then; one that may not be is refused empty.
TEST_F(ContentNeeds, AnEmptyListIsFineOnlyWhereTheScriptAllowsIt) {
    // Zero points pass because needsPoints is declared with true, while two of three are refused
    // in the table above.
    EXPECT_EQ(joined(load(with(kGood, R"(["/P0", "/P1", "/P2"])", "[]"))), "");
}

// A template's own needs are told in the template's file, once, not again at each copy; what it
// needs of a scene is told in each scene that copies it.
TEST_F(ContentNeeds, ATemplatesNeedsAreToldInItsFileAndInTheScenesThatCopyIt) {
    // Overwrites the Box from SetUp with one that has no body, so the crate's need of its own
    // object is now unmet.
    writeFile(dir / "templates/Box.json", R"({"name": "Box", "scripts": [{"class": "NeedyCrate"}]})");
    // One edit takes the Goal away and puts a direct copy of Box in its place.
    const std::string scene = with(kGood, R"({"name": "Goal", "tag": "Goal"},)", R"({"name": "Copy", "template": "Box"},)");
    const std::vector<std::string> lines = load(scene);
    const std::string box = (dir / "templates/Box.json").string(), yard = (dir / "scenes/Yard.json").string();
    // Box is copied by the Copy object and by two pools, but its missing body is told once, under
    // the template's path, ahead of the scene's line. The missing Goal is told at Copy alone, not
    // again at the pools, with "-" where a script's index would stand.
    EXPECT_EQ(joined(lines), box + ": /Box: scripts[0]: NeedyCrate needs a body (\"body\") on its object\n" + yard +
                                 ": /Copy: -: NeedyCrate needs an object tagged \"Goal\" in the scene\n");
}

}  // namespace
