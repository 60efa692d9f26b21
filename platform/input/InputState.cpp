#include "platform/input/InputState.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/core/Printable.h"
#include "platform/core/Runtime.h"
#include "platform/input/InputRecorder.h"

namespace eng {

namespace {

constexpr float kSwipeDistance = 80;  // pixels a scripted or keyed swipe travels

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits `line` into whitespace-separated words; `rest[i]` is the text from word i to the end.
void splitWords(std::string_view line, std::vector<std::string_view>& words, std::vector<std::string_view>& rest) {
    words.clear();
    rest.clear();
    size_t end = line.size();  // the line without its trailing blanks (found once: a line may be long)
    while (end > 0 && isSpace(line[end - 1])) --end;
    size_t i = 0;
    while (i < end) {
        while (i < end && isSpace(line[i])) ++i;
        if (i >= end) break;
        size_t j = i;
        while (j < end && !isSpace(line[j])) ++j;
        words.push_back(line.substr(i, j - i));
        rest.push_back(line.substr(i, end - i));
        i = j;
    }
}

// Text from the file as an error line quotes it: at most 40 characters (a valid UTF-8
// sequence counts as one and is never cut), then "...", so that a bad line of any length (a
// file of NUL bytes) gives a short line.
std::string shown(std::string_view text) {
    constexpr size_t kMaxChars = 40;
    size_t i = 0;
    for (size_t chars = 0; i < text.size() && chars < kMaxChars; ++chars) {
        const size_t n = utf8Length(text, i);
        i += n == 0 ? 1 : n;
    }
    std::string out(text.substr(0, i));
    if (i < text.size()) out += "...";
    return out;
}

bool parseNumber(std::string_view w, float& out) {
    const char* b = w.data();
    const char* e = w.data() + w.size();
    if (b != e && *b == '+') ++b;  // from_chars refuses a leading '+'
    auto r = std::from_chars(b, e, out);
    // The whole word has to be used up, so "12px" is refused. from_chars also reads "inf" and
    // "nan", which isfinite turns away before they can become a position.
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

}  // namespace

namespace {

constexpr std::string_view kHeaderTag = "# zundo recording:";
constexpr std::string_view kStoreTag = "# store ";
constexpr std::string_view kBuildTag = "# build ";
constexpr int kMaxFinger = 10;     // fingers of a touch screen: 1..10 (0 is the mouse)
constexpr int kMaxScreen = 16384;  // the runner's --screen limit
// The last frame a line may name: a day of frames at 1 kHz. A headless replay runs to its
// script's last frame, so a frame near the largest long would run without end.
constexpr long kMaxScriptFrame = 86'400'000;

// Takes a minus sign but no plus sign; range checks are left to the callers. An empty word, as in
// the height of "720x", is refused.
bool parseWholeInt(std::string_view w, long& out) {
    auto r = std::from_chars(w.data(), w.data() + w.size(), out);
    return !w.empty() && r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// "seed N screen WxH scene NAME" after the header tag.
bool parseHeader(std::string_view rest, RecordingHeader& h, std::string& why) {
    std::vector<std::string_view> words, tail;
    splitWords(rest, words, tail);
    if (words.size() < 6 || words[0] != "seed" || words[2] != "screen" || words[4] != "scene") {
        why = "expected '# zundo recording: seed N screen WxH scene NAME'";
        return false;
    }
    {
        const std::string_view v = words[1];
        auto r = std::from_chars(v.data(), v.data() + v.size(), h.seed);
        if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) {
            why = "seed '" + shown(v) + "' is not a whole number from 0 to 18446744073709551615";
            return false;
        }
    }
    {
        const std::string_view v = words[3];
        const size_t x = v.find('x');
        long w = 0, hh = 0;
        if (x == std::string_view::npos || !parseWholeInt(v.substr(0, x), w) || !parseWholeInt(v.substr(x + 1), hh) ||
            w < 1 || hh < 1 || w > kMaxScreen || hh > kMaxScreen) {
            why = "screen '" + shown(v) + "' is not WxH with sizes from 1 to 16384";
            return false;
        }
        h.width = static_cast<int>(w);
        h.height = static_cast<int>(hh);
    }
    h.scene = std::string(tail[5]);
    h.present = true;
    return true;
}

}  // namespace

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error, RecordingHeader* header) {
    out.clear();
    if (header) *header = RecordingHeader{};
    std::vector<std::string_view> words, rest;
    long lastFrame = -1;
    long lastDtFrame = -1;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& msg) {
        // The words quoted come from the file: control bytes are shown, never sent to the terminal.
        error = printable(fileName + ":" + std::to_string(lineNo) + ": " + msg);
        out.clear();
        if (header) *header = RecordingHeader{};
        return false;
    };
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        // A recording's own comment lines, before its first event: the session's seed, screen,
        // scene, starting progress and the build that recorded it.
        if (header && out.empty()) {
            std::string_view raw = line;
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            if (raw.substr(0, kHeaderTag.size()) == kHeaderTag) {
                std::string why;
                if (header->present) return fail("a second recording header");
                if (!parseHeader(raw.substr(kHeaderTag.size()), *header, why)) return fail(why);
                continue;
            }
            if (header->present && !header->hasStore && raw.substr(0, kStoreTag.size()) == kStoreTag) {
                header->hasStore = true;
                header->store = std::string(raw.substr(kStoreTag.size()));
                header->storeLine = lineNo;
                continue;
            }
            // Recordings made before versions were written have no build line; that is fine.
            if (header->present && header->build.empty() && raw.substr(0, kBuildTag.size()) == kBuildTag) {
                std::string_view v = raw.substr(kBuildTag.size());
                while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
                header->build = std::string(v);
                continue;
            }
        }
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        splitWords(line, words, rest);
        if (words.empty()) continue;

