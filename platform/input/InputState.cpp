#include "platform/input/InputState.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/core/Runtime.h"

namespace eng {

namespace {

constexpr float kSwipeDistance = 80;  // pixels a scripted or keyed swipe travels

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits `line` into whitespace-separated words; `rest[i]` is the text from word i to the end.
void splitWords(std::string_view line, std::vector<std::string_view>& words, std::vector<std::string_view>& rest) {
    words.clear();
    rest.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        size_t j = i;
        while (j < line.size() && !isSpace(line[j])) ++j;
        words.push_back(line.substr(i, j - i));
        size_t end = line.size();
        while (end > i && isSpace(line[end - 1])) --end;
        rest.push_back(line.substr(i, end - i));
        i = j;
    }
}

bool parseNumber(std::string_view w, float& out) {
    const char* b = w.data();
    const char* e = w.data() + w.size();
    if (b != e && *b == '+') ++b;  // from_chars refuses a leading '+'
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

}  // namespace

bool parseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& out,
                      std::string& error) {
    out.clear();
    std::vector<std::string_view> words, rest;
    long lastFrame = -1;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& msg) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + msg;
        out.clear();
        return false;
    };
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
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
                return fail("expected a frame number (0 or more), got '" + std::string(f) + "'");
            if (frame < lastFrame)
                return fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastFrame) +
                            " (frames must ascend)");
            lastFrame = frame;
            ev.frame = frame;
        }
        if (words.size() < 2) return fail("missing verb after the frame number");
        const std::string_view verb = words[1];
        const size_t args = words.size() - 2;
        auto wantArgs = [&](size_t n, const char* usage) -> bool {
            if (args == n) return true;
            fail(std::string(args < n ? "missing arguments" : "too many arguments") + ", expected '" + usage + "'");
            return false;
        };
        if (verb == "down" || verb == "move") {
            if (!wantArgs(2, verb == "down" ? "FRAME down X Y" : "FRAME move X Y")) return false;
            if (!parseNumber(words[2], ev.x)) return fail("X is not a number: '" + std::string(words[2]) + "'");
            if (!parseNumber(words[3], ev.y)) return fail("Y is not a number: '" + std::string(words[3]) + "'");
            ev.verb = verb == "down" ? ScriptEvent::Down : ScriptEvent::Move;
        } else if (verb == "up" || verb == "cancel" || verb == "tap" || verb == "quit") {
            if (!wantArgs(0, verb == "up" ? "FRAME up" : verb == "cancel" ? "FRAME cancel" : verb == "tap" ? "FRAME tap" : "FRAME quit"))
                return false;
            ev.verb = verb == "up" ? ScriptEvent::Up
                    : verb == "cancel" ? ScriptEvent::Cancel
                    : verb == "tap" ? ScriptEvent::Tap
                                    : ScriptEvent::Quit;
        } else if (verb == "swipe") {
            if (!wantArgs(1, "FRAME swipe left|right")) return false;
            if (words[2] == "left") ev.verb = ScriptEvent::SwipeLeft;
            else if (words[2] == "right") ev.verb = ScriptEvent::SwipeRight;
            else return fail("swipe direction must be 'left' or 'right', got '" + std::string(words[2]) + "'");
        } else if (verb == "press") {
            // The name is the rest of the line, so UI element names with spaces work.
            if (args == 0) return fail("missing arguments, expected 'FRAME press NAME'");
            ev.verb = ScriptEvent::Press;
            ev.name = std::string(rest[2]);
        } else if (verb == "focus") {
            if (!wantArgs(1, "FRAME focus lost|gained")) return false;
            if (words[2] == "lost") ev.code = 0;
            else if (words[2] == "gained") ev.code = 1;
            else return fail("focus must be 'lost' or 'gained', got '" + std::string(words[2]) + "'");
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
                return fail("unknown key '" + std::string(words[2]) + "' (space, left, right, escape, enter or m)");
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
                return fail("unknown pad button '" + std::string(words[2]) + "' (a, b, start, left or right)");
            ev.verb = ScriptEvent::PadDown;
        } else {
            return fail("unknown verb '" + std::string(verb) +
                        "' (expected down, move, up, cancel, tap, swipe, press, focus, key, pad or quit)");
        }
        out.push_back(std::move(ev));
    }
    error.clear();
    return true;
}

