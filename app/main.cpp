// zundo: the game's runner. Opens the window, or runs headless frames for tests and tools.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/Autoplayer.h"
#include "app/BoardClient.h"
#include "app/ClimbRecorder.h"
#include "app/FrameSteps.h"
#include "app/Version.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/content/ContentFormat.h"
#include "platform/core/Printable.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/input/InputRecorder.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"
#include "platform/backend/sdl/MixerAudio.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/backend/sdl/Window.h"
#include "platform/ui/TextMetrics.h"

namespace {

constexpr const char* kUsage =
    "usage: zundo [options]\n"
    "  --scene NAME         start in scene NAME (default: LevelLoaderMenu when it and Menu exist, else GamePlay)\n"
    "  --seed N             random seed, 0 to 2^64-1 (default 1)\n"
    "  --save FILE          progress file (default $XDG_DATA_HOME/zundo/progress.json,\n"
    "                       else ~/.local/share/zundo/progress.json)\n"
    "  --content DIR        content folder (default: ../share/zundo/content beside the binary,\n"
    "                       else the source tree's content/ of a build folder)\n"
    "  --screen WxH         the window's size (scaled down to fit a smaller display), or the\n"
    "                       headless target's in pixels (default: a 450x800 window, 1080x1920\n"
    "                       headless); the game is letterboxed to between 9:21 and 9:16 inside it\n"
    "  --input FILE         input script: one 'FRAME VERB [ARGS]' a line; a recording replays\n"
    "                       its session (its seed, screen, scene, progress and frame steps)\n"
    "  --record FILE        write the session as an input script, frame by frame, as it is played\n"
    "  --board URL          the climb board (http://HOST:PORT/): a BOARD button on the menu, every climb\n"
    "                       sent to be replayed and ranked (name and unsent climbs kept beside the save)\n"
    "  --climbs DIR         write each climb's recording, as the board gets it, to DIR/climb-N-HEIGHT.txt\n"
    "  --autoplay [SKILL]   a built-in player plays by itself; SKILL 1 (slow) to 5 (sharp), default 3\n"
    "  --headless           no window and no audio device; needs --frames (or a recording to replay)\n"
    "  --frames N           run N frames (window: quit after N frames)\n"
    "  --frame-dt S         seconds per headless frame, 0.0001 <= S <= 1 (default 1/60);\n"
    "                       MIN:MAX draws each frame's step from that range (a jittery phone)\n"
    "  --dump FILE|-        write state dumps, one JSON line each ('-' is stdout);\n"
    "                       headless: every K frames and after the last; window: after the last\n"
    "  --dump-every K       dump every K frames\n"
    "  --screenshot FILE    save frame N (--frames N) as PNG; offscreen when headless\n"
    "  --check-content      validate every content file, print one line per problem, exit 0 or 2\n"
    "  --format-content     lay every content JSON file out in the readable form (docs/content-format.md)\n"
    "  --check-format       print one line per content file not in that form, exit 0 or 2\n"
    "  --help               this text\n"
    "  --version            the build's version\n";

constexpr int kDefaultSkill = Autoplayer::kDefaultSkill;
constexpr double kMinFrameDt = 1e-4;  // smallest --frame-dt

struct Options {
    std::optional<std::string> scene;
    uint64_t seed = 1;
    std::optional<std::string> save;
    std::string content;  // the --content folder; empty until given or found (contentDir)
    int width = 1080, height = 1920;
    std::optional<std::string> input;
    std::optional<std::string> record;
    std::optional<std::string> climbs;
    std::optional<std::string> board;
    int autoplay = 0;  // 0: off, else the skill
    bool seedGiven = false, screenGiven = false;
    bool headless = false;
    long frames = -1;
    double frameDt = 1.0 / 60.0;
    double frameDtMax = 0;  // above frameDt: each frame's step is drawn from frameDt..frameDtMax
    std::optional<std::string> dump;
    long dumpEvery = 0;
    std::optional<std::string> screenshot;
    bool checkContent = false;
    bool formatContent = false;
    bool checkFormat = false;
    bool help = false;
    bool version = false;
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
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--scene") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a scene name");
            o.scene = std::string(v);
        } else if (a == "--seed") {
            std::string_view v = value();
            if (!parseWhole(v, o.seed)) throw bad(v, "a whole number from 0 to 18446744073709551615");
            o.seedGiven = true;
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
            o.screenGiven = true;
        } else if (a == "--input") {
            std::string_view v = value();
            if (v.empty()) throw bad(v, "a file name");
            o.input = std::string(v);
        } else if (a == "--record") {
            std::string_view v = value();
            std::error_code ec;
            if (v.empty()) throw bad(v, "a file name");
            if (std::filesystem::is_directory(std::string(v), ec)) throw bad(v, "a file name (it is a folder)");
            o.record = std::string(v);
        } else if (a == "--climbs") {
            std::string_view v = value();
            std::error_code ec;
            if (v.empty() || !std::filesystem::is_directory(std::string(v), ec)) throw bad(v, "a folder");
            o.climbs = std::string(v);
        } else if (a == "--board") {
            std::string_view v = value();
            std::string why;
            if (!BoardClient::validUrl(std::string(v), why)) throw UsageError{"--board: " + why};
            o.board = std::string(v);
        } else if (a == "--autoplay") {
            o.autoplay = kDefaultSkill;
            // The skill is optional: a following word that is not an option is it.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                std::string_view v = argv[++i];
                int skill = 0;
                if (!parseWhole(v, skill) || skill < 1 || skill > 5) throw bad(v, "a skill from 1 to 5");
                o.autoplay = skill;
            }
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames") {
            std::string_view v = value();
            if (!parseWhole(v, o.frames) || o.frames < 0) throw bad(v, "a frame count (0 or more)");
        } else if (a == "--frame-dt") {
            std::string_view v = value();
            // Below 0.1 ms a frame's time is lost in the float sums of game time: time would stand still.
            auto seconds = [](std::string_view t, double& d) {
                return parseWhole(t, d) && std::isfinite(d) && d >= kMinFrameDt && d <= 1;
            };
            double d = 0, hi = 0;
            if (const size_t colon = v.find(':'); colon != std::string_view::npos) {
                if (!seconds(v.substr(0, colon), d) || !seconds(v.substr(colon + 1), hi) || hi < d)
                    throw bad(v, "MIN:MAX seconds from 0.0001 to 1, MIN <= MAX");
            } else if (!seconds(v, d)) {
                throw bad(v, "seconds from 0.0001 to 1");
            }
            o.frameDt = d;
            o.frameDtMax = hi;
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
        } else if (a == "--format-content") {
            o.formatContent = true;
        } else if (a == "--check-format") {
            o.checkFormat = true;
        } else {
            throw UsageError{"unknown argument '" + std::string(a) + "' (see --help)"};
        }
    }
    if (o.formatContent && o.checkFormat) throw UsageError{"--format-content and --check-format exclude each other"};
    if (o.help || o.version || o.checkContent || o.formatContent || o.checkFormat) return o;
    if (o.headless && o.frames < 0 && !o.input) throw UsageError{"--headless needs --frames N"};
    if (o.screenshot && o.frames < 0) throw UsageError{"--screenshot needs --frames N (the frame to save)"};
    if (o.dumpEvery > 0 && !o.dump) throw UsageError{"--dump-every needs --dump FILE|-"};
    return o;
}