        ScriptEvent ev;
        ev.line = lineNo;
        {
            std::string_view f = words[0];
            long frame = -1;
            auto r = std::from_chars(f.data(), f.data() + f.size(), frame);
            if (r.ec != std::errc() || r.ptr != f.data() + f.size() || frame < 0)
                return fail("expected a frame number (0 or more), got '" + shown(f) + "'");
            if (frame > kMaxScriptFrame)
                return fail("frame " + std::to_string(frame) + " is past the last frame a script may name (" +
                            std::to_string(kMaxScriptFrame) + ", a day at 1 kHz)");
            if (frame < lastFrame)
                return fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame) +
                            " (frames must ascend)");
            lastFrame = frame;
            ev.frame = frame;
        }
        if (words.size() < 2) return fail("missing verb after the frame number");
        // "touch N VERB ..." is VERB for finger N; the rest reads as for the mouse.
        size_t v = 1;
        if (words[1] == "touch") {
            long finger = -1;
            if (words.size() < 3) return fail("missing arguments, expected 'FRAME touch N down|move|up|cancel ...'");
            if (!parseWholeInt(words[2], finger) || finger < 1 || finger > kMaxFinger)
                return fail("finger must be a whole number from 1 to 10, got '" + shown(words[2]) + "'");
            if (words.size() < 4) return fail("missing verb after 'touch N' (down, move, up or cancel)");
            if (words[3] != "down" && words[3] != "move" && words[3] != "up" && words[3] != "cancel")
                return fail("touch verb must be down, move, up or cancel, got '" + shown(words[3]) + "'");
            ev.finger = static_cast<int>(finger);
            v = 3;
        }
        const std::string_view verb = words[v];
        const size_t args = words.size() - v - 1;
        const std::string prefix = ev.finger ? "FRAME touch N " : "FRAME ";
        auto wantArgs = [&](size_t n, const std::string& usage) -> bool {
            if (args == n) return true;
            fail(std::string(args < n ? "missing arguments" : "too many arguments") + ", expected '" + usage + "'");
            return false;
        };
        if (verb == "down" || verb == "move") {
            if (!wantArgs(2, prefix + std::string(verb) + " X Y")) return false;
            if (!parseNumber(words[v + 1], ev.x)) return fail("X is not a number: '" + shown(words[v + 1]) + "'");
            if (!parseNumber(words[v + 2], ev.y)) return fail("Y is not a number: '" + shown(words[v + 2]) + "'");
            ev.verb = verb == "down" ? ScriptEvent::Down : ScriptEvent::Move;
        } else if (verb == "up" || verb == "cancel" || verb == "tap" || verb == "quit") {
            if (!wantArgs(0, prefix + std::string(verb))) return false;
            ev.verb = verb == "up" ? ScriptEvent::Up
                    : verb == "cancel" ? ScriptEvent::Cancel
                    : verb == "tap" ? ScriptEvent::Tap
                                    : ScriptEvent::Quit;
        } else if (verb == "swipe") {
            if (!wantArgs(1, "FRAME swipe left|right")) return false;
            if (words[2] == "left") ev.verb = ScriptEvent::SwipeLeft;
            else if (words[2] == "right") ev.verb = ScriptEvent::SwipeRight;
            else return fail("swipe direction must be 'left' or 'right', got '" + shown(words[2]) + "'");
        } else if (verb == "press") {
            // The name is the rest of the line, so UI element names with spaces work.
            if (args == 0) return fail("missing arguments, expected 'FRAME press NAME'");
            ev.verb = ScriptEvent::Press;
            ev.name = std::string(rest[2]);
        } else if (verb == "focus") {
            if (!wantArgs(1, "FRAME focus lost|gained")) return false;
            if (words[2] == "lost") ev.code = 0;
            else if (words[2] == "gained") ev.code = 1;
            else return fail("focus must be 'lost' or 'gained', got '" + shown(words[2]) + "'");
            ev.verb = ScriptEvent::Focus;
        } else if (verb == "key") {
            if (!wantArgs(1, "FRAME key space|left|right|escape|enter|m")) return false;
            static constexpr std::pair<const char*, Key> kKeys[] = {{"space", Key::Space}, {"left", Key::Left},
                                                                    {"right", Key::Right}, {"escape", Key::Escape},
                                                                    {"enter", Key::Enter}, {"m", Key::M}};
            bool found = false;
            for (const auto& [n, k] : kKeys)
                if (words[2] == n) {
                    ev.code = static_cast<int>(k);
                    found = true;
                }
            if (!found)
                return fail("unknown key '" + shown(words[2]) + "' (space, left, right, escape, enter or m)");
            ev.verb = ScriptEvent::KeyDown;
        } else if (verb == "pad") {
            if (!wantArgs(1, "FRAME pad a|b|start|left|right")) return false;
            static constexpr std::pair<const char*, PadButton> kPad[] = {{"a", PadButton::A},
                                                                         {"b", PadButton::B},
                                                                         {"start", PadButton::Start},
                                                                         {"left", PadButton::Left},
                                                                         {"right", PadButton::Right}};
            bool found = false;
            for (const auto& [n, b] : kPad)
                if (words[2] == n) {
                    ev.code = static_cast<int>(b);
                    found = true;
                }
            if (!found)
                return fail("unknown pad button '" + shown(words[2]) + "' (a, b, start, left or right)");
            ev.verb = ScriptEvent::PadDown;
        } else if (verb == "dt") {
            if (!wantArgs(1, "FRAME dt S")) return false;
            if (!parseNumber(words[2], ev.x) || ev.x < 0 || ev.x > 1)
                return fail("dt must be seconds from 0 to 1, got '" + shown(words[2]) + "'");
            if (ev.frame == lastDtFrame) return fail("a second dt line for frame " + std::to_string(ev.frame));
            lastDtFrame = ev.frame;
            ev.verb = ScriptEvent::Dt;
        } else if (verb == "screen") {
            if (!wantArgs(2, "FRAME screen W H")) return false;
            long w = 0, h = 0;
            if (!parseWholeInt(words[2], w) || !parseWholeInt(words[3], h) || w < 1 || h < 1 || w > kMaxScreen ||
                h > kMaxScreen)
                return fail("screen must be two whole numbers from 1 to 16384, got '" + shown(rest[2]) + "'");
            ev.x = static_cast<float>(w);
            ev.y = static_cast<float>(h);
            ev.verb = ScriptEvent::Screen;
        } else if (verb == "seed") {
            if (!wantArgs(1, "FRAME seed N")) return false;
            const std::string_view v = words[2];
            auto r = std::from_chars(v.data(), v.data() + v.size(), ev.seed);
            if (r.ec != std::errc() || r.ptr != v.data() + v.size())
                return fail("seed must be a whole number from 0 to 18446744073709551615, got '" + shown(v) + "'");
            ev.verb = ScriptEvent::Seed;
        } else {
            return fail("unknown verb '" + shown(verb) +
                        "' (expected down, move, up, cancel, touch, tap, swipe, press, focus, key, pad, dt, screen, seed or quit)");
        }
        out.push_back(std::move(ev));
    }
    error.clear();
    return true;
}

