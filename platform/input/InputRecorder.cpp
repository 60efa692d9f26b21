/*
 * Turns a played session into the text of an input script, sent to a file descriptor or kept in a
 * string. open or openMemory chooses where it goes and writes the header. Each frame then runs
 * beginFrame, its event calls and endFrame: the lines gather in frameText_ and leave in one
 * writeAll. beginFrame must come first, since it sets the number that event puts on its lines.
 */
#include "platform/input/InputRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {

void appendLong(long v, std::string& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The progress as one line. A save's unknown fields are kept as they were read, line breaks and
// all; in JSON those breaks are blanks between tokens (a string holds none raw), so a space
// says the same.
std::string oneLine(const std::string& json) {
    std::string out = json;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

InputRecorder::~InputRecorder() { close(); }

void InputRecorder::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    memory_ = false;
}

void InputRecorder::openMemory(uint64_t seed, int width, int height, const std::string& scene,
                               const std::string& storeJson, const std::string& build, long firstFrame,
                               size_t maxBytes) {
    close();
    memory_ = true;
    text_.clear();
    text_.reserve(64 * 1024);
    maxBytes_ = maxBytes;
    overflowed_ = false;
    failed_ = false;
    // The base is one less than the first frame, so with firstFrame 500 it is 499 and engine frame
    // 500 is written as 1.
    writeHeader(seed, width, height, scene, storeJson, build, firstFrame - 1);
}

// What a recording starts with, in a file or in memory: the header, and frames counted from
// `frameBase` + 1.
void InputRecorder::writeHeader(uint64_t seed, int width, int height, const std::string& scene,
                                const std::string& storeJson, const std::string& build, long frameBase) {
    frameBase_ = frameBase;
    width_ = width;
    height_ = height;
    focused_ = true;
    frameText_.reserve(8192);
    dtText_.reserve(32);
    // parseInputScript takes the store and build lines only after the seed line and before any
    // event, so this order matters. The scene comes last on its line because the parser reads the
    // rest of the line as its name, spaces included.
    std::string head = "# zundo recording: seed " + std::to_string(seed) + " screen " + std::to_string(width) + "x" +
                       std::to_string(height) + " scene " + scene + "\n# store " + oneLine(storeJson) + "\n";
    if (!build.empty()) head += "# build " + build + "\n";
    writeAll(head.data(), head.size());
}

bool InputRecorder::open(const std::string& path, uint64_t seed, int width, int height, const std::string& scene,
                         const std::string& storeJson, const std::string& build, std::string& error) {
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write recording " + path + ": " + std::strerror(errno);
        return false;
    }
    // Set before the header goes out, because writeAll names the path when a write fails.
    path_ = path;
    failed_ = false;
    writeHeader(seed, width, height, scene, storeJson, build, 0);
    if (failed_) {
        error = "cannot write recording " + path;
        return false;
    }
    return true;
}

void InputRecorder::beginFrame(long frame, float dt, int width, int height, bool focused) {
    frame_ = frame - frameBase_;
    frameText_.clear();
    ScriptEvent e;
    uint32_t bits;
    std::memcpy(&bits, &dt, sizeof bits);
    // Bits are compared, not values, so 0.0 and -0.0 stay distinct. The empty check covers a first
    // step of 0.0, whose bits equal the initial dtBits_.
    if (dtText_.empty() || bits != dtBits_) {
        dtText_.clear();
        e.verb = ScriptEvent::Dt;
        e.x = dt;
        appendVerbText(e, dtText_);
        dtBits_ = bits;
    }
    appendFrame();
    frameText_ += ' ';
    frameText_ += dtText_;
    frameText_ += '\n';
    // The first frame is compared with the size in the header, so a screen line appears only if it
    // already differs.
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        e.verb = ScriptEvent::Screen;
        e.x = static_cast<float>(width);
        e.y = static_cast<float>(height);
        event(e);
    }
    if (focused != focused_) {
        focused_ = focused;
        e.verb = ScriptEvent::Focus;
        e.code = focused ? 1 : 0;
        event(e);
    }
}

// Frames come one after another: the last frame's number plus one is a carry or two away.
void InputRecorder::appendFrame() {
    // Adding one to the digits needs the previous text to be a plain non-negative number, which
    // frame_ > 0 ensures. From 129, the 9 turns to 0 and the 2 to 3, giving 130. A jump, or
    // another line of the same frame, is printed afresh below.
    if (frameDigitCount_ > 0 && frame_ == frameDigitsOf_ + 1 && frame_ > 0) {
        int i = frameDigitCount_ - 1;
        while (i >= 0 && frameDigits_[i] == '9') frameDigits_[i--] = '0';
        if (i >= 0) {
            ++frameDigits_[i];
        } else {  // 99 -> 100
            frameDigits_[0] = '1';
            frameDigits_[frameDigitCount_++] = '0';
        }
    } else {
        const auto r = std::to_chars(frameDigits_, frameDigits_ + sizeof frameDigits_, frame_);
        frameDigitCount_ = static_cast<int>(r.ptr - frameDigits_);
    }
    frameDigitsOf_ = frame_;
    frameText_.append(frameDigits_, static_cast<size_t>(frameDigitCount_));
}

void InputRecorder::event(const ScriptEvent& e) {
    appendFrame();
    frameText_ += ' ';
    appendVerbText(e, frameText_);
    frameText_ += '\n';
}

void InputRecorder::endFrame() {
    writeAll(frameText_.data(), frameText_.size());
    // Emptied so that InputState::recordNow can add a line after the frame was written: its second
    // endFrame sends that line alone.
    frameText_.clear();
}

void InputRecorder::writeAll(const char* data, size_t size) {
    if (memory_) {
        if (overflowed_) return;
        // A piece is kept whole or dropped whole, so the text never ends inside a line. With 90 of
        // 100 bytes used, 10 more fit and 11 stop the recording; what was kept stays readable
        // through text().
        if (text_.size() + size > maxBytes_) {
            overflowed_ = true;
            memory_ = false;
            return;
        }
        text_.append(data, size);
        return;
    }
    if (fd_ < 0 || failed_) return;
    // Straight to the file: nothing waits in a buffer for a crash to lose.
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too, or the loop could spin forever.
        if (n <= 0) {
            failed_ = true;
            std::fprintf(stderr, "zundo: recording %s: cannot write: %s; recording stopped\n", path_.c_str(),
                         n < 0 ? std::strerror(errno) : "nothing written");
            return;
        }
        // write may accept only part of the data, so the loop goes on from the first byte not yet
        // taken.
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace eng