// Reads a file given on the command line: a regular file, or a pipe (`--input <(...)`); a
// folder or a device is refused. On failure `why` says what is wrong.
bool readInputFile(const std::string& path, std::string& out, std::string& why) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    char buf[65536];
    out.clear();
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Where a path leads, for telling whether two paths name one file: the file itself (device and
// inode) when it exists, else the place it would be made at, its folder resolved (links, "..").
struct FilePlace {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;  // the resolved path
};

FilePlace placeOf(const std::string& p) {
    FilePlace f;
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) {
        f.exists = true;
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        if (char* real = realpath(p.c_str(), nullptr)) {
            f.path = real;
            std::free(real);
        }
        return f;
    }
    // Not there yet: a dangling link makes its target when written through.
    std::string q = p;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat ls {};
        if (lstat(q.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) break;
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(q, ec);
        if (ec) break;
        q = to.is_absolute() ? to.string() : (std::filesystem::path(q).parent_path() / to).string();
    }
    const std::filesystem::path fp(q);
    std::string folder = fp.parent_path().string();
    if (folder.empty()) folder = ".";
    if (char* real = realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    } else {
        std::error_code ec;
        folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
    }
    f.path = folder + "/" + fp.filename().string();
    return f;
}

bool samePlace(const FilePlace& a, const FilePlace& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.path == b.path;
}