namespace {

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// float. A recorded position or time step is therefore exactly the same value when replayed.
void appendFloat(float v, std::string& out) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendInt(long v, std::string& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void appendVerbText(const ScriptEvent& e, std::string& out) {
    if (e.finger > 0 && (e.verb == ScriptEvent::Down || e.verb == ScriptEvent::Move || e.verb == ScriptEvent::Up ||
                         e.verb == ScriptEvent::Cancel)) {
        out += "touch ";
        appendInt(e.finger, out);
        out += ' ';
    }
    switch (e.verb) {
        case ScriptEvent::Down:
        case ScriptEvent::Move:
            out += e.verb == ScriptEvent::Down ? "down " : "move ";
            appendFloat(e.x, out);
            out += ' ';
            appendFloat(e.y, out);
            break;
        case ScriptEvent::Up: out += "up"; break;
        case ScriptEvent::Cancel: out += "cancel"; break;
        case ScriptEvent::Tap: out += "tap"; break;
        case ScriptEvent::SwipeLeft: out += "swipe left"; break;
        case ScriptEvent::SwipeRight: out += "swipe right"; break;
        case ScriptEvent::Press:
            out += "press ";
            out += e.name;
            break;
        case ScriptEvent::Quit: out += "quit"; break;
        case ScriptEvent::Focus: out += e.code ? "focus gained" : "focus lost"; break;
        case ScriptEvent::KeyDown: {
            static constexpr const char* kKeys[] = {"space", "left", "right", "escape", "enter", "m"};
            out += "key ";
            out += e.code >= 0 && e.code < static_cast<int>(std::size(kKeys)) ? kKeys[e.code] : "space";
            break;
        }
        case ScriptEvent::PadDown: {
            static constexpr const char* kPad[] = {"a", "b", "start", "left", "right"};
            out += "pad ";
            out += e.code >= 0 && e.code < static_cast<int>(std::size(kPad)) ? kPad[e.code] : "a";
            break;
        }
        case ScriptEvent::Dt:
            out += "dt ";
            appendFloat(e.x, out);
            break;
        case ScriptEvent::Screen:
            out += "screen ";
            appendInt(static_cast<long>(e.x), out);
            out += ' ';
            appendInt(static_cast<long>(e.y), out);
            break;
        case ScriptEvent::Seed: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, e.seed);
            out += "seed ";
            out.append(buf, r.ptr);
            break;
        }
    }
}

