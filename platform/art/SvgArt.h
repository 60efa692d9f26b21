#pragma once
// One SVG art file, checked and parsed the way drawing uses it. The content check and the
// loader go through here, so a file that passes them is one drawing can take.
//
// The rasterizer (librsvg) aborts the process on some input (text at absurd sizes) and can run
// for minutes on other input (filters, deep <use> fan-outs). Art is therefore held to the plain
// vector subset the game's art is drawn in; docs/content-format.md lists it.
#include <memory>
#include <string>
#include <string_view>

struct _RsvgHandle;
struct _cairo;

namespace eng {

class SvgArt {
public:
    // Largest art file read.
    static constexpr size_t kMaxBytes = 1u << 20;

    // Checks `text` against the subset; "" when it passes, else one line saying what is refused.
    static std::string checkText(std::string_view text);
    // Reads, checks and parses `file`; null with `error` set (one line) when that fails.
    static std::unique_ptr<SvgArt> load(const std::string& file, std::string& error);
    // As load, from the file's text.
    static std::unique_ptr<SvgArt> fromText(std::string_view text, std::string& error);
    // As load, then draws the art once, small, as drawing will; remembered per file state (path,
    // size, modification time), so loading content again costs nothing. "" when it is fine.
    static std::string check(const std::string& file);
    // The rules alone: the file is a regular one within kMaxBytes and its text keeps to the subset
    // (checkText), without parsing it for drawing or drawing it; remembered as check is.
    static std::string checkFile(const std::string& file);

    ~SvgArt();
    SvgArt(const SvgArt&) = delete;
    SvgArt& operator=(const SvgArt&) = delete;

    double width() const { return w_; }   // intrinsic width in SVG user units (above 0)
    double height() const { return h_; }  // intrinsic height in SVG user units (above 0)
    // Draws the art stretched over [0, w] x [0, h] of `cr`; false with `error` (one line) on failure.
    bool render(_cairo* cr, double w, double h, std::string& error) const;
    // Draws the art once, small, the way sprites are drawn; "" or the problem (one line).
    std::string drawOnce() const;

private:
    SvgArt() = default;
    _RsvgHandle* handle_ = nullptr;
    double w_ = 100, h_ = 100;
};

// A library's message made one line: runs of newlines, tabs and spaces become one space.
std::string oneLine(std::string_view message);

}  // namespace eng
