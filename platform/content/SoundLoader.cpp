// Sound recipes: reading, checking and handing them to the audio backend.
#include "platform/content/SoundLoader.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/engine/Engine.h"

namespace eng::content {

// Turns JSON sound recipes into lists of timed parts, registers each list as a clip with the audio
// backend and keeps the clip id under the recipe's name. Explicit parts are read one by one, while
// sequences are expanded note by note into further parts of the same recipe. Problems are reported
// and reading mostly goes on, so one pass can list several mistakes in a file. Clip lookups answer
// only from the name table, so a load has to come first.
bool SoundLoader::parseWave(const std::string& s, SoundPart::Wave& w) {
    static const std::pair<const char*, SoundPart::Wave> waves[] = {
        {"sine", SoundPart::Sine}, {"square", SoundPart::Square}, {"triangle", SoundPart::Triangle},
        {"saw", SoundPart::Saw}, {"noise", SoundPart::Noise}};
    for (auto& [n, v] : waves)
        if (s == n) { w = v; return true; }
    return false;
}

// "C4", "F#3", "Bb2" -> Hz (A4 = 440); false when not a note.
bool SoundLoader::noteFreq(const std::string& n, float& hz) {
    // Indexed by letter from A, but octaves start at C, so A and B sit at the top of their octave
    // (9 and 11).
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (n.size() < 2 || n[0] < 'A' || n[0] > 'G') return false;
    int semi = semis[n[0] - 'A'];
    size_t i = 1;
    // The result may leave 0..11 and still be right: Cb4 gives -1 and lands on B3.
    if (n[i] == '#') { ++semi; ++i; } else if (n[i] == 'b') { --semi; ++i; }
    if (i >= n.size()) return false;
    bool neg = false;
    if (n[i] == '-') { neg = true; ++i; }
    // Leaves one or two octave digits, which also keeps the sum below small.
    if (i >= n.size() || i + 2 < n.size()) return false;
    int oct = 0;
    for (; i < n.size(); ++i) {
        if (n[i] < '0' || n[i] > '9') return false;
        oct = oct * 10 + (n[i] - '0');
    }
    if (neg) oct = -oct;
    // A4 gives (4 + 1) * 12 + 9 = 69, the reference pitch; C4 gives 60, about 261.6 Hz.
    const int midi = (oct + 1) * 12 + semi;
    hz = 440.f * std::pow(2.f, (midi - 69) / 12.f);
    return true;
}

bool SoundLoader::readPart(const json& p, SoundPart& part, const Where& w, const std::string& pre) {
    // pre ends in a dot ("parts[0]."), which is cut off to name the object itself; it must not be
    // empty.
    if (!checkObject(p, w, pre.substr(0, pre.size() - 1))) return false;
    checkKeys(p, {"wave", "freq", "freqEnd", "start", "duration", "attack", "release", "gain"}, w, pre);
    std::string wave;
    if (!readStr(p, "wave", wave, w, pre)) {
        if (!get(p, "wave")) error(w, pre + "wave", "missing field");
    } else if (!parseWave(wave, part.wave)) {
        error(w, pre + "wave", "unknown wave " + quote(wave) + " (sine, square, triangle, saw, noise)");
    }
    readNum(p, "freq", part.freq, w, pre);
    readNum(p, "freqEnd", part.freqEnd, w, pre);
    readNum(p, "start", part.start, w, pre);
    readNum(p, "duration", part.duration, w, pre);
    readNum(p, "attack", part.attack, w, pre);
    readNum(p, "release", part.release, w, pre);
    readNum(p, "gain", part.gain, w, pre);
    if (part.start < 0) error(w, pre + "start", "must not be negative");
    // Written as a negation so that NaN is rejected too.
    if (!(part.duration > 0)) error(w, pre + "duration", "must be above 0");
    if (part.attack < 0) error(w, pre + "attack", "must not be negative");
    if (part.release < 0) error(w, pre + "release", "must not be negative");
    // Noise is exempt: it may leave freq at zero.
    if (part.wave != SoundPart::Noise && !(part.freq > 0)) error(w, pre + "freq", "must be above 0");
    // True means p was an object; a part with reported problems is still kept by the caller.
    return true;
}

// With registerClip false, a clip already held under this name keeps its id, though the file is
// still read and checked. An early return leaves the name out of sounds_, so soundClip later
// reports it.
void SoundLoader::loadSound(const std::string& name, const std::string& f, bool registerClip) {
    const json* j = parseFile(f);
    if (!j) return;
    Where w{f};
    if (!checkObject(*j, w, "")) return;
    checkKeys(*j, {"volume", "loop", "parts", "sequences"}, w, "");
    SoundRecipe r;
    r.name = name;
    readNum(*j, "volume", r.volume, w, "");
    readBool(*j, "loop", r.loop, w, "");
    if (const json* parts = get(*j, "parts")) {
        if (!parts->is_array()) error(w, "parts", "expected an array, got " + typeName(*parts));
        else
            for (size_t i = 0; i < parts->size(); ++i) {
                SoundPart p;
                if (readPart((*parts)[i], p, w, "parts[" + std::to_string(i) + "].")) r.parts.push_back(p);
            }
    }
    if (const json* seqs = get(*j, "sequences")) {
        if (!seqs->is_array()) error(w, "sequences", "expected an array, got " + typeName(*seqs));
        else
            for (size_t i = 0; i < seqs->size(); ++i) readSequence((*seqs)[i], r, w, "sequences[" + std::to_string(i) + "].");
    }
    // Checked after the sequences, since they add to the same list; a sequence of rests alone also
    // ends up here.
    if (r.parts.empty()) error(w, "parts", "the recipe makes no sound");
    int id = -1;
    if (registerClip || e_.audio().clipId(name) < 0) id = e_.audio().addClip(r);
    else id = e_.audio().clipId(name);
    sounds_[name] = id;
}

// Lays the notes end to end from the start time, each a copy of base with its own pitch, start and
// duration. At 120 bpm, "C4:2 -:1 E4" puts C4 at 0 for 1 s and E4 at 1.5 s for 0.5 s.
void SoundLoader::readSequence(const json& s, SoundRecipe& r, const Where& w, const std::string& pre) {
    if (!checkObject(s, w, pre.substr(0, pre.size() - 1))) return;
    checkKeys(s, {"wave", "bpm", "start", "gain", "notes", "attack", "release"}, w, pre);
    SoundPart base;
    std::string wave;
    if (!readStr(s, "wave", wave, w, pre)) {
        if (!get(s, "wave")) error(w, pre + "wave", "missing field");
    } else if (!parseWave(wave, base.wave)) {
        error(w, pre + "wave", "unknown wave " + quote(wave) + " (sine, square, triangle, saw, noise)");
    }
    float bpm = 120;
    readNum(s, "bpm", bpm, w, pre);
    // Stops here because the beat length divides by bpm.
    if (!(bpm > 0)) { error(w, pre + "bpm", "must be above 0"); return; }
    readNum(s, "start", base.start, w, pre);
    readNum(s, "gain", base.gain, w, pre);
    readNum(s, "attack", base.attack, w, pre);
    readNum(s, "release", base.release, w, pre);
    std::string notes;
    if (!readStr(s, "notes", notes, w, pre)) {
        if (!get(s, "notes")) error(w, pre + "notes", "missing field");
        return;
    }
    const float beat = 60.f / bpm;
    float t = base.start;
    std::istringstream in(notes);
    std::string tok;
    while (in >> tok) {
        auto colon = tok.find(':');
        // Without a colon, find gives npos and substr takes the whole token, leaving the length at
        // one beat.
        std::string note = tok.substr(0, colon);
        float beats = 1;
        if (colon != std::string::npos) {
            const std::string b = tok.substr(colon + 1);
            char* end = nullptr;
            beats = std::strtof(b.c_str(), &end);
            // The end check refuses trailing text such as "2x"; the negated comparison refuses
            // zero, negatives and NaN.
            if (b.empty() || *end != '\0' || !(beats > 0)) {
                error(w, pre + "notes", "bad note length in " + quote(tok) + " (NAME:BEATS)");
                // Skips the time step as well, as there is no usable length to advance by.
                continue;
            }
        }
        if (note != "-") {
            SoundPart p = base;
            if (!noteFreq(note, p.freq)) {
                error(w, pre + "notes", "unknown note " + quote(note) + " in " + quote(tok));
            } else {
                p.start = t;
                p.duration = beats * beat;
                r.parts.push_back(p);
            }
        }
        // Rests and unknown notes advance the time too, so later notes keep their place.
        t += beats * beat;
    }
}

void SoundLoader::loadSounds() {
    for (auto& n : listDir("sound", ".json")) loadSound(n, rel("sound/" + n + ".json"), true);
}

// An unknown name is reported against the caller's field and yields an empty clip (id -1).
SoundClip SoundLoader::soundClip(const std::string& name, const Where& w, const std::string& field) {
    auto it = sounds_.find(name);
    if (it == sounds_.end()) {
        error(w, field, "no sound recipe " + quote(name));
        return SoundClip{};
    }
    return SoundClip{it->second, name};
}

// A recipe whose clip the backend already holds is not opened, so edits to its file are neither
// checked nor heard through this call.
void SoundLoader::loadSoundsReusing() {
    for (auto& n : listDir("sound", ".json")) {
        const int id = e_.audio().clipId(n);
        if (id >= 0) sounds_[n] = id;
        else loadSound(n, rel("sound/" + n + ".json"), true);
    }
}

}  // namespace eng::content