// Nothing is applied yet. The event waits for the next beginFrame, which takes the queued events
// in the order they came.
void InputState::queue(const PointerEvent& e) { queued_.push_back(e); }

// Both cursors go back to the start with the new script. They only move forward, so the events
// must be in ascending frame order, as parseInputScript ensures.
void InputState::setScript(std::vector<ScriptEvent> events) {
    script_ = std::move(events);
    scriptPos_ = 0;
    dtPos_ = 0;
}

// dtPos_ is separate from scriptPos_, so asking for a time step uses up no script line. It skips
// earlier frames for good, so `frame` must not go down between calls; asking again for the same
// frame gives the same answer.
float InputState::frameDt(long frame, float fallback) {
    while (dtPos_ < script_.size() && script_[dtPos_].frame < frame) ++dtPos_;
    for (size_t i = dtPos_; i < script_.size() && script_[i].frame == frame; ++i)
        if (script_[i].verb == ScriptEvent::Dt) return script_[i].x;
    return fallback;
}

// Searches from the end, so the first dt line met is the one with the highest frame. The result is
// 0 both for a script without dt lines and for one whose only dt line is in frame 0.
long InputState::lastScriptedDtFrame() const {
    for (size_t i = script_.size(); i-- > 0;)
        if (script_[i].verb == ScriptEvent::Dt) return script_[i].frame;
    return 0;
}

