/*
 * Checks what a client sends and returns the first fault as text, with "" meaning it passed.
 * readSubmission() takes the JSON apart, has checkName() trim and check the name, and hands the
 * recording's text to readRecording(), which fills RecordingFacts from the header and the events.
 * checkProgress() is a separate step that the others don't call: it tests the save JSON that
 * readRecording() leaves in RecordingFacts::store. The functions keep nothing between calls, and
 * their out parameters may be partly filled when a reason comes back.
 */
#include "board/Submission.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/StoreKeys.h"
#include "platform/graphics/Camera.h"
#include "platform/store/SaveFormat.h"
#include "platform/store/Store.h"
#include "run/LevelSystem.h"

namespace board {

namespace {

// Decodes one UTF-8 character at s[i]; -1 when the bytes are not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
long nextChar(std::string_view s, size_t& i) {
    // The caller makes sure that i is inside s; i moves on only when a character was read. The
    // first byte gives the length, the top bits and the smallest value that needs this length. For
    // E2 82 AC: length 3, cp 2, then 0x82, then 0x20AC.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = 0;
    long cp = 0, min = 0;
    if (c < 0x80) { ++i; return c; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return -1;
    // Must come before the loop, which reads up to len - 1 bytes further on.
    if (i + static_cast<size_t>(len) > s.size()) return -1;
    for (int k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The bytes C0 AF decode to 0x2F, below the minimum of 0x80 for two bytes, so this overlong
    // form is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += static_cast<size_t>(len);
    return cp;
}

// Used twice by checkName(): all of these are trimmed from the ends, but only the plain space may
// stand inside a name.
bool spaceChar(long cp) {
    return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Characters a name may not hold: controls, and the invisible ones that change how text around
// them is shown (direction marks and overrides, joiners, the byte-order mark, separators).
bool hiddenChar(long cp) {
    // The mask test catches the last two code points of every plane, such as 0x1FFFE. Emoji built
    // with the joiner U+200D are refused through the 0x200B to 0x200F range.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE000 && cp <= 0xF8FF) || (cp & 0xFFFE) == 0xFFFE ||
           (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xF0000 || (cp >= 0xE0000 && cp <= 0xE007F);
}

}  // namespace

// Works on decoded characters, so the limit counts characters and not bytes: 16 characters of
// three bytes each pass. `trimmed` is written only on success.
std::string checkName(std::string_view raw, std::string& trimmed) {
    std::vector<std::pair<size_t, long>> chars;  // start byte, character
    for (size_t i = 0; i < raw.size();) {
        const size_t at = i;
        const long cp = nextChar(raw, i);
        if (cp < 0) return "name: not valid UTF-8";
        chars.push_back({at, cp});
    }
    size_t first = 0, last = chars.size();
    while (first < last && spaceChar(chars[first].second)) ++first;
    while (last > first && spaceChar(chars[last - 1].second)) --last;
    if (first == last) return "name: empty (1 to 16 characters)";
    if (last - first > kMaxNameChars) return "name: longer than 16 characters";
    // Runs after trimming, so a tab at either end is simply dropped, while "a\tb" is refused with
    // U+0009.
    for (size_t k = first; k < last; ++k) {
        const long cp = chars[k].second;
        if (hiddenChar(cp) || (spaceChar(cp) && cp != ' '))
            return "name: holds a character that is not printable (U+" + [&] {
                char b[12];
                std::snprintf(b, sizeof b, "%04lX", static_cast<unsigned long>(cp));
                return std::string(b);
            }() + ")";
    }
    // Turns character positions back into bytes. For "  ab " first is 2 and last is 4, so end is
    // byte 4 and two bytes are copied from byte 2.
    const size_t end = last < chars.size() ? chars[last].first : raw.size();
    trimmed.assign(raw.substr(chars[first].first, end - chars[first].first));
    return "";
}

// A size passes when fit() gives it back unchanged, using the whole of it. The bounds come first
// so that fit() sees only sizes from 1 to 16384.
bool gameScreen(int width, int height) {
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
    const eng::Screen::Rect r = eng::Screen::fit(width, height);
    return r.w == width && r.h == height;
}

std::string readRecording(const std::string& text, RecordingFacts& out) {
    out = RecordingFacts{};
    eng::RecordingHeader header;
    std::string error;
    if (!eng::parseInputScript(text, "recording", out.events, error, &header)) return error;
    if (!header.present) return "recording: no header line (\"# zundo recording: seed N screen WxH scene NAME\")";
    if (!header.hasStore) return "recording: no progress line (\"# store {...}\") after the header";
    out.seed = header.seed;
    out.width = header.width;
    out.height = header.height;
    out.scene = header.scene;
    out.store = header.store;
    if (!gameScreen(out.width, out.height))
        return "recording:1: the screen " + std::to_string(out.width) + "x" + std::to_string(out.height) +
               " is not one the game plays on";
    // Each Dt event adds its step, and the last one sets the frame count: steps of 0.02 on frames
    // 1, 2 and 3 give 3 frames and 0.06 seconds. Screen changes along the way must pass the same
    // test as the header's screen.
    for (const eng::ScriptEvent& e : out.events) {
        if (e.verb == eng::ScriptEvent::Dt) {
            out.seconds += e.x;
            out.frames = e.frame;
        } else if (e.verb == eng::ScriptEvent::Screen && !gameScreen(static_cast<int>(e.x), static_cast<int>(e.y))) {
            return "recording:" + std::to_string(e.line) + ": the screen is not one the game plays on";
        }
    }
    if (out.frames == 0) return "recording: no frames (\"N dt S\" lines)";
    if (out.seconds > kMaxGameSeconds) return "recording: longer than 60 minutes of play";
    return "";
}

std::string readSubmission(std::string_view body, Submission& out, RecordingFacts& facts) {
    // Checked before parsing, so an oversized body costs no parsing work.
    if (body.size() > kMaxBodyBytes) return "the body is larger than 4 MiB";
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return "the body is not JSON";
    }
    if (!j.is_object()) return "the body is not a JSON object";
    auto name = j.find("name");
    if (name == j.end() || !name->is_string()) return "name: missing (a string)";
    auto height = j.find("height");
    // The parser keeps 12.0 as a floating-point number, so it is refused even though its value is
    // whole.
    if (height == j.end() || !(height->is_number_integer() || height->is_number_unsigned()))
        return "height: missing (a whole number)";
    // Unsigned values are compared as unsigned, since one above the int64 range would come out
    // negative if read as int64. After this check the cast to int below can't overflow.
    if (height->is_number_unsigned() ? height->get<uint64_t>() > 2147483647u
                                     : (height->get<int64_t>() < 0 || height->get<int64_t>() > 2147483647))
        return "height: outside 0 to 2147483647";
    auto recording = j.find("recording");
    if (recording == j.end() || !recording->is_string()) return "recording: missing (the text of a recording)";
    if (std::string why = checkName(name->get_ref<const std::string&>(), out.name); !why.empty()) return why;
    out.height = static_cast<int>(height->get<int64_t>());
    out.recording = recording->get<std::string>();
    return readRecording(out.recording, facts);
}

std::string checkProgress(const std::string& storeJson, int* levelOut) {
    eng::SaveData data;
    const eng::SaveReading r = eng::readSave(storeJson, eng::Store::declaredKeys(), data);
    if (!r.readable) return "progress: " + r.problem;
    // Any note from the reader refuses the save, even when it is otherwise readable; the first one
    // is given as the reason.
    if (!r.notes.empty()) return "progress: " + r.notes.front();
    auto intOf = [&](const char* key) {
        auto it = data.ints.find(key);
        return it == data.ints.end() ? 0 : it->second;
    };
    if (intOf(storekeys::TutorialDone) != 1 || intOf(storekeys::HasPlayed) != 1)
        return "progress: the tutorial was never completed, so no climb could start from it";
    // A save without a level counts as level 1, as intOf() gives 0 for an absent key.
    const int level = std::max(1, intOf(storekeys::Level));
    const int step = LevelSystem::StepFor(level);
    const int experience = intOf(storekeys::Experience);
    // Experience equal to the step still passes. From MaxLevel on, the bound is MaxExperience
    // instead.
    const int most = level < storekeys::MaxLevel ? step : storekeys::MaxExperience;
    if (experience > most)
        return "progress: " + std::to_string(experience) + " experience at level " + std::to_string(level) +
               " (the level ends at " + std::to_string(step) + ")";
    // These values follow from the level, so they are compared only if the save holds them; an
    // absent key is no fault.
    for (const char* key : {storekeys::LevelStep, storekeys::ExperienceToNextLevel})
        if (data.ints.count(key) && data.ints[key] != step)
            return std::string("progress: ") + key + " is not level " + std::to_string(level) + "'s step";
    // Level 5 gives 5, 10 and 19. The comparison below is exact, so a stored bonus must match to
    // the last bit.
    const float bonus[3] = {float(level), float(2 * level), float(3 * level + 4)};
    const char* bonusKeys[3] = {storekeys::PowerJumpBonus3, storekeys::PowerJumpBonus6, storekeys::PowerJumpBonus9};
    for (int k = 0; k < 3; ++k)
        if (data.floats.count(bonusKeys[k]) && data.floats[bonusKeys[k]] != bonus[k])
            return std::string("progress: ") + bonusKeys[k] + " is not level " + std::to_string(level) + "'s bonus";
    if (levelOut) *levelOut = level;
    return "";
}

}  // namespace board
