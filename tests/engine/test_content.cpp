// Content loading: a small content folder with every component and field kind, template copies,
// includes and forward references; sound recipes and state machines as read; and a table of
// broken files with the exact line each must report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/physics/Physics.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"
#include "platform/ui/UI.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Built from a source path fixed at compile time, so the tests find their data from any working
// directory. The expected error lines further down are put together from this same string, so they
// match only if the loader reports paths as it was given them.
const std::string kData = std::string(ZUNDO_SOURCE_DIR) + "/tests/engine/data";

// Counts Step calls over all ContentProbe instances, because the engine creates the scripts and a
// test has no instance at hand beforehand. It carries over from test to test in one process, so a
// test that checks it must set it to 0 first.
int gSteps = 0;

// Carries a field of every kind; answers the walker's events and a click.
class ContentProbe : public Script {
public:
    // kBroken expects this name in the message for an unknown field, so renaming the class means
    // changing that row as well as the data files.
    static constexpr const char* kClassName = "ContentProbe";
    float speed = 0;
    int count = 0;
    bool flag = false;
    std::string label;
    Vec2 v2;
    Vec3 v3;
    // Three cases of one kind: target names an object elsewhere in the scene, below names one
    // under the script's own object, and nothing must stay null after loading.
    ObjRef target, below, nothing;
    // Also holds a null entry in the test scene, which has to keep its place in the list.
    std::vector<ObjRef> targets;
    TemplateRef crate;
    SoundClip sound;
    std::vector<PoolEntry> pools;
    // The only event method with an effect; the others may stay empty because they just have to
    // exist under a registered name. An animation event that no script of the object registers is
    // a load error, as the unregistered_event.json row shows.
    void Step() { ++gSteps; }
    void Land() {}
    void Hurt() {}
    void Clicked() {}
};
// The strings are the names that content files may use. A name not registered here is reported
// instead of ignored, and the member's type decides which value is accepted: count is an int, so
// the field_kind.json row expects "expected an integer, got a number".
ZUNDO_SCRIPT(ContentProbe) {
    r.field("speed", &ContentProbe::speed)
        .field("count", &ContentProbe::count)
        .field("flag", &ContentProbe::flag)
        .field("label", &ContentProbe::label)
        .field("v2", &ContentProbe::v2)
        .field("v3", &ContentProbe::v3)
        .field("target", &ContentProbe::target)
        .field("below", &ContentProbe::below)
        .field("nothing", &ContentProbe::nothing)
        .field("targets", &ContentProbe::targets)
        .field("crate", &ContentProbe::crate)
        .field("sound", &ContentProbe::sound)
        .field("pools", &ContentProbe::pools)
        .method("Step", &ContentProbe::Step)
        .method("Land", &ContentProbe::Land)
        .method("Hurt", &ContentProbe::Hurt)
        .method("Clicked", &ContentProbe::Clicked);
}

// The template's script: references inside its own tree.
class CrateProbe : public Script {
public:
    static constexpr const char* kClassName = "CrateProbe";
    // root and self are both expected to be the top object of the copy, while lid is its "Lid"
    // child. Together they show whether references were resolved for each copy separately.
    ObjRef root, lid, self;
};
ZUNDO_SCRIPT(CrateProbe) { r.field("root", &CrateProbe::root).field("lid", &CrateProbe::lid).field("self", &CrateProbe::self); }

// Keeps every recipe it is given (the recorder's ids come from the real one).
class RecipeSpy : public AudioBackend {
public:
    // Owned by the spy, which forwards each call to it, so ids, playback state and muting behave
    // as they do without the spy.
    std::unique_ptr<AudioBackend> real = makeRecordingAudio();
    std::vector<SoundRecipe> recipes;
    // Stores its own copy of the recipe before forwarding, so a test can still inspect it after
    // the loader has dropped the original.
    int addClip(const SoundRecipe& r) override { recipes.push_back(r); return real->addClip(r); }
    int clipId(const std::string& n) const override { return real->clipId(n); }
    void play(AudioPlayer& p) override { real->play(p); }
    void stop(AudioPlayer& p) override { real->stop(p); }
    void oneShot(AudioPlayer& p, const SoundClip& c, float v) override { real->oneShot(p, c, v); }
    void setVolume(AudioPlayer& p, float v) override { real->setVolume(p, v); }
    bool isPlaying(const AudioPlayer& p) const override { return real->isPlaying(p); }
    void setMuted(bool m) override { real->setMuted(m); }
    bool muted() const override { return real->muted(); }
};