void InputState::pushVerb(const ScriptEvent& e) { pushed_.push_back(e); }

// Keys and pad buttons are kept as script verbs, so they can be recorded as lines and run through
// startVerb just as a script's lines are.
void InputState::keyDown(Key k) {
    ScriptEvent e;
    e.verb = ScriptEvent::KeyDown;
    e.code = static_cast<int>(k);
    pushed_.push_back(e);
}

void InputState::padButtonDown(PadButton b) {
    ScriptEvent e;
    e.verb = ScriptEvent::PadDown;
    e.code = static_cast<int>(b);
    pushed_.push_back(e);
}

// Turns the stick into single left and right presses, with a gap between the two limits so that a
// trembling stick does not repeat. Readings of 0.7, 0.5, 0.65 give one Right; only after a value
// such as 0.2 does 0.7 give another. Going straight from 0.7 to -0.7 gives Left at once, since the
// side differs.
void InputState::padStickX(float x) {
    constexpr float kPushed = 0.6f, kRearm = 0.3f;  // of the full throw
    if (!(x == x)) return;                          // NaN
    if (x >= kPushed && stickSide_ != 1) {
        stickSide_ = 1;
        padButtonDown(PadButton::Right);
    } else if (x <= -kPushed && stickSide_ != -1) {
        stickSide_ = -1;
        padButtonDown(PadButton::Left);
    } else if (std::fabs(x) < kRearm) {
        stickSide_ = 0;
    }
}

// The down is applied now and the up is left in delayed_ for the next frame, so the game sees the
// press begin and end in two separate frames. p has the y of pointer events, counted from the top.
void InputState::pressAt(Vec2 p, long frame) {
    apply({PointerEvent::Down, 0, p.x, p.y});
    ScriptEvent up;
    up.frame = frame + 1;
    up.verb = ScriptEvent::Up;
    delayed_.push_back(up);
}

// Returns false when there is no host or no such button, which lets ConfirmOrTap fall back to a
// tap.
bool InputState::pressPanelButton(InputHost* host, bool confirm, long frame) {
    Vec2 p;
    if (!host || !host->panelButtonCenter(confirm, p)) return false;
    pressAt(p, frame);
    return true;
}

