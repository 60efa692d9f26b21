// zundo: the game's runner. Opens the window, or runs headless frames for tests and tools.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/backend/sdl/MixerAudio.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/sdl/Window.h"

namespace {

constexpr const char* kUsage =
    "usage: zundo [options]\n"
    "  --scene NAME         start in scene NAME (default: LevelLoaderMenu when it and Menu exist, else GamePlay)\n"
    "  --seed N             random seed, 0 to 2^64-1 (default 1)\n"
    "  --save FILE          progress file (default $XDG_DATA_HOME/zundo/progress.json,\n"
    "                       else ~/.local/share/zundo/progress.json)\n"
    "  --content DIR        content folder (default content)\n"
    "  --screen WxH         screen in pixels (default 1080x1920); the game is letterboxed\n"
    "                       to between 9:21 and 9:16 inside it\n"
    "  --input FILE         input script: one 'FRAME VERB [ARGS]' a line\n"
    "  --headless           no window and no audio device; needs --frames\n"
    "  --frames N           run N frames (window: quit after N frames)\n"
    "  --frame-dt S         seconds per headless frame, 0 < S <= 1 (default 1/60)\n"
    "  --dump FILE|-        write state dumps, one JSON line each ('-' is stdout);\n"
    "                       headless: every K frames and after the last; window: after the last\n"
    "  --dump-every K       dump every K frames (headless)\n"
    "  --screenshot FILE    save frame N (--frames N) as PNG; offscreen when headless\n"
    "  --check-content      validate every content file, print one line per problem, exit 0 or 2\n"
    "  --help               this text\n";

struct Options {
    std::optional<std::string> scene;
    uint64_t seed = 1;
    std::optional<std::string> save;
    std::string content = "content";
    int width = 1080, height = 1920;
    std::optional<std::string> input;
    bool headless = false;
    long frames = -1;
    double frameDt = 1.0 / 60.0;
    std::optional<std::string> dump;
    long dumpEvery = 0;
    std::optional<std::string> screenshot;
    bool checkContent = false;
    bool help = false;
};

// One error line for the user, then exit code 2.
struct UsageError {
    std::string message;
};

template <class T>
bool parseWhole(std::string_view s, T& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) throw UsageError{std::string(a) + " needs a value"};
            return argv[++i];
        };
        auto bad = [&](std::string_view v, const char* what) {
            return UsageError{std::string(a) + ": '" + std::string(v) + "' is not " + what};
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--scene") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a scene name");
            o.scene = std::string(v);
        } else if (a == "--seed") {
            std::string_view v = value();
            if (!parseWhole(v, o.seed)) throw bad(v, "a whole number from 0 to 18446744073709551615");
        } else if (a == "--save") {
            std::string_view v = value();
            std::error_code ec;
            if (v.empty()) throw bad(v, "a file name");
            if (std::filesystem::is_directory(std::string(v), ec)) throw bad(v, "a file name (it is a folder)");
            o.save = std::string(v);
        } else if (a == "--content") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a folder");
            o.content = std::string(v);
        } else if (a == "--screen") {
            std::string_view v = value();
            const size_t x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string_view::npos || !parseWhole(v.substr(0, x), w) || !parseWhole(v.substr(x + 1), h) ||
                w < 1 || h < 1 || w > 16384 || h > 16384)
                throw bad(v, "WxH with sizes from 1 to 16384 (e.g. 1080x1920)");
            o.width = w;
            o.height = h;
        } else if (a == "--input") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a file name");
            o.input = std::string(v);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            std::string_view v = value();
            if (!parseWhole(v, o.frames) || o.frames < 0) throw bad(v, "a frame count (0 or more)");
        } else if (a == "--frame-dt") {
            std::string_view v = value();
            double d = 0;
            if (!parseWhole(v, d) || !std::isfinite(d) || d <= 0 || d > 1) throw bad(v, "seconds above 0 and at most 1");
            o.frameDt = d;
        } else if (a == "--dump") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a file name or '-'");
            o.dump = std::string(v);
        } else if (a == "--dump-every") {
            std::string_view v = value();
            if (!parseWhole(v, o.dumpEvery) || o.dumpEvery < 1) throw bad(v, "a frame count (1 or more)");
        } else if (a == "--screenshot") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a file name");
            o.screenshot = std::string(v);
        } else if (a == "--check-content") {
            o.checkContent = true;
        } else {
            throw UsageError{"unknown argument '" + std::string(a) + "' (see --help)"};
        }
    }
    if (o.help || o.checkContent) return o;
    if (o.headless && o.frames < 0) throw UsageError{"--headless needs --frames N"};
    if (o.screenshot && o.frames < 0) throw UsageError{"--screenshot needs --frames N (the frame to save)"};
    if (o.dumpEvery > 0 && !o.dump) throw UsageError{"--dump-every needs --dump FILE|-"};
    if (o.dumpEvery > 0 && !o.headless) throw UsageError{"--dump-every needs --headless"};
    return o;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

