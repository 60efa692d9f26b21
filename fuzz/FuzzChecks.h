#pragma once
// What the fuzz targets check for each input, shared with the unit test that replays the seed
// corpora and the inputs the fuzzers have found (tests/fuzz). Each check returns "" when the
// input was handled soundly, else what went wrong; a crash, an abort or a hang is a failure
// of its own.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/SaveFormat.h"
#include "platform/store/Store.h"
#include "platform/art/SvgArt.h"
#include "board/Submission.h"

namespace fuzzchecks {

// One line, and nothing a terminal would act on.
inline std::string lineProblem(const std::string& what, const std::string& line) {
    for (const char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return what + " holds a control byte: " + nlohmann::json(line).dump(-1, ' ', true);
    }
    return "";
}

// The save reader: never loses what it read, and what it writes reads back the same.
inline std::string save(std::string_view text) {
    const std::vector<eng::StoreKeyRule>& rules = eng::Store::declaredKeys();
    eng::SaveData d1;
    const eng::SaveReading r1 = eng::readSave(text, rules, d1);
    for (const std::string& n : r1.notes) {
        // Notes become stderr lines after the printable pass; they must be one line already.
        if (n.find('\n') != std::string::npos) return "a note spans lines: " + n;
    }
    // The strict JSON parser as a second opinion.
    nlohmann::json j;
    bool isJson = true, overflow = false;
    // nlohmann stops at a zero byte; the save reader takes zero bytes only as padding at the end.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos &&
                                             text.find_first_not_of(std::string_view("\0 \n\r\t", 5), nul) != std::string_view::npos)
        isJson = false;
    try {
        if (isJson) j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range&) {
        isJson = false;
        overflow = true;  // a number nlohmann cannot hold: no opinion
    } catch (const nlohmann::json::exception&) {
        isJson = false;
    }
    if (!r1.readable) {
        if (r1.problem.find('\n') != std::string::npos) return "the problem spans lines: " + r1.problem;
        // A JSON object of this version is never set aside whole.
        if (isJson && j.is_object() && text.size() <= eng::kMaxSaveFileBytes) {
            auto v = j.find("version");
            if (v == j.end() || (v->is_number() && v->get<double>() == 1.0))
                return "a JSON object of version 1 was found unreadable: " + r1.problem;
        }
        return "";
    }
    if (!isJson && !overflow && text.find('\0') == std::string_view::npos)
        return "text that is not JSON was read as a save";

    // Written back, it reads back the same, with nothing to note.
    const std::string w1 = eng::writeSave(d1);
    eng::SaveData d2;
    const eng::SaveReading r2 = eng::readSave(w1, rules, d2);
    if (!r2.readable) return "the written save does not read back: " + r2.problem + "\n" + w1;
    if (!r2.notes.empty()) return "the written save reads back with a note: " + r2.notes[0];
    if (r2.changed) return "the written save reads back changed";
    if (!(d2 == d1)) return "the written save reads back different: " + w1;
    if (eng::writeSave(d2) != w1) return "writing twice gives two texts";

    // Nothing read is lost: every field nlohmann sees is kept as it was.
    if (!isJson || !j.is_object()) return "";
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "version" || it.key() == "int" || it.key() == "float") continue;
        // nlohmann keeps the last of fields given twice.
        auto e = std::find_if(d1.extras.rbegin(), d1.extras.rend(), [&](const auto& x) { return x.first == it.key(); });
        if (e == d1.extras.rend()) return "the unknown field " + it.key() + " was lost";
        nlohmann::json kept;
        try {
            kept = nlohmann::json::parse(e->second);
        } catch (const nlohmann::json::exception&) {
            return "the unknown field " + it.key() + " is kept as text that is not JSON";
        }
        if (kept != it.value()) return "the unknown field " + it.key() + " changed";
    }
    if (!r1.notes.empty()) return "";  // some keys were dropped or changed, each with its line
    for (const char* section : {"int", "float"}) {
        auto s = j.find(section);
        if (s == j.end() || !s->is_object()) continue;
        for (auto it = s->begin(); it != s->end(); ++it) {
            if (!it->is_number()) return std::string("the key ") + section + "." + it.key() + " went without a note";
            const double v = it->get<double>();
            auto i = d1.ints.find(it.key());
            auto f = d1.floats.find(it.key());
            if (i != d1.ints.end()) {
                if (static_cast<double>(i->second) != v) return "the key " + it.key() + " changed without a note";
            } else if (f != d1.floats.end()) {
                // Decimal to double to float may round once more than decimal to float.
                const float want = static_cast<float>(v);
                if (f->second != want && std::nextafter(f->second, want) != want)
                    return "the key " + it.key() + " changed without a note";
            } else {
                return "the key " + it.key() + " was lost without a note";
            }
        }
    }
    return "";
}