// What a key or pad button does. Nothing shown to act on (no pause control, no panel) does nothing.
void InputState::act(Runtime& engine, Action a, const ScriptEvent& e, long frame, ElementFinder findElement,
                     InputHost* host) {
    ScriptEvent v = e;
    switch (a) {
        // The hero's gestures only: a key's tap or swipe is made at the screen's centre, where a
        // panel's RESUME or PLAY AGAIN may sit, and must not press it (Enter, Esc, A and B do that).
        case Action::Tap: v.verb = ScriptEvent::Tap; startVerb(engine, v, frame, findElement, host, false); break;
        case Action::SwipeLeft: v.verb = ScriptEvent::SwipeLeft; startVerb(engine, v, frame, findElement, host, false); break;
        case Action::SwipeRight: v.verb = ScriptEvent::SwipeRight; startVerb(engine, v, frame, findElement, host, false); break;
        case Action::Pause: {
            Vec2 p;
            if (findElement && findElement(engine, "PauseButton", p)) pressAt(p, frame);
            else pressPanelButton(host, false, frame);  // on the pause panel: resume
            break;
        }
        case Action::Back: pressPanelButton(host, false, frame); break;
        case Action::Confirm: pressPanelButton(host, true, frame); break;
        case Action::ConfirmOrTap:
            if (!pressPanelButton(host, true, frame)) act(engine, Action::Tap, e, frame, findElement, host);
            break;
        case Action::Mute:
            if (host) host->toggleMuted();
            break;
    }
}

void InputState::apply(const PointerEvent& e) {
    // Once an event of a finger waits for the next frame, the later ones of that finger wait too,
    // so they keep their order.
    for (const PointerEvent& c : carry_)
        if (c.finger == e.finger) {
            carry_.push_back(e);
            return;
        }
    size_t i = 0;
    while (i < fingers_.size() && fingers_[i].id < e.finger) ++i;
    Finger* f = (i < fingers_.size() && fingers_[i].id == e.finger) ? &fingers_[i] : nullptr;
    const bool ending = f && (f->phase == TouchPhase::Ended || f->phase == TouchPhase::Canceled);
    switch (e.kind) {
        case PointerEvent::Down:
            if (!f) {
                fingers_.insert(fingers_.begin() + static_cast<long>(i),
                                Finger{e.finger, {e.x, e.y}, TouchPhase::Began, e.reachesUi});
            } else if (ending) {
                carry_.push_back(e);  // lifted this frame: the new touch begins next frame
            } else if (f->pos.x != e.x || f->pos.y != e.y) {
                f->pos = {e.x, e.y};  // a down on a finger already down moves it
                if (f->phase != TouchPhase::Began) f->phase = TouchPhase::Moved;
            }
            break;
        case PointerEvent::Move:
            // A move only counts when the finger really travels (as a touch screen reports it).
            if (f && !ending && (f->pos.x != e.x || f->pos.y != e.y)) {
                if (f->phase == TouchPhase::Began) {
                    // A touch begins where it went down: the way it travelled in the same frame
                    // (a quick flick in a long frame) shows next frame, as it would at a higher rate.
                    carry_.push_back(e);
                    break;
                }
                f->pos = {e.x, e.y};
                f->phase = TouchPhase::Moved;
            }
            break;
        case PointerEvent::Up:
        case PointerEvent::Cancel:
            if (!f || ending) break;
            if (f->phase == TouchPhase::Began) {
                carry_.push_back(e);  // every touch shows its Began for one frame before it ends
                break;
            }
            f->phase = e.kind == PointerEvent::Up ? TouchPhase::Ended : TouchPhase::Canceled;
            break;
    }
}