// Ends each line with a newline, the last one too; an empty list gives an empty string. Used for
// failure messages and for substring searches over a whole error list.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

// Compares full paths in the engine's object order and returns the first match, so with two
// objects of the same path the earlier one wins. The result is null if nothing matches, and it is
// a plain pointer to an object that the engine owns.
GameObject* find(Engine& e, const std::string& path) {
    for (auto& o : e.objects())
        if (o->path() == path) return o.get();
    return nullptr;
}

class ContentTest : public ::testing::Test {
protected:
    ContentTest() : engine(EngineConfig{}) {
        auto spy = std::make_unique<RecipeSpy>();
        // The address has to be taken before the move below empties spy. Moving the unique_ptr
        // does not move the RecipeSpy itself, so the pointer stays valid for as long as the engine
        // keeps this backend.
        recipes = &spy->recipes;
        // Must happen before load(), because the spy sees only the recipes that are added after it
        // is installed.
        engine.setAudio(std::move(spy));
    }
    // Returns void because the ASSERT macros leave the function with a bare return. The error list
    // must be empty even on success, and a failed load prints its lines.
    void load(const std::string& dir = kData) {
        std::vector<std::string> errors;
        ASSERT_TRUE(loadContent(engine, dir, errors)) << joined(errors);
        ASSERT_TRUE(errors.empty());
    }
    Engine engine;
    // Points into the RecipeSpy owned by the engine; the fixture must not delete it.
    std::vector<SoundRecipe>* recipes = nullptr;
};

TEST_F(ContentTest, RegistersBuildListScenesTemplatesControllersAndSounds) {
    load();
    // The build list may name a scene that has no file yet: "NotWrittenYet" is kept in the list,
    // is not registered as a scene, and does not make the load fail.
    EXPECT_EQ(engine.buildList(), (std::vector<std::string>{"Yard", "NotWrittenYet"}));
    EXPECT_TRUE(engine.hasScene("Yard"));
    EXPECT_FALSE(engine.hasScene("NotWrittenYet"));
    EXPECT_NE(engine.findTemplate("Crate"), nullptr);
    EXPECT_GE(engine.audio().clipId("beep"), 0);

    auto walker = engine.findController("walker");
    ASSERT_TRUE(walker);
    ASSERT_EQ(walker->states.size(), 4u);
    EXPECT_EQ(walker->states[walker->defaultState].name, "Idle");
    EXPECT_EQ(walker->triggers, (std::vector<std::string>{"go", "hit"}));
    // The indices used from here on are positions in the walker data, so inserting a state, curve
    // or transition there shifts them.
    const AnimState& walk = walker->states[1];
    EXPECT_FLOAT_EQ(walk.speed, 2);
    EXPECT_FALSE(walk.loop);
    ASSERT_TRUE(walk.clip);
    EXPECT_EQ(walk.clip->curves.size(), 11u);
    ASSERT_EQ(walk.clip->events.size(), 2u);  // in time order, whatever the file order
    EXPECT_EQ(walk.clip->events[0].method, "Step");
    EXPECT_EQ(walk.clip->events[1].method, "Land");
    EXPECT_EQ(walk.clip->curves[6].path, "Arm/Hand");
    EXPECT_EQ(walk.clip->curves[6].property, AnimProperty::Active);
    // A state without a clip is allowed and keeps a null pointer, so code that walks the states
    // has to check clip before using it.
    EXPECT_FALSE(walker->states[3].clip);
    ASSERT_EQ(walker->transitions.size(), 4u);
    // States are numbered from 0, so -1 is no state's index: this transition is not tied to one
    // source state.
    EXPECT_EQ(walker->transitions[2].from, -1);
    EXPECT_EQ(walker->transitions[2].trigger, "hit");
    EXPECT_TRUE(walker->transitions[1].atEnd);
    EXPECT_EQ(walker->transitions[1].to, 0);
}