void InputState::queue(const PointerEvent& e) { queued_.push_back(e); }

void InputState::setScript(std::vector<ScriptEvent> events) {
    script_ = std::move(events);
    scriptPos_ = 0;
}

void InputState::pushVerb(const ScriptEvent& e) { pushed_.push_back(e); }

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

void InputState::pressAt(Vec2 p, long frame) {
    apply({PointerEvent::Down, 0, p.x, p.y});
    ScriptEvent up;
    up.frame = frame + 1;
    up.verb = ScriptEvent::Up;
    delayed_.push_back(up);
}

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
        case Action::Tap: v.verb = ScriptEvent::Tap; startVerb(engine, v, frame, findElement, host); break;
        case Action::SwipeLeft: v.verb = ScriptEvent::SwipeLeft; startVerb(engine, v, frame, findElement, host); break;
        case Action::SwipeRight: v.verb = ScriptEvent::SwipeRight; startVerb(engine, v, frame, findElement, host); break;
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
                fingers_.insert(fingers_.begin() + static_cast<long>(i), Finger{e.finger, {e.x, e.y}, TouchPhase::Began});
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
                f->pos = {e.x, e.y};
                if (f->phase != TouchPhase::Began) f->phase = TouchPhase::Moved;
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
                           InputHost* host) {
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
        case ScriptEvent::Down: apply({PointerEvent::Down, 0, e.x, e.y}); break;
        case ScriptEvent::Move: apply({PointerEvent::Move, 0, e.x, e.y}); break;
        case ScriptEvent::Up: apply({PointerEvent::Up, 0, 0, 0}); break;
        case ScriptEvent::Cancel: apply({PointerEvent::Cancel, 0, 0, 0}); break;
        case ScriptEvent::Tap:
            apply({PointerEvent::Down, 0, cx, cy});
            later(frame + 1, ScriptEvent::Up, 0, 0);
            break;
        case ScriptEvent::SwipeLeft:
        case ScriptEvent::SwipeRight: {
            const float dx = e.verb == ScriptEvent::SwipeLeft ? -kSwipeDistance : kSwipeDistance;
            apply({PointerEvent::Down, 0, cx, cy});
            later(frame + 1, ScriptEvent::Move, cx + dx, cy);
            later(frame + 2, ScriptEvent::Up, 0, 0);
            break;
        }
        case ScriptEvent::Press: {
            Vec2 p;
            if (!findElement || !findElement(engine, e.name, p)) {
                std::fprintf(stderr, "zundo: input line %d (frame %ld): press %s: no active UI element of that name; skipped\n",
                             e.line, frame, e.name.c_str());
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

    for (const PointerEvent& e : queued_) apply(e);
    queued_.clear();

    // Second halves of taps, swipes and presses that are due. They go before this frame's script
    // lines: the older gesture finishes first, so "1 tap" then "2 tap" gives two taps (the new
    // down waits a frame) rather than a down swallowed by the first tap's up.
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

    // Script lines of this frame (and any of earlier frames not yet run, should the run start late).
    while (scriptPos_ < script_.size() && script_[scriptPos_].frame <= frame)
        startVerb(engine, script_[scriptPos_++], frame, findElement, host);

    for (size_t k = 0; k < pushed_.size(); ++k) startVerb(engine, pushed_[k], frame, findElement, host);
    pushed_.clear();

    const float h = static_cast<float>(engine.config().screenHeight);
    touches.clear();
    mouseHeld = mouseDown = mouseUp = false;
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = {f.pos.x, h - f.pos.y};
        t.phase = f.phase;
        touches.push_back(t);
        if (f.id == 0) {  // the mouse is finger 0
            mousePos = t.position;
            mouseDown = f.phase == TouchPhase::Began;
            mouseUp = f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled;
            mouseHeld = !mouseUp;
        }
    }
}

}  // namespace eng