void InputState::startVerb(Runtime& engine, const ScriptEvent& e, long frame, ElementFinder findElement,
                           InputHost* host, bool reachesUi) {
    const float cx = engine.config().screenWidth * 0.5f;
    const float cy = engine.config().screenHeight * 0.5f;
    auto later = [&](long f, ScriptEvent::Verb v, float x, float y) {
        ScriptEvent d;
        d.frame = f;
        d.verb = v;
        d.x = x;
        d.y = y;
        d.line = e.line;
        delayed_.push_back(d);
    };
    switch (e.verb) {
        case ScriptEvent::Down: apply({PointerEvent::Down, e.finger, e.x, e.y}); break;
        case ScriptEvent::Move: apply({PointerEvent::Move, e.finger, e.x, e.y}); break;
        case ScriptEvent::Up: apply({PointerEvent::Up, e.finger, 0, 0}); break;
        case ScriptEvent::Cancel: apply({PointerEvent::Cancel, e.finger, 0, 0}); break;
        case ScriptEvent::Tap:
            apply({PointerEvent::Down, 0, cx, cy, reachesUi});
            later(frame + 1, ScriptEvent::Up, 0, 0);
            break;
        case ScriptEvent::SwipeLeft:
        case ScriptEvent::SwipeRight: {
            const float dx = e.verb == ScriptEvent::SwipeLeft ? -kSwipeDistance : kSwipeDistance;
            apply({PointerEvent::Down, 0, cx, cy, reachesUi});
            later(frame + 1, ScriptEvent::Move, cx + dx, cy);
            later(frame + 2, ScriptEvent::Up, 0, 0);
            break;
        }
        case ScriptEvent::Press: {
            Vec2 p;
            if (!findElement || !findElement(engine, e.name, p)) {
                std::fprintf(stderr, "zundo: input line %d (frame %ld): press %s: no active UI element of that name; skipped\n",
                             e.line, frame, printable(e.name).c_str());
                break;
            }
            apply({PointerEvent::Down, 0, p.x, p.y});
            later(frame + 1, ScriptEvent::Up, 0, 0);
            break;
        }
        case ScriptEvent::Quit: quit_ = true; break;
        case ScriptEvent::Focus:
            if (host) host->setFocused(e.code != 0);
            break;
        case ScriptEvent::KeyDown: {
            static constexpr Action kByKey[] = {Action::Tap, Action::SwipeLeft, Action::SwipeRight,
                                                Action::Pause, Action::Confirm, Action::Mute};
            if (e.code >= 0 && e.code < static_cast<int>(std::size(kByKey))) act(engine, kByKey[e.code], e, frame, findElement, host);
            break;
        }
        case ScriptEvent::PadDown: {
            static constexpr Action kByButton[] = {Action::ConfirmOrTap, Action::Back, Action::Pause,
                                                   Action::SwipeLeft, Action::SwipeRight};
            if (e.code >= 0 && e.code < static_cast<int>(std::size(kByButton))) act(engine, kByButton[e.code], e, frame, findElement, host);
            break;
        }
        case ScriptEvent::Seed:
            if (host) host->setNextClimbSeed(e.seed);
            break;
        case ScriptEvent::Dt:
        case ScriptEvent::Screen: break;  // the frame's own, taken before its events (beginFrame)
    }
}