TEST_F(ContentTest, ExpandsSoundSequencesIntoParts) {
    load();
    ASSERT_EQ(recipes->size(), 1u);
    const SoundRecipe& r = recipes->front();
    EXPECT_EQ(r.name, "beep");
    EXPECT_FLOAT_EQ(r.volume, 0.8f);
    ASSERT_EQ(r.parts.size(), 5u);  // two parts, three notes (the rest makes none)
    EXPECT_EQ(r.parts[0].wave, SoundPart::Sine);
    EXPECT_FLOAT_EQ(r.parts[0].freqEnd, 880);
    EXPECT_EQ(r.parts[1].wave, SoundPart::Noise);
    EXPECT_FLOAT_EQ(r.parts[1].release, 0.25f);
    // 120 bpm: half a second a beat, starting at 1 s.
    struct Note { float freq, start, duration; };
    // A beat lasts 60 / 120 = 0.5 s. The first note takes one beat, from 1.0 to 1.5; the rest
    // takes the next, up to 2.0. The second note takes two beats, up to 3.0, and the last takes
    // half a beat, 0.25 s. So a rest adds no part but still moves the time on. 554.365 is four
    // semitones above 440, or 440 * 2^(4/12).
    const Note notes[] = {{440, 1.0f, 0.5f}, {554.365f, 2.0f, 1.0f}, {220, 3.0f, 0.25f}};
    for (int i = 0; i < 3; ++i) {
        // The two parts written out in the file come first, so the notes of the sequence start at
        // index 2.
        const SoundPart& p = r.parts[2 + i];
        EXPECT_EQ(p.wave, SoundPart::Triangle);
        // The expected frequency is rounded to three decimals, hence the wider tolerance than for
        // the times.
        EXPECT_NEAR(p.freq, notes[i].freq, 0.01f) << i;
        EXPECT_NEAR(p.start, notes[i].start, 1e-5f) << i;
        EXPECT_NEAR(p.duration, notes[i].duration, 1e-5f) << i;
        EXPECT_FLOAT_EQ(p.gain, 0.2f);
        // No real frequency is negative: -1 marks a note without an end frequency, unlike the
        // first part, which has 880.
        EXPECT_FLOAT_EQ(p.freqEnd, -1);
    }
}