// Where state dumps go: a file or stdout.
class DumpSink {
public:
    bool open(const std::string& target) {
        if (target == "-") {
            f_ = stdout;
            return true;
        }
        f_ = std::fopen(target.c_str(), "wb");
        owned_ = f_ != nullptr;
        return owned_;
    }
    ~DumpSink() {
        if (owned_) std::fclose(f_);
    }
    bool write(const std::string& line) {
        if (!f_) return true;
        return std::fwrite(line.data(), 1, line.size(), f_) == line.size() && std::fputc('\n', f_) != EOF &&
               std::fflush(f_) == 0;
    }
    bool active() const { return f_ != nullptr; }

private:
    FILE* f_ = nullptr;
    bool owned_ = false;
};

int fail(const std::string& line) {
    std::fprintf(stderr, "zundo: %s\n", line.c_str());
    return 2;
}

int run(int argc, char** argv) {
    Options o;
    try {
        o = parseArgs(argc, argv);
    } catch (const UsageError& e) {
        return fail(e.message);
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    if (o.checkContent) {
        eng::EngineConfig cfg;
        cfg.contentDir = o.content;
        cfg.screenWidth = o.width;
        cfg.screenHeight = o.height;
        cfg.seed = o.seed;
        cfg.savePath = "";  // a content check never touches the player's progress
        eng::Engine engine(cfg);
        std::vector<std::string> errors;
        const bool ok = eng::loadContent(engine, o.content, errors);
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (!ok && errors.empty()) std::fprintf(stderr, "%s: content failed to load\n", o.content.c_str());
        return ok ? 0 : 2;
    }

    std::vector<eng::ScriptEvent> script;
    if (o.input) {
        std::string text, error;
        if (!readFile(*o.input, text)) return fail("cannot read input script " + *o.input + ": " + std::strerror(errno));
        if (!eng::parseInputScript(text, *o.input, script, error)) return fail(error);
    }

    DumpSink dump;
    if (o.dump && !dump.open(*o.dump)) return fail("cannot write dump file " + *o.dump + ": " + std::strerror(errno));

    // --screen is the window (or the headless target): the game screen is letterboxed inside it,
    // as the window does, so a headless run sees the screen a window of that size would give.
    const eng::Screen::Rect screen = eng::Screen::fit(o.width, o.height);
    eng::EngineConfig cfg;
    cfg.contentDir = o.content;
    cfg.screenWidth = screen.w;
    cfg.screenHeight = screen.h;
    cfg.seed = o.seed;
    cfg.savePath = o.save ? *o.save : eng::defaultSavePath();
    eng::Engine engine(cfg);

    // Without a display the window cannot open: say so before the sound device starts up.
    if (!o.headless) {
        std::string why;
        if (!eng::displayAvailable(why)) return fail("cannot open a window (" + why + "); run with --headless");
    }
    // The mixer must be in place before content loads, since loading synthesizes every clip
    // into the backend. Without an audio device a silent stand-in takes its place, the game
    // shows the sound as off, and says so once.
    if (!o.headless) {
        std::string why;
        if (auto mixer = eng::makeMixerAudio(&why)) {
            engine.setAudio(std::move(mixer));
        } else {
            std::fprintf(stderr, "zundo: no sound device (%s); playing without sound\n",
                         why.empty() ? "unknown reason" : why.c_str());
            engine.setAudio(eng::makeRecordingAudio(false));
        }
    }

    std::vector<std::string> errors;
    if (!eng::loadContent(engine, o.content, errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (errors.empty()) std::fprintf(stderr, "%s: content failed to load\n", o.content.c_str());
        return 2;
    }

    std::string scene;
    if (o.scene) scene = *o.scene;
    else if (engine.hasScene("LevelLoaderMenu") && engine.hasScene("Menu")) scene = "LevelLoaderMenu";
    else scene = "GamePlay";
    if (!engine.hasScene(scene)) return fail("unknown scene '" + scene + "' (no scene of that name in " + o.content + ")");

    engine.input().setScript(std::move(script));
    engine.loadScene(scene);

    // Whatever happens from here on, progress made in the run reaches the disk.
    auto finish = [&](int code) {
        if (!engine.store().flush() && code == 0) return 1;  // flush printed why
        return code;
    };

    int code = 0;
    if (o.headless) {
        std::unique_ptr<eng::Graphics> offscreen;
        if (o.screenshot) {
            offscreen = eng::makeOffscreenGraphics(o.content, o.width, o.height);
            if (!offscreen)
                return finish(fail("cannot make an offscreen target of " + std::to_string(o.width) + "x" +
                                   std::to_string(o.height) + " for the screenshot"));
            // Only the saved frame is drawn, but sprites between physics steps are drawn along the
            // last step, as in the window: keep that motion from the start (logic is untouched).
            engine.setRecordStepMotion(true);
        }
        const float dt = static_cast<float>(o.frameDt);
        bool dumpedLast = false;
        bool drawn = false;
        for (long i = 1; i <= o.frames; ++i) {
            // Only the saved frame needs drawing.
            if (offscreen && i == o.frames) {
                engine.setGraphics(offscreen.get());
                drawn = true;
            }
            engine.runFrame(dt);
            engine.audio().clearRecorded();  // nobody reads the silent recorder here; keep it from growing
            dumpedLast = false;
            if (o.dumpEvery > 0 && i % o.dumpEvery == 0) {
                if (!dump.write(engine.dumpState())) return finish(fail("cannot write dump file " + *o.dump));
                dumpedLast = true;
            }
            if (engine.input().quitRequested()) break;
        }
        if (dump.active() && !dumpedLast && !dump.write(engine.dumpState()))
            return finish(fail("cannot write dump file " + *o.dump));
        if (offscreen) {
            if (!drawn) offscreen->drawFrame(engine);  // stopped early (quit) or no frames: draw where it stands
            engine.setGraphics(nullptr);
            if (!offscreen->saveScreenshot(*o.screenshot)) return finish(fail("cannot write screenshot " + *o.screenshot));
        }
    } else {
        eng::WindowOptions w;
        // Keep the screen's aspect in a window 800 points high.
        w.logicalHeight = 800;
        w.logicalWidth = std::max(1, static_cast<int>(std::lround(800.0 * o.width / o.height)));
        if (o.screenshot) {
            w.screenshotPath = *o.screenshot;
            w.screenshotFrame = o.frames;
        } else {
            w.maxFrames = o.frames;
        }
        code = eng::runWindow(engine, w);
        if (dump.active() && !dump.write(engine.dumpState())) return finish(fail("cannot write dump file " + *o.dump));
    }

    return finish(code);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zundo: %s\n", e.what());
        return 2;
    }
}