void InputState::beginFrame(Runtime& engine, long frame, ElementFinder findElement, InputHost* host) {
    if (!reserved_) {
        // Sized once, so steady play never allocates here.
        touches.reserve(16);
        fingers_.reserve(16);
        queued_.reserve(64);
        carry_.reserve(64);
        frameEvents_.reserve(64);
        delayed_.reserve(64);
        pushed_.reserve(16);
        reserved_ = true;
    }
    // What changed between frames comes first, as in the window, where a resize or the window
    // leaving the front happens before the frame runs: a script's screen and focus lines.
    for (size_t i = scriptPos_; i < script_.size() && script_[i].frame <= frame; ++i) {
        const ScriptEvent& e = script_[i];
        if (e.verb == ScriptEvent::Screen && followScreen_ && host)
            host->setScreen(static_cast<int>(e.x), static_cast<int>(e.y));
        if (e.verb == ScriptEvent::Focus && host) host->setFocused(e.code != 0);
    }
    for (InputRecorder* r : recorders_)
        if (r)
            r->beginFrame(frame, host ? host->frameStep() : 0.0f, engine.config().screenWidth,
                          engine.config().screenHeight, host ? host->focused() : true);

    // Touches that ended last frame are gone; the rest hold still until an event says otherwise.
    size_t w = 0;
    for (size_t r = 0; r < fingers_.size(); ++r) {
        if (fingers_[r].phase == TouchPhase::Ended || fingers_[r].phase == TouchPhase::Canceled) continue;
        fingers_[w] = fingers_[r];
        fingers_[w].phase = TouchPhase::Stationary;
        ++w;
    }
    fingers_.resize(w);

    // Events held back from earlier frames come first, in their order.
    frameEvents_.clear();
    frameEvents_.swap(carry_);
    for (const PointerEvent& e : frameEvents_) apply(e);
    frameEvents_.clear();

    // Second halves of taps, swipes and presses that are due. They go before everything that
    // starts this frame: the older gesture finishes first, so "1 tap" then "2 tap" gives two
    // taps (the new down waits a frame) rather than a down swallowed by the first tap's up.
    size_t keep = 0;
    for (size_t r = 0; r < delayed_.size(); ++r) {
        const ScriptEvent& d = delayed_[r];
        if (d.frame <= frame) {
            PointerEvent::Kind k = d.verb == ScriptEvent::Move ? PointerEvent::Move : PointerEvent::Up;
            apply({k, 0, d.x, d.y});
        } else {
            if (keep != r) delayed_[keep] = delayed_[r];
            ++keep;
        }
    }
    delayed_.resize(keep);

    // This frame's window events (mouse, fingers, a player's own thumb), then the script's
    // lines, then keys and pad buttons. A recording writes them in this order and replays them
    // as script lines, which run in file order after the second halves, so a replay applies
    // everything as the session did.
    for (const PointerEvent& e : queued_) {
        if (recording()) {
            ScriptEvent s;
            s.verb = e.kind == PointerEvent::Down ? ScriptEvent::Down
                   : e.kind == PointerEvent::Move ? ScriptEvent::Move
                   : e.kind == PointerEvent::Up   ? ScriptEvent::Up
                                                  : ScriptEvent::Cancel;
            s.finger = e.finger;
            s.x = e.x;
            s.y = e.y;
            record(s);
        }
        apply(e);
    }
    queued_.clear();

    // Script lines of this frame (and any of earlier frames not yet run, should the run start
    // late). Time steps, screen and focus lines are the frame's own: the recorder writes those.
    while (scriptPos_ < script_.size() && script_[scriptPos_].frame <= frame) {
        const ScriptEvent& e = script_[scriptPos_++];
        if (e.verb != ScriptEvent::Dt && e.verb != ScriptEvent::Screen && e.verb != ScriptEvent::Focus) record(e);
        if (e.verb != ScriptEvent::Focus) startVerb(engine, e, frame, findElement, host);
    }

    for (size_t k = 0; k < pushed_.size(); ++k) {
        record(pushed_[k]);
        startVerb(engine, pushed_[k], frame, findElement, host);
    }
    pushed_.clear();

    const float h = static_cast<float>(engine.config().screenHeight);
    touches.clear();
    mouseHeld = mouseDown = mouseUp = false;
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = {f.pos.x, h - f.pos.y};
        t.phase = f.phase;
        t.reachesUi = f.reachesUi;
        touches.push_back(t);
        if (f.id == 0) {  // the mouse is finger 0
            mousePos = t.position;
            mouseDown = f.phase == TouchPhase::Began;
            mouseUp = f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
            mouseHeld = !mouseUp;
        }
    }
    // Written before the frame runs, so a recording holds the frame in which the game crashed.
    for (InputRecorder* r : recorders_)
        if (r) r->endFrame();
}

void InputState::record(const ScriptEvent& e) {
    for (InputRecorder* r : recorders_)
        if (r) r->event(e);
}

void InputState::recordNow(const ScriptEvent& e) {
    // The frame's own lines went out before it ran (beginFrame): this one follows them.
    for (InputRecorder* r : recorders_)
        if (r) {
            r->event(e);
            r->endFrame();
        }
}

void InputState::restart() {
    fingers_.clear();
    carry_.clear();
    delayed_.clear();
    touches.clear();
    mouseHeld = mouseDown = mouseUp = false;
}

}  // namespace eng