// The input-script reader: an error is one clean line; a script that reads plays its frames.
inline std::string inputScript(std::string_view text) {
    std::vector<eng::ScriptEvent> events;
    std::string error;
    if (!eng::parseInputScript(std::string(text), "fuzz.txt", events, error)) {
        if (error.rfind("fuzz.txt:", 0) != 0) return "the error does not name the file: " + error;
        return lineProblem("the error", error);
    }
    long last = 0;
    for (size_t k = 0; k < events.size(); ++k) {
        if (events[k].frame < last) return "frames go back";
        if (k > 0 && events[k].line <= events[k - 1].line) return "lines go back";
        last = events[k].frame;
    }
    if (last > 400) return "";  // long scripts only cost time
    eng::Engine engine{eng::EngineConfig{}};
    engine.input().setScript(std::move(events));
    for (long f = 0; f <= last + 3 && !engine.input().quitRequested(); ++f) engine.runFrame(1.0f / 60);
    return "";
}

// Where content fuzzing writes its file: the game's content gives the context (tags,
// templates, controllers, sounds), the input is one more file of a kind its first byte picks.
struct ContentBench {
    std::string contentDir;
    std::string file;
    std::unique_ptr<eng::Engine> engine;
    explicit ContentBench(std::string dir) : contentDir(std::move(dir)) {
        const auto tmp = std::filesystem::temp_directory_path() / ("zundo-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        file = (tmp / "in.json").string();
        eng::EngineConfig cfg;
        cfg.contentDir = contentDir;
        engine = std::make_unique<eng::Engine>(cfg);
    }
};

inline const char* contentKind(uint8_t b) {
    static const char* kinds[] = {"scene", "template", "anim", "sound"};
    return kinds[b % 4];
}

inline std::string contentFile(ContentBench& bench, std::string_view input) {
    if (input.empty()) return "";
    const char* kind = contentKind(static_cast<uint8_t>(input[0]));
    {
        std::ofstream out(bench.file, std::ios::binary | std::ios::trunc);
        out.write(input.data() + 1, static_cast<std::streamsize>(input.size() - 1));
    }
    std::vector<std::string> errors;
    const bool ok = eng::loadContentFile(*bench.engine, bench.contentDir, bench.file, kind, errors);
    for (const std::string& e : errors)
        if (std::string p = lineProblem("an error line", e); !p.empty()) return p;
    if (ok != errors.empty()) return "the result and the error lines disagree";
    if (ok && std::string(kind) == "scene") {
        // A scene that loads without a word also builds and runs.
        bench.engine->loadScene("in");
        for (int f = 0; f < 3; ++f) bench.engine->runFrame(1.0f / 60);
        bench.engine->loadScene("in");  // and is torn down and built again
    }
    return "";
}

// Art: refused with one line, or loaded and drawn without harm.
inline std::string art(std::string_view text) {
    std::string error;
    std::unique_ptr<eng::SvgArt> a = eng::SvgArt::fromText(text, error);
    if (!a) {
        if (error.empty()) return "refused without a reason";
        return lineProblem("the refusal", error);
    }
    if (!(a->width() > 0) || !(a->height() > 0) || !std::isfinite(a->width()) || !std::isfinite(a->height()))
        return "a size that is not above 0";
    return lineProblem("the drawing problem", a->drawOnce());
}

// The board's submission reader: a body is taken or refused with one clean line; a taken one
// has a trimmed name of 1 to 16 characters that is taken again as it is, and a height in range.
inline std::string submission(std::string_view body) {
    board::Submission s;
    board::RecordingFacts f;
    const std::string why = board::readSubmission(body, s, f);
    if (!why.empty()) return lineProblem("the refusal", why);
    std::string again;
    if (!board::checkName(s.name, again).empty() || again != s.name) return "a taken name is not taken again as it is";
    if (s.height < 0) return "a negative height was taken";
    if (f.frames < 1 || !(f.seconds <= board::kMaxGameSeconds)) return "a recording without frames or too long was taken";
    board::checkProgress(f.store);  // must not crash on any progress line
    return "";
}

}  // namespace fuzzchecks