// An output file (--dump, --record, --screenshot) may name none of the files the run reads or
// keeps: writing it would truncate or replace the player's progress or the script being played.
// Returns what it would destroy, or "".
std::string destroys(const std::string& output, const std::string& save, const std::optional<std::string>& input) {
    const FilePlace out = placeOf(output);
    const FilePlace saved = placeOf(save);
    if (samePlace(out, saved)) return "the save file";
    if (!saved.path.empty() && samePlace(out, placeOf(saved.path + ".lock"))) return "the save file's lock";
    if (input && samePlace(out, placeOf(*input))) return "the input script";
    return "";
}

// Whether a screenshot can be written at `path`, found before any frame runs: opened for writing
// without truncating what is there, and removed again if this made it.
bool screenshotWritable(const std::string& path, std::string& why) {
    struct stat st {};
    const bool existed = lstat(path.c_str(), &st) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    close(fd);
    if (!existed) unlink(path.c_str());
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

// The content folder when no --content is given: the installed one beside the binary
// (BIN/../share/zundo/content), else the source tree's for a binary in its build folder. Empty
// when neither is there; `looked` lists where it looked.
std::string findContent(std::string& looked) {
    namespace fs = std::filesystem;
    std::vector<fs::path> places;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(self.parent_path().parent_path() / "share" / "zundo" / "content");
#ifdef ZUNDO_SOURCE_CONTENT
    places.emplace_back(ZUNDO_SOURCE_CONTENT);
#endif
    for (const fs::path& p : places) {
        if (fs::is_directory(p, ec)) return p.lexically_normal().string();
        looked += (looked.empty() ? "" : ", ") + p.lexically_normal().string();
    }
    return {};
}

int fail(const std::string& line) {
    std::fprintf(stderr, "zundo: %s\n", eng::printable(line).c_str());
    return 2;
}

void printErrors(const std::vector<std::string>& errors) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", eng::printable(e).c_str());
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
    if (o.version) {
        std::printf("zundo %s\n", zundoVersion());
        return 0;
    }
    if (o.content.empty()) {
        std::string looked;
        o.content = findContent(looked);
        if (o.content.empty()) return fail("no content folder (looked in " + looked + "); give --content DIR");
    }

    if (o.formatContent || o.checkFormat) {
        std::error_code ec;
        if (!std::filesystem::is_directory(o.content, ec)) return fail("no content folder " + o.content);
        const eng::content::FormReport r = eng::content::formatContentDir(o.content, o.formatContent);
        printErrors(r.problems);
        if (o.checkFormat) {
            printErrors(r.changed);
            return r.problems.empty() && r.changed.empty() ? 0 : 2;
        }
        std::printf("zundo: %zu of %d content files laid out again\n", r.changed.size(), r.files);
        return r.problems.empty() ? 0 : 2;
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
        const bool ok = eng::loadContent(engine, o.content, errors, true);  // every art file drawn once too
        printErrors(errors);
        if (!ok && errors.empty()) std::fprintf(stderr, "%s: content failed to load\n", o.content.c_str());
        return ok ? 0 : 2;
    }

    std::vector<eng::ScriptEvent> script;
    eng::RecordingHeader recorded;
    if (o.input) {
        std::string text, error;
        std::string why;
        if (!readInputFile(*o.input, text, why)) return fail("cannot read input script " + *o.input + ": " + why);
        if (!eng::parseInputScript(text, *o.input, script, error, &recorded)) return fail(error);
    }
    // A recording replays the session it was made in; options given here still win.
    if (recorded.hasStore) {
        // Its progress line is read like a save file (and refused if it does not read as one).
        eng::PersistentStore probe;
        std::string problem;
        if (!probe.loadJson(recorded.store, problem))
            return fail(*o.input + ":" + std::to_string(recorded.storeLine) + ": store: " + problem);
    }
    if (recorded.present) {
        if (!o.seedGiven) o.seed = recorded.seed;
        if (!o.screenGiven) {
            o.width = recorded.width;
            o.height = recorded.height;
        }
        if (!o.scene) o.scene = recorded.scene;
        // Another build may play the same input differently: say so, once, and replay anyway.
        if (!recorded.build.empty() && recorded.build != zundoVersion())
            std::fprintf(stderr, "zundo: %s was recorded by zundo %s, this is %s; the replay may differ\n",
                         eng::printable(*o.input).c_str(), eng::printable(recorded.build).c_str(), zundoVersion());
    }
    if (o.headless && o.frames < 0) {
        // Without --frames, a script with frame steps runs to its last one.
        long last = 0;
        for (const eng::ScriptEvent& e : script)
            if (e.verb == eng::ScriptEvent::Dt) last = e.frame;
        if (last <= 0) return fail("--headless needs --frames N (the input script has no 'FRAME dt S' lines)");
        o.frames = last;
    }
    // Nothing is opened for writing before every output is known not to be a file the run reads.
    {
        const std::string save = o.save ? *o.save : eng::defaultSavePath();
        const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
            {"--dump", &o.dump}, {"--record", &o.record}, {"--screenshot", &o.screenshot}};
        for (const auto& [option, file] : outputs) {
            if (!*file || **file == "-") continue;
            const std::string hit = destroys(**file, save, o.input);
            if (!hit.empty())
                return fail(std::string(option) + " " + **file + ": it is " + hit + "; write it to another file");
        }
        std::string why;
        if (o.screenshot && !screenshotWritable(*o.screenshot, why))
            return fail("cannot write screenshot " + *o.screenshot + ": " + why);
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
    // A replay starts from the progress the session started from, kept in memory so the
    // player's own progress is never touched; --save replays against that file instead.
    const bool replayStore = recorded.hasStore && !o.save;
    cfg.savePath = replayStore ? "" : o.save ? *o.save : eng::defaultSavePath();
    eng::Engine engine(cfg);
    if (!engine.store().refusal().empty())
        return fail("save file " + cfg.savePath + " " + engine.store().refusal() + "; it is left as it is (see --save)");
    if (replayStore) {
        std::string problem;
        if (!engine.store().loadJson(recorded.store, problem))
            return fail(*o.input + ":" + std::to_string(recorded.storeLine) + ": store: " + problem);
    }

    // Without a display the window cannot open: say so before the sound device starts up.
    if (!o.headless) {
        std::string why;
        if (!eng::displayAvailable(why)) return fail("cannot open a window (" + why + "); run with --headless");
    }
    // The mixer must be in place before content loads, since loading hands every clip to the
    // backend (which renders them in the background once the first frame is up). Without an
    // audio device a silent stand-in takes its place, the game shows the sound as off, and says
    // so once.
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

    // Every climb starts afresh and is recorded in memory, as the board replays it.
    long climbCount = 0;
    bool climbWriteFailed = false;
    auto writeClimb = [&](const Climb& c) {
        if (!o.climbs) return;
        const std::string file =
            *o.climbs + "/climb-" + std::to_string(++climbCount) + "-" + std::to_string(c.height) + ".txt";
        FILE* f = std::fopen(file.c_str(), "wb");
        bool ok = f && std::fwrite(c.recording.data(), 1, c.recording.size(), f) == c.recording.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok && !climbWriteFailed) std::fprintf(stderr, "zundo: cannot write %s\n", file.c_str());
        if (!ok) climbWriteFailed = true;
    };
    ClimbRecorder climbs;
    std::unique_ptr<BoardClient> board;
    if (o.board) {
        if (cfg.savePath.empty()) return fail("--board needs a save file (the board's outbox is kept beside it)");
        const std::filesystem::path dir = std::filesystem::path(cfg.savePath).parent_path();
        board = std::make_unique<BoardClient>(*o.board, (dir.empty() ? std::string("board.json") : (dir / "board.json").string()));
        board->setBuild(zundoVersion());
        board->start(engine, writeClimb);
    } else {
        climbs.setBuild(zundoVersion());
        climbs.attach(engine, [&](Climb&& c) { writeClimb(c); });
    }

    // Content, then the first scene; a failure has said why (one line per problem).
    std::vector<std::string> errors;
    bool contentLoaded = false;
    eng::InputRecorder recorder;
    auto loadContent = [&] { contentLoaded = eng::loadContent(engine, o.content, errors); };
    auto startScene = [&]() -> bool {
        if (!contentLoaded) {
            printErrors(errors);
            if (errors.empty()) std::fprintf(stderr, "%s: content failed to load\n", o.content.c_str());
            return false;
        }
        std::string scene;
        if (o.scene) scene = *o.scene;
        else if (engine.hasScene("LevelLoaderMenu") && engine.hasScene("Menu")) scene = "LevelLoaderMenu";
        else scene = "GamePlay";
        if (!engine.hasScene(scene)) {
            fail("unknown scene '" + scene + "' (no scene of that name in " + o.content + ")");
            return false;
        }
        if (o.record) {
            std::string error;
            if (!recorder.open(*o.record, o.seed, engine.config().screenWidth, engine.config().screenHeight, scene,
                               engine.store().toJson(), zundoVersion(), error)) {
                fail(error);
                return false;
            }
            engine.input().setRecorder(&recorder);
        }
        engine.input().setScript(std::move(script));
        engine.loadScene(scene);
        return true;
    };
    // In a window the content loads on another thread while the window and its renderer come up
    // (the engine is not touched meanwhile), and the first scene starts once both are done.
    std::thread contentLoader;
    if (o.headless) {
        loadContent();
        if (!startScene()) return 2;
    } else {
        contentLoader = std::thread([&] {
            loadContent();
            eng::fontFile(false);  // looked up by fontconfig now rather than by the window
            eng::fontFile(true);
        });
    }
    struct JoinLoader {
        std::thread& t;
        ~JoinLoader() {
            if (t.joinable()) t.join();
        }
    } joinLoader{contentLoader};

    // Whatever happens from here on, progress made in the run reaches the disk.
    auto finish = [&](int code) {
        engine.input().setRecorder(nullptr);
        if (board) board->finish(3.0);  // a climb just ended gets sent before the game goes
        if (!engine.store().flush() && code == 0) return 1;  // flush printed why
        if (recorder.failed() && code == 0) return 1;          // the recorder printed why
        return code;
    };

    FrameSteps steps(o.frameDt, o.frameDtMax, o.seed);
    std::unique_ptr<Autoplayer> autoplayer;
    if (o.autoplay) autoplayer = std::make_unique<Autoplayer>(o.autoplay, o.seed);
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
        bool dumpedLast = false;
        bool drawn = false;
        for (long i = 1; i <= o.frames; ++i) {
            // Only the saved frame needs drawing.
            if (offscreen && i == o.frames) {
                engine.setGraphics(offscreen.get());
                drawn = true;
            }
            const float dt = engine.input().frameDt(i, steps.next());
            if (board) board->pump();
            if (autoplayer) autoplayer->beforeFrame(engine, dt);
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
        if (o.screenGiven) {
            // --screen is the window's size (scaled down to fit a smaller display).
            w.logicalWidth = o.width;
            w.logicalHeight = o.height;
        } else {
            // The default screen, or a recording's: its shape in a window 800 points high.
            w.logicalHeight = 800;
            w.logicalWidth = std::max(1, static_cast<int>(std::lround(800.0 * o.width / o.height)));
        }
        if (o.screenshot) {
            w.screenshotPath = *o.screenshot;
            w.screenshotFrame = o.frames;
        } else {
            w.maxFrames = o.frames;
        }
        bool started = false;
        w.whenOpen = [&] {
            contentLoader.join();
            started = startScene();
            return started;
        };
        // Every K frames a dump, as headless (the window's frames are numbered as a replay's):
        // frame K's dump is written before frame K + 1 begins.
        long dumpedFrame = -1;
        bool dumpFailed = false;
        w.beforeFrame = [&](long frame, SDL_Window*) {
            const long done = frame - 1;
            if (o.dumpEvery > 0 && done > 0 && done % o.dumpEvery == 0 && !dumpFailed) {
                dumpFailed = !dump.write(engine.dumpState());
                dumpedFrame = engine.frameCount();
            }
            if (board) board->pump();
            if (autoplayer) autoplayer->beforeFrame(engine);
        };
        if (board) {
            w.typing = [&] { return board->typing(); };
            w.typed = [&](const char* t) { board->typed(t); };
            w.typingKey = [&](int k) {
                board->edit(k == 0 ? BoardClient::Edit::Erase : k == 1 ? BoardClient::Edit::Keep : BoardClient::Edit::Cancel);
            };
        }
        code = eng::runWindow(engine, w);
        if (!started) {  // the window did not open, or the content or scene failed
            if (contentLoader.joinable()) {
                contentLoader.join();
                if (!contentLoaded) startScene();  // says what is wrong with the content
            }
            return code != 0 ? code : 2;
        }
        if (dumpFailed || (dump.active() && dumpedFrame != engine.frameCount() && !dump.write(engine.dumpState())))
            return finish(fail("cannot write dump file " + *o.dump));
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