TEST_F(ContentTest, SceneBuildsEveryComponentAndField) {
    load();
    engine.loadScene("Yard");
    GameObject* hero = find(engine, "/Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->tag(), "Player");
    EXPECT_EQ(hero->localPosition(), (Vec3{1, -2, 0.5f}));
    EXPECT_FLOAT_EQ(hero->localRotation(), 15);
    EXPECT_EQ(hero->localScale().x, 2);
    ASSERT_NE(hero->renderer(), nullptr);
    EXPECT_EQ(hero->renderer()->art, "white_square.svg");
    EXPECT_EQ(hero->renderer()->size, (Vec2{0.5f, 0.75f}));
    EXPECT_EQ(hero->renderer()->order, 10);
    ASSERT_NE(hero->animator(), nullptr);
    EXPECT_EQ(hero->animator()->controller()->name, "walker");
    EXPECT_TRUE(hero->animator()->applyRootMotion);
    // The test that runs a frame at time scale 0 depends on this setting in the data.
    EXPECT_EQ(hero->animator()->updateMode, Animator::UpdateMode::Unscaled);
    ASSERT_NE(hero->audio(), nullptr);
    EXPECT_EQ(hero->audio()->clip.name, "beep");
    // The component carries both the name and the id, and the id has to be the one the audio
    // backend gave out for that name.
    EXPECT_EQ(hero->audio()->clip.id, engine.audio().clipId("beep"));
    EXPECT_FLOAT_EQ(hero->audio()->volume, 0.3f);
    EXPECT_TRUE(hero->audio()->loop);

    auto* p = hero->script<ContentProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_EQ(p->count, 7);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->label, "hello");
    EXPECT_EQ(p->v2, (Vec2{1, 2}));
    EXPECT_EQ(p->v3, (Vec3{1, 2, 3}));
    // "/Stack/Top" is written after the hero (a forward reference) and takes the first "Stack".
    ASSERT_TRUE(p->target);
    EXPECT_EQ(p->target->path(), "/Stack/Top");
    // Objects of the same name under one parent share a path, so the path alone cannot tell which
    // "Stack" was taken; the parent's active flag is checked as well.
    EXPECT_TRUE(p->target->parent()->activeSelf());
    EXPECT_EQ(p->below.get(), find(engine, "/Hero/Arm/Hand"));
    EXPECT_FALSE(p->nothing);
    ASSERT_EQ(p->targets.size(), 4u);
    EXPECT_EQ(p->targets[0].get(), find(engine, "/Camera"));
    EXPECT_EQ(p->targets[1].get(), find(engine, "/Hero/Arm"));
    // A null entry is kept, not dropped: the hero after it is still at index 3.
    EXPECT_FALSE(p->targets[2]);
    EXPECT_EQ(p->targets[3].get(), hero);
    // Compares addresses: the reference has to point at the template registered in the engine, not
    // at a copy of it.
    EXPECT_EQ(p->crate.tpl, engine.findTemplate("Crate"));
    EXPECT_EQ(p->sound.id, engine.audio().clipId("beep"));
    ASSERT_EQ(p->pools.size(), 1u);
    EXPECT_EQ(p->pools[0].tag, "crates");
    EXPECT_EQ(p->pools[0].size, 3);
    EXPECT_EQ(p->pools[0].templ.tpl, engine.findTemplate("Crate"));

    GameObject* cam = find(engine, "/Camera");
    ASSERT_NE(cam->camera(), nullptr);
    EXPECT_EQ(cam->camera()->background, (Color{0.1f, 0.2f, 0.3f, 1}));

    // The included UI part.
    GameObject* canvas = find(engine, "/Canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(canvas->canvas(), nullptr);
    EXPECT_EQ(canvas->canvas()->order, 120);
    GameObject* meter = find(engine, "/Canvas/Meter");
    ASSERT_NE(meter->rect(), nullptr);
    EXPECT_EQ(meter->rect()->anchor, (Vec2{0.5f, 1}));
    EXPECT_EQ(meter->rect()->size, (Vec2{400, 120}));
    EXPECT_TRUE(meter->rect()->blocksInput);
    EXPECT_NEAR(meter->rect()->anchoredPosition().y, -40, 1e-3f);
    GameObject* bar = find(engine, "/Canvas/Meter/Bar");
    ASSERT_NE(bar->image(), nullptr);
    EXPECT_EQ(bar->image()->art, "green_blue.svg");
    EXPECT_FLOAT_EQ(bar->image()->fill, 0.5f);
    EXPECT_EQ(bar->image()->order, 2);
    GameObject* label = find(engine, "/Canvas/Meter/Label");
    ASSERT_NE(label->text(), nullptr);
    EXPECT_EQ(label->text()->text, "BEST: 0");
    EXPECT_EQ(label->text()->align, -1);
    EXPECT_FALSE(label->text()->bold);
    EXPECT_EQ(label->text()->color, (Color{1, 1, 0, 1}));
    GameObject* play = find(engine, "/Canvas/Play");
    ASSERT_NE(play->button(), nullptr);
    EXPECT_FALSE(play->button()->interactable);
    ASSERT_EQ(play->button()->listeners.size(), 1u);
    // The listener's target lies outside the canvas tree, so references in the included part are
    // resolved against the whole scene.
    EXPECT_EQ(play->button()->listeners[0].target.get(), hero);
    EXPECT_EQ(play->button()->listeners[0].method, "Clicked");
    ASSERT_NE(play->slider(), nullptr);
    EXPECT_FLOAT_EQ(play->slider()->value, 0.25f);

    // Repeated sprites: by count, by length, endless; a template copy repeats the template's sprite.
    struct Strip { const char* path; int axis, count; float length; bool wrap; const char* art; };
    const Strip strips[] = {
        {"/Hero", SpriteRepeat::None, 1, 0, false, "white_square.svg"},
        {"/Fence", SpriteRepeat::X, 4, 0, false, "red_square.svg"},
        {"/Rail", SpriteRepeat::Y, 1, 7.5f, false, "red_square.svg"},
        {"/Hills", SpriteRepeat::Y, 1, 0, true, "green_blue.svg"},
        {"/Pile", SpriteRepeat::Y, 3, 0, false, "red_square.svg"},
    };
    for (const Strip& st : strips) {
        GameObject* o = find(engine, st.path);
        // Stops the test here, since the lines below go through the renderer pointer.
        ASSERT_TRUE(o && o->renderer()) << st.path;
        const SpriteRepeat& r = o->renderer()->repeat;
        EXPECT_EQ(r.axis, st.axis) << st.path;
        EXPECT_EQ(r.count, st.count) << st.path;
        EXPECT_EQ(r.length, st.length) << st.path;
        EXPECT_EQ(r.wrap, st.wrap) << st.path;
        EXPECT_EQ(o->renderer()->art, st.art) << st.path;
    }
}

TEST_F(ContentTest, TemplateCopiesTakeOverridesAndPointIntoTheirOwnTree) {
    load();
    engine.loadScene("Yard");
    GameObject* stack = find(engine, "/Stack");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->tag(), "Crate");                        // from the template
    EXPECT_EQ(stack->localPosition(), (Vec3{3, 0, 0}));      // overridden
    ASSERT_NE(stack->body(), nullptr);
    EXPECT_TRUE(stack->body()->isKinematic());
    EXPECT_TRUE(stack->body()->freezeX());
    EXPECT_EQ(stack->body()->gravityScale(), 0);
    ASSERT_EQ(stack->colliders().size(), 2u);
    EXPECT_EQ(stack->colliders()[0]->shape, Collider::Box);
    EXPECT_TRUE(stack->colliders()[0]->isTrigger());
    EXPECT_EQ(stack->colliders()[0]->offset, (Vec2{0, 0.1f}));
    EXPECT_EQ(stack->colliders()[1]->shape, Collider::Circle);
    EXPECT_FALSE(stack->colliders()[1]->enabled());
    ASSERT_EQ(stack->children().size(), 2u);                 // the template's child, then the scene's
    EXPECT_EQ(stack->children()[0]->name(), "Lid");
    EXPECT_FALSE(stack->children()[0]->activeSelf());
    EXPECT_EQ(stack->children()[1]->name(), "Top");
    auto* cp = stack->script<CrateProbe>();
    ASSERT_NE(cp, nullptr);
    // The template is written once but used many times, so its inner references have to land on
    // this copy's objects.
    EXPECT_EQ(cp->root.get(), stack);
    EXPECT_EQ(cp->self.get(), stack);
    EXPECT_EQ(cp->lid.get(), stack->children()[0]);

    // A copy made while the game runs points into itself, not into the scene's copy.
    GameObject* copy = engine.instantiate(*engine.findTemplate("Crate"), {7, 1, 0}, 0);
    ASSERT_NE(copy, nullptr);
    // Without a name given in a scene, the copy takes the template's; the scene's copy is called
    // "Stack" instead.
    EXPECT_EQ(copy->name(), "Crate");
    auto* cc = copy->script<CrateProbe>();
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->root.get(), copy);
    EXPECT_EQ(cc->lid.get(), copy->findChild("Lid"));
    // Would fail if the references were resolved once on the template and then shared by its
    // copies.
    EXPECT_NE(cc->lid.get(), cp->lid.get());
    EXPECT_EQ(copy->renderer()->color, (Color{1, 0.5f, 0.5f, 1}));
}

