// Art files: the plain vector subset the rasterizer is given, checked at load and at drawing,
// and reported one line per bad file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/content/Content.h"
#include "platform/engine/Engine.h"
#include "platform/graphics/Renderer.h"
#include "platform/backend/sdl/SdlGraphics.h"
#include "platform/art/SvgArt.h"

namespace fs = std::filesystem;
using eng::SvgArt;

namespace {

// ZUNDO_SOURCE_DIR has to expand to a string literal, because it is joined to the path beside it
// at compile time.
const std::string kData = ZUNDO_SOURCE_DIR "/tests/engine/data";

// Puts the body inside a 64 x 64 root unescaped, so a case can pass unbalanced markup or raw
// bytes. The head goes before the root, where a DOCTYPE or processing instruction has to stand.
// The xlink prefix is declared here, so xlink:href in a body is well-formed. The ~ in the raw
// string delimiters lets bodies contain a parenthesis followed by a quote, as in fill="url(#a)".
std::string svg(const std::string& body, const std::string& head = "") {
    return head + R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )~"
                  R"~(width="64" height="64" viewBox="0 0 64 64">)~" +
           body + "</svg>";
}

// A copy of the test data with extra art files, removed at the end.
struct ContentCopy {
    // The process id keeps test processes running side by side apart. Within one process every
    // copy has the same path, so only one may exist at a time.
    fs::path dir = fs::temp_directory_path() / ("zundo_art_" + std::to_string(::getpid()));
    ContentCopy() {
        // A run that died may have left this directory behind, and the copy below fails on files
        // that already exist.
        fs::remove_all(dir);
        fs::copy(kData, dir, fs::copy_options::recursive);
        // The tests expect an exact number of errors, all from the art files they add themselves.
        fs::remove_all(dir / "broken");
    }
    ~ContentCopy() { fs::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk when this
    // returns. The art directory has to come from the copied data, since a stream creates no
    // directories.
    void art(const std::string& name, const std::string& text) const { std::ofstream(dir / "art" / name) << text; }
};

// Each class of input the rasterizer cannot take safely, or that would reach outside the file.
TEST(SvgArt, RefusesWhatTheRasterizerCannotTakeSafely) {
    struct Case {
        const char* what;
        std::string text;
        // A piece of text the refusal must contain, which ties each case to its own rule rather
        // than to just any refusal.
        const char* mention;
    };
    // Defines a local gradient g, so that in the case using other.svg#g the id does exist in the
    // file and only the file part of the url can be the reason for refusal.
    const std::string grad = R"~(<linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient>)~";
    // The "too large" body alone fills kMaxBytes, so the wrapper pushes it over. In the last case
    // the literal is split before 2J because a hex escape takes every hex digit that follows:
    // unsplit, \x9b would swallow the 2.
    const Case cases[] = {
        // Text: the layout aborts the process at absurd sizes (found by fuzzing), and any text
        // at all, however small, depends on the fonts of the machine.
        {"huge text", svg(R"~(<text font-size="1e7">ZZZZZZZZZZZZ</text>)~"), "<text>"},
        {"small text", svg(R"~(<g><text x="4" y="40" font-size="12">3</text></g>)~"), "<text>"},
        {"text inside defs", svg(R"~(<defs><text id="t">3</text></defs>)~"), "<text>"},
        {"an image", svg(R"~(<image href="data:image/png;base64,iVBORw0KGgo=" width="9" height="9"/>)~"), "<image>"},
        {"foreign content", svg(R"~(<foreignObject width="9" height="9"/>)~"), "<foreignObject>"},
        {"a filter", svg(R"~(<filter id="f"><feTurbulence numOctaves="100000000"/></filter>)~"), "<filter>"},
        {"copies", svg(R"~(<circle id="c" r="4"/><use href="#c"/>)~"), "<use>"},
        {"a symbol", svg(R"~(<symbol id="s"/>)~"), "<symbol>"},
        {"a pattern", svg(R"~(<pattern id="p" width="1e-9" height="1e-9"/>)~"), "<pattern>"},
        {"a style sheet", svg(R"~(<style>@import url(other.css);</style>)~"), "<style>"},
        {"a script", svg(R"~(<script>x()</script>)~"), "<script>"},
        {"a style attribute", svg(R"~(<rect width="9" height="9" style="fill:red"/>)~"), "style"},
        {"a gradient from another file", svg(R"~(<linearGradient id="a" href="other.svg#g"/>)~"), "outside the file"},
        {"an xlink to another file", svg(R"~(<linearGradient id="a" xlink:href="/etc/passwd"/>)~"), "outside the file"},
        {"a paint from another file", svg(grad + R"~(<rect width="9" height="9" fill="url(other.svg#g)"/>)~"), "url()"},
        {"a paint from a file url", svg(R"~(<rect width="9" height="9" stroke="URL( 'file:///x.svg#g' )"/>)~"), "url()"},
        {"an escaped url", svg(R"~(<rect width="9" height="9" fill="\75rl(other.svg#g)"/>)~"), "escapes"},
        {"entities", svg("<g>&lol;</g>", R"~(<!DOCTYPE svg [<!ENTITY lol "lol">]>)~"), "DOCTYPE"},
        {"a style sheet link", svg("", R"~(<?xml-stylesheet href="x.css"?>)~"), "processing instruction"},
        {"an inclusion", svg(R"~(<xi:include xmlns:xi="http://www.w3.org/2001/XInclude" href="x.svg"/>)~"), "namespace"},
        {"another root", R"~(<g xmlns="http://www.w3.org/2000/svg"/>)~", "root"},
        {"no namespace", R"~(<svg width="9" height="9"/>)~", "root"},
        {"not XML", svg("<g>"), "well-formed"},
        {"not UTF-8", svg("<title>\xff\xfe</title>"), "well-formed"},
        {"empty", "", "well-formed"},
        {"too large", svg(std::string(SvgArt::kMaxBytes, ' ')), "KiB"},
        {"control bytes quoted", svg("<linearGradient id=\"a\" href=\"x\x7f\xc2\x9b" "2J\"/>"), "x\\x7f\\xc2\\x9b2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = SvgArt::checkText(c.text);
        // An accepted text gives an empty problem, in which no mention can be found, so this also
        // fails when a case is wrongly let through.
        EXPECT_NE(problem.find(c.mention), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        // Bytes quoted from the art must appear as printable escapes. This line and the next look
        // for the raw DEL byte and for the two-byte UTF-8 form of the control character U+009B.
        EXPECT_EQ(problem.find('\x7f'), std::string::npos) << problem;
        EXPECT_EQ(problem.find("\xc2\x9b"), std::string::npos) << problem;
    }
}

TEST(SvgArt, TheGamesArtAndThePlainSubsetPass) {
    // The accepted counterparts of the cases above: href, xlink:href and url() pointing to ids
    // within the file, also with spaces and quotes inside url(), plus a nested svg and a very
    // large coordinate.
    const std::string plain = svg(
        R"~(<title>t</title><desc>d</desc><!-- a comment -->
           <defs><linearGradient id="a"><stop offset="0" stop-color="#123"/></linearGradient>
                 <radialGradient id="b" href="#a" xlink:href="#a"/></defs>
           <g transform="rotate(-30 5 5)"><path d="M0 0L1e30 5Z" fill="url(#a)"/>
           <rect width="9" height="9" fill="url( '#b' )"/><circle r="3"/><ellipse rx="2" ry="1"/>
           <line x2="4" stroke="red"/><polyline points="0,0 1,1"/><polygon points="0,0 1,1 2,0"/>
           <svg width="4" height="4"/></g>)~");
    EXPECT_EQ(SvgArt::checkText(plain), "");
    int files = 0;
    for (const auto& f : fs::directory_iterator(ZUNDO_SOURCE_DIR "/content/art")) {
        SCOPED_TRACE(f.path().string());
        EXPECT_EQ(SvgArt::check(f.path().string()), "");
        ++files;
    }
    // Without a lower bound the loop would pass on an almost empty directory. At least 31 files
    // must be there.
    EXPECT_GT(files, 30);
}

// The content check (which also draws each file) reports every bad art file on one line, the
// file named, whatever the library's message looked like.
TEST(SvgArt, LoadingContentReportsEachBadArtFileOnOneLine) {
    ContentCopy c;
    c.art("hostile.svg", svg(R"~(<text font-size="1e7">ZZZZZZZZZZZZ</text>)~"));
    // The first 90 bytes end right after width=" in the root's start tag, so the circle never
    // makes it into the file.
    c.art("torn.svg", svg("<circle r=\"3\"").substr(0, 90));
    c.art("sizeless.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"><circle r="3"/></svg>)~");  // drawn at 100 x 100
    c.art("flat.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 10"><circle r="3"/></svg>)~");  // no area to draw
    eng::Engine engine{eng::EngineConfig{}};
    std::vector<std::string> errors;
    EXPECT_FALSE(eng::loadContent(engine, c.dir.string(), errors, true));
    // Four files were added but three are reported, since sizeless.svg is accepted. This is an
    // ASSERT because the lines below index the vector.
    ASSERT_EQ(errors.size(), 3u);
    // Directory order is unspecified. The lines start with the same directory, so sorting orders
    // them by file name: flat, hostile, torn.
    std::sort(errors.begin(), errors.end());
    for (const auto& [line, file] :
         {std::pair{errors[0], "flat.svg"}, std::pair{errors[1], "hostile.svg"}, std::pair{errors[2], "torn.svg"}}) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(line.rfind((c.dir / "art" / file).string() + ": -: -: ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    // Only these two messages have their wording checked; for torn.svg the prefix and the single
    // line are enough.
    EXPECT_NE(errors[0].find("no usable size"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("<text>"), std::string::npos) << errors[1];
}

// A start holds art to its rules only; the content check (and drawing, when it first meets the
// file) also parses and draws it, and refuses what keeps to the rules but cannot be drawn.
TEST(SvgArt, TheContentCheckAlsoDrawsWhatAStartOnlyHoldsToTheRules) {
    ContentCopy c;
    c.art("hostile.svg", svg(R"~(<text font-size="1e7">ZZZZZZZZZZZZ</text>)~"));
    c.art("flat.svg", R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 0"><circle r="3"/></svg>)~");
    // The same file passes checkFile, which applies the rules alone, and fails check, which goes
    // on to the size. The two loads below show the same split.
    EXPECT_EQ(SvgArt::checkFile((c.dir / "art" / "flat.svg").string()), "");
    EXPECT_EQ(SvgArt::check((c.dir / "art" / "flat.svg").string()), "has no usable size (width, height or viewBox)");
    for (bool drawArt : {false, true}) {
        SCOPED_TRACE(drawArt ? "content check" : "start");
        eng::Engine engine{eng::EngineConfig{}};
        std::vector<std::string> errors;
        EXPECT_FALSE(eng::loadContent(engine, c.dir.string(), errors, drawArt));
        std::sort(errors.begin(), errors.end());
        ASSERT_EQ(errors.size(), drawArt ? 2u : 1u);
        // hostile.svg is last in both runs: alone at a start, and sorted after flat.svg in the
        // content check.
        EXPECT_EQ(errors.back().rfind((c.dir / "art" / "hostile.svg").string() + ": -: -: element <text>", 0), 0u) << errors.back();
        if (drawArt) {
            EXPECT_EQ(errors.front(), (c.dir / "art" / "flat.svg").string() + ": -: -: has no usable size (width, height or viewBox)");
        }
    }
}

// Art that turns hostile after the content was loaded is refused when drawing loads it: one
// line, nothing drawn, no abort.
TEST(SvgArt, DrawingRefusesHostileArtWithOneLine) {
    ContentCopy c;
    // The rectangle is acceptable by itself and comes first, so the text has to turn down the
    // whole file and not just its own element.
    c.art("hostile.svg", svg(R"~(<rect width="64" height="64" fill="red"/><text font-size="1e7">ZZZZZZZZ</text>)~"));
    eng::EngineConfig cfg;
    cfg.screenWidth = 90;
    cfg.screenHeight = 160;
    eng::Engine e(cfg);
    eng::GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera().background = {0, 0, 1, 1};
    eng::GameObject* o = e.createObject("Boom");
    o->addRenderer().art = "hostile.svg";
    o->renderer()->size = {4, 4};
    // The content is never loaded through loadContent here, so drawing is the first to meet the
    // file, as if it had changed since the load.
    auto g = eng::SdlGraphics::offscreen(c.dir.string(), 90, 160);
    ASSERT_TRUE(g);
    // Capturing starts after the setup, so only output from drawing is counted.
    testing::internal::CaptureStderr();
    g->drawFrame(e);
    // The second frame shows that the refusal is remembered: one line is expected for both frames
    // together, not one per frame.
    g->drawFrame(e);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("hostile.svg"), std::string::npos) << err;
    EXPECT_NE(err.find("<text>"), std::string::npos) << err;
    EXPECT_EQ(g->stats().artRasterized, 0);
}

}  // namespace