TEST_F(ContentTest, BuildsWithoutReadingFilesAgainAndRunsTheStateMachines) {
    // Load a copy of the folder, then remove it: scenes and templates still build.
    const fs::path tmp = fs::temp_directory_path() / ("zundo_content_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, so the copy starts from
    // an empty place.
    fs::remove_all(tmp);
    fs::copy(kData, tmp, fs::copy_options::recursive);
    load(tmp.string());
    // Has to come between loading and building: with the folder gone, any later attempt to read a
    // file would show up as a failure below.
    fs::remove_all(tmp);
    // The counter is shared by the whole file, so the exact count checked below needs a fresh
    // start.
    gSteps = 0;
    engine.loadScene("Yard");
    ASSERT_NE(find(engine, "/Hero"), nullptr);
    EXPECT_NE(engine.instantiate(*engine.findTemplate("Crate"), {}, 0), nullptr);
    // The hero's machine is unscaled: it starts Idle (whose start event steps) even at time scale 0.
    engine.setTimeScale(0);
    engine.runFrame(0.1f);
    EXPECT_EQ(gSteps, 1);
    EXPECT_EQ(find(engine, "/Hero")->animator()->currentStateName(), "Idle");
}

TEST_F(ContentTest, NeverCrashesOnTruncatedOrMangledFiles) {
    // The samples below are then read into an engine that already holds content, and that one
    // engine is used for all of them.
    load();
    std::ifstream in(kData + "/scenes/Yard.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const fs::path tmp = fs::temp_directory_path() / ("zundo_mangled_" + std::to_string(::getpid()) + ".json");
    int failures = 0, runs = 0;
    // Steps of 13 bytes spread the damage over the file without trying each position. A text of
    // 1300 bytes gives 100 cuts and 200 runs. The first cut is 0, so the empty file is tried too.
    for (size_t cut = 0; cut < text.size(); cut += 13) {
        for (int mode = 0; mode < 2; ++mode) {
            std::string bytes = text.substr(0, cut);
            if (mode == 1) {  // keep the length, break one byte
                bytes = text;
                // XOR with a nonzero value always changes the byte: '{' (0x7b) becomes '!' (0x21).
                // The cast is needed because the operation works on int.
                bytes[cut] = static_cast<char>(bytes[cut] ^ 0x5a);
            }
            // The temporary stream is closed at the end of this statement, so all bytes are in the
            // file before the loader opens it. Binary mode keeps line ends from being translated.
            std::ofstream(tmp, std::ios::binary) << bytes;
            std::vector<std::string> errors;
            // The sample lies in the temp folder, but the content root stays kData, which is why
            // an error may also name a file under its scenes folder.
            const bool ok = loadContentFile(engine, kData, tmp.string(), "scene", errors);
            ++runs;
            // Success is allowed, since a changed byte inside a string can leave a valid scene. A
            // failure, however, must come with at least one message.
            if (!ok) {
                ++failures;
                EXPECT_FALSE(errors.empty());
            }
            for (auto& e : errors) {  // one line each, naming the sample or the file it includes
                // rfind with position 0 matches only at the start of the string, so this is a
                // "starts with" test.
                EXPECT_TRUE(e.rfind(tmp.string() + ": ", 0) == 0 || e.rfind(kData + "/scenes/", 0) == 0) << e;
                EXPECT_EQ(e.find('\n'), std::string::npos) << e;
            }
        }
    }
    // Half of the runs are truncations, so even if each of those failed, this would still need at
    // least one failure among the changed bytes.
    EXPECT_GT(failures, runs / 2);  // most of the mangled files are reported, none crashed

    // Hostile nesting: brackets far deeper than any parser stack, objects deeper than any tree.
    std::string deepObjects = "{\"objects\": [";
    // Each level opens an object and its children array, and the next loop closes both, so the
    // brackets balance and the text is well-formed JSON. It has to be refused for its depth, not
    // for its syntax.
    for (int i = 0; i < 2000; ++i) deepObjects += "{\"name\": \"N\", \"children\": [";
    for (int i = 0; i < 2000; ++i) deepObjects += "]}";
    deepObjects += "]}";
    // The first sample is balanced, the second is never closed, and the third nests objects.
    for (const std::string& bytes : {std::string(100000, '[') + std::string(100000, ']'), std::string(200000, '['), deepObjects}) {
        std::ofstream(tmp, std::ios::binary) << bytes;
        std::vector<std::string> errors;
        EXPECT_FALSE(loadContentFile(engine, kData, tmp.string(), "scene", errors));
        ASSERT_FALSE(errors.empty());
        // One problem of depth must not turn into an error for each of the thousands of levels.
        EXPECT_LT(errors.size(), 5u) << joined(errors);
    }
    fs::remove(tmp);
}

// Each broken sample and the exact lines it must give ("@" stands for the sample's path).
struct Broken {
    // Name of a file in the data folder's "broken" subfolder.
    const char* file;
    // Handed to loadContentFile to say how the file is to be read: "scene", "template", "anim" or
    // "sound".
    const char* kind;
    // Order counts, because the whole list is compared with what the loader reports.
    std::vector<std::string> lines;
    // Left out in most rows, which then get false and are compared in full.
    bool prefix = false;  // only the start of the single line is fixed (parser wording follows)
};

// A line reads file, object path, field, message, with "-" where no object or field applies and
// "/?" for an object without a name. A leading "#" stands for the data folder and is used where
// the problem is reported in an included file instead of the sample. Array positions in the field
// count from 0.
const Broken kBroken[] = {
    {"malformed.json", "scene", {"@: -: -: malformed JSON at line 3, column 19"}, true},
    {"missing_name.json", "scene", {"@: /?: name: missing field"}},
    {"wrong_type.json", "scene", {"@: /A/B: active: expected a bool, got a string"}},
    {"unknown_key.json", "scene", {"@: /A: sprite.colour: unknown key"}},
    {"unknown_class.json", "scene", {"@: /A: scripts[0].class: unknown script class \"NoSuchScript\""}},
    {"unknown_field.json", "scene", {"@: /A: scripts[0].fields.speeed: no field \"speeed\" in ContentProbe"}},
    {"field_kind.json", "scene", {"@: /A: scripts[0].fields.count: expected an integer, got a number"}},
    {"unknown_tag.json", "scene", {"@: /A: tag: unknown tag \"Plyer\" (not in tags.json)"}},
    {"unknown_template.json", "scene", {"@: /A/Box: template: no template \"Crat\" in templates/"}},
    {"unknown_controller.json", "scene", {"@: /A: animator.controller: no controller \"walkr\" in anims/"}},
    {"unknown_sound.json", "scene", {"@: /A: audio.clip: no sound recipe \"bleep\""}},
    {"missing_art.json", "scene", {"@: /A: image.art: no art file \"blue_circle.svg\" in art/"}},
    {"collider_shape.json",
     "scene",
     {"@: /A: colliders[0]: a collider needs exactly one of circle or box",
      "@: /B: colliders[1]: a collider needs exactly one of circle or box"}},
    {"bad_reference.json", "scene", {"@: /Hero: scripts[0].fields.target: no object at \"Mouht\""}},
    {"unregistered_event.json",
     "scene",
     {"@: /Walker: animator.controller: event \"Step\" of state \"Idle\" in walker: no script of this object registers it",
      "@: /Walker: animator.controller: event \"Step\" of state \"Walk\" in walker: no script of this object registers it",
      "@: /Walker: animator.controller: event \"Land\" of state \"Walk\" in walker: no script of this object registers it",
      "@: /Walker: animator.controller: event \"Hurt\" of state \"Hurt\" in walker: no script of this object registers it"}},
    {"missing_curve_target.json",
     "scene",
     {"@: /Walker: animator.controller: curve of state \"Idle\" in walker: no child at \"Arm\"",
      "@: /Walker: animator.controller: curve of state \"Walk\" in walker: no child at \"Arm\"",
      "@: /Walker: animator.controller: curve of state \"Walk\" in walker: no child at \"Arm/Hand\""}},
    {"unregistered_click.json", "scene", {"@: /Button: button.onClick[0].method: no script of \"/Target\" registers \"Clicked\""}},
    {"include_cycle.json",
     "scene",
     {"#/scenes/parts/loop_b.json: /A/InA/InB: children[0].include: include cycle through \"parts/loop_a.json\""}},
    {"include_missing.json", "scene", {"#/scenes/parts/absent.json: -: -: cannot read the file"}},
    {"self_copy.json", "template", {"@: /Box/Inner: template: template \"self_copy\" contains itself"}},
    {"several.json",
     "scene",
     {"@: /A: tag: unknown tag \"Plyer\" (not in tags.json)", "@: /A/B: colour: unknown key",
      "@: /C: rect.size: expected an array of 2 numbers"}},
    {"repeat.json",
     "scene",
     {"@: /A: sprite.repeat.axis: unknown axis \"z\" (x, y)", "@: /B: sprite.repeat.axis: missing field",
      "@: /C: sprite.repeat: needs count, length or \"wrap\": true", "@: /D: sprite.repeat: count and length exclude each other",
      "@: /E: sprite.repeat: a wrapped strip is endless: it takes no count or length",
      "@: /F: sprite.repeat.count: must be from 1 to 100000", "@: /G: sprite.repeat.length: must be above 0",
      "@: /H: sprite.size: a repeated sprite needs a size above 0 along its axis",
      "@: /I: sprite.repeat.length: more than 100000 tiles of the sprite's size", "@: /J: sprite.repeat.gap: unknown key",
      "@: /K: sprite.repeat: expected an object, got an integer"}},
    {"event_time.json", "anim", {"@: -: states[0].clip.events[0].time: 0.75 is outside the clip (0 to 0.5)"}},
    {"keys_order.json", "anim", {"@: -: states[0].clip.curves[0].keys[2]: keys not ascending (0.25 after 0.5)"}},
    {"unknown_state.json", "anim", {"@: -: transitions[0].to: no state \"Jump\""}},
    {"unknown_trigger.json", "anim", {"@: -: transitions[0].trigger: no trigger \"og\" in triggers"}},
    {"unknown_property.json", "anim", {"@: -: states[0].clip.curves[0].property: unknown property \"colour\""}},
    {"bad_wave.json", "sound", {"@: -: parts[0].wave: unknown wave \"sawtooth\" (sine, square, triangle, saw, noise)"}},
    {"bad_note.json", "sound", {"@: -: sequences[0].notes: unknown note \"H2\" in \"H2:1\""}},
};

TEST(BrokenContentTest, EachSampleGivesItsLines) {
    for (const Broken& b : kBroken) {
        // A new engine for each row, so nothing registered by one sample can affect the next.
        // loadContent is not called, yet some rows expect messages about the walker controller's
        // states, so loadContentFile has to get at the rest of the folder through kData by itself.
        Engine engine{EngineConfig{}};
        const std::string file = kData + "/broken/" + b.file;
        std::vector<std::string> errors;
        const bool ok = loadContentFile(engine, kData, file, b.kind, errors);
        EXPECT_FALSE(ok) << b.file;
        std::vector<std::string> want;
        // Taken by value because the placeholder is replaced in place, while kBroken is const.
        for (std::string l : b.lines) {
            // Only the first character is replaced: "@: /A: tag: ..." becomes the sample's full
            // path followed by ": /A: tag: ...".
            if (l[0] == '@') l = file + l.substr(1);
            else if (l[0] == '#') l = kData + l.substr(1);
            want.push_back(l);
        }
        if (b.prefix) {
            // Must be an ASSERT, as the next line reads errors[0].
            ASSERT_EQ(errors.size(), 1u) << b.file << "\n" << joined(errors);
            EXPECT_EQ(errors[0].rfind(want[0], 0), 0u) << errors[0];
        } else {
            // Comparing whole lists makes an extra, a missing or a reordered message fail, not
            // just a wrong text.
            EXPECT_EQ(errors, want) << b.file << "\n" << joined(errors);
        }
    }
}

TEST(BrokenContentTest, AWholeFolderReportsEveryProblemAndGoesOn) {
    // The data folder plus one broken scene: the good files still register.
    const fs::path tmp = fs::temp_directory_path() / ("zundo_folder_" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::copy(kData, tmp, fs::copy_options::recursive);
    // Copied into "scenes" so that the folder load picks it up. The "broken" folder itself is not
    // read by loadContent, as load() succeeds on the same data with that folder present.
    fs::copy_file(tmp / "broken" / "several.json", tmp / "scenes" / "Several.json");
    fs::copy_file(tmp / "broken" / "keys_order.json", tmp / "anims" / "bad.json");
    // Replaces the copied file; the comma before the closing brace makes it malformed JSON. The
    // scene and template must still register without a readable tag list.
    std::ofstream(tmp / "tags.json") << "{\"tags\": [\"MainCamera\", \"Player\", \"Crate\"],}";
    Engine engine{EngineConfig{}};
    std::vector<std::string> errors;
    // Returns false as soon as anything was wrong, even though the good files are registered, so
    // false does not mean that the engine is empty.
    EXPECT_FALSE(loadContent(engine, tmp.string(), errors));
    // The messages are already in memory, so the folder can go before the checks.
    fs::remove_all(tmp);
    const std::string all = joined(errors);
    // Searches for parts of lines because the full ones start with the temp path, and other
    // messages may stand beside the three looked for here.
    EXPECT_NE(all.find("tags.json: -: -: malformed JSON at line 1"), std::string::npos) << all;
    EXPECT_NE(all.find("anims/bad.json: -: states[0].clip.curves[0].keys[2]: keys not ascending"), std::string::npos) << all;
    EXPECT_NE(all.find("scenes/Several.json: /C: rect.size:"), std::string::npos) << all;
    // The good scene and the template from the same folder have to be there despite the three
    // broken files.
    EXPECT_TRUE(engine.hasScene("Yard"));
    EXPECT_NE(engine.findTemplate("Crate"), nullptr);
}

}  // namespace
