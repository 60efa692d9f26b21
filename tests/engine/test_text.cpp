// Text measured as it is drawn: extents, line breaking for wrapping labels, and the box a
// label's text takes in its rectangle.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/graphics/Camera.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT returns from the function without a value,
// which a function returning float cannot do. A failed measurement is therefore reported and the
// caller carries on. The defaults match the arguments the tests give wrapText, so the widths are
// comparable.
float widthOf(const std::string& s, float size = 54, bool bold = true) {
    TextExtent e;
    EXPECT_TRUE(measureText(s, size, bold, true, e));
    return e.width;
}

// Counts line breaks plus one, so "" gives 1 here, while measureText reports 0 lines for it.
int linesOf(const std::string& s) {
    int n = 1;
    for (char c : s) n += c == '\n';
    return n;
}

TEST(TextMetrics, ExtentsGrowWithTheTextAndTheSize) {
    TextExtent one, two, empty;
    ASSERT_TRUE(measureText("BEST: 0", 54, true, true, one));
    ASSERT_TRUE(measureText("BEST: 0\nLEVEL 4", 54, true, true, two));
    ASSERT_TRUE(measureText("", 54, true, true, empty));
    EXPECT_EQ(one.lines, 1);
    EXPECT_EQ(two.lines, 2);
    EXPECT_EQ(empty.lines, 0);
    EXPECT_EQ(empty.width, 0);
    // 1.7 rather than 2, so the height need not double exactly with the second line.
    EXPECT_GT(two.height, 1.7f * one.height);
    EXPECT_GT(widthOf("BEST: 98765"), widthOf("BEST: 0"));
    EXPECT_NEAR(widthOf("BEST: 0", 108), 2 * widthOf("BEST: 0", 54), 0.05f * widthOf("BEST: 0", 108));
    EXPECT_GT(widthOf("Mountain", 54, true), widthOf("Mountain", 54, false)) << "the bold face is wider";
    // Capitals and digits: the ink leaves the descender room below empty, "g" does not.
    TextExtent caps, low;
    // At size 100 the margin of 10 used below is a tenth of the font size. Ink positions are
    // measured from the top down, so a larger inkBottom is lower.
    ASSERT_TRUE(measureText("HEIGHT", 100, true, false, caps));
    ASSERT_TRUE(measureText("hgy", 100, true, false, low));
    EXPECT_LT(caps.inkBottom, caps.height - 10);
    EXPECT_GT(low.inkBottom, caps.inkBottom + 10);
    EXPECT_GT(caps.inkTop, 0);
}

TEST(TextMetrics, WrappingKeepsEveryLineInsideTheWidthAndEveryWord) {
    const std::string text = "Push the rock away three times consecutively";
    struct Case {
        float width;
        int lines;  // at most
    };
    for (Case c : {Case{2000, 1}, Case{1000, 2}, Case{760, 3}, Case{450, 5}}) {
        SCOPED_TRACE(c.width);
        const std::string w = wrapText(text, 54, true, true, c.width);
        EXPECT_LE(linesOf(w), c.lines) << w;
        std::string joined = w;
        for (char& ch : joined)
            if (ch == '\n') ch = ' ';
        EXPECT_EQ(joined, text) << "breaks only replace spaces";
        size_t at = 0;
        // Walks the lines one by one; the last has no break after it, so it is measured before the
        // loop ends.
        for (;;) {
            const size_t nl = w.find('\n', at);
            const std::string line = w.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            EXPECT_LE(widthOf(line), c.width) << line;
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    // Balanced: two lines of about the same length, not a full line and a word.
    const std::string two = wrapText(text, 54, true, true, 1000);
    // Must stop the test on failure: without a break, find gives npos and nl + 1 would wrap round
    // to 0.
    ASSERT_EQ(linesOf(two), 2);
    const size_t nl = two.find('\n');
    const float a = widthOf(two.substr(0, nl)), b = widthOf(two.substr(nl + 1));
    // Lines of 600 and 400 would pass, as they differ by 200 and the limit is 0.35 * 600 = 210;
    // 600 and 300 would not.
    EXPECT_LT(std::abs(a - b), 0.35f * std::max(a, b)) << two;
    // A word wider than the width keeps a line of its own; given breaks stay.
    EXPECT_EQ(wrapText("a consecutively b", 54, true, true, 100), "a\nconsecutively\nb");
    EXPECT_EQ(wrapText("one\ntwo", 54, true, true, 2000), "one\ntwo");
}

TEST(TextMetrics, ALabelsBoxFollowsItsAlignmentInsideItsRectangle) {
    EngineConfig cfg;
    cfg.screenWidth = 1080;
    cfg.screenHeight = 1920;
    Engine e(cfg);
    GameObject* cam = e.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addCamera();
    GameObject* canvas = e.createObject("Canvas");
    canvas->addCanvas();
    const float unit = 10.0f / 1920;  // world units per canvas unit
    for (int align : {-1, 0, 1}) {
        SCOPED_TRACE(align);
        GameObject* o = e.createObject("Label", canvas);
        RectTransform& r = o->addRect();
        r.size = {800, 200};
        // With a width of 800 centred on x = 100, the rectangle runs from -300 to 500 canvas
        // units, and with a height of 200 centred on y = 300, from 200 to 400.
        r.setAnchoredPosition({100, 300});
        Text& t = o->addText();
        t.text = "BEST: 120";
        t.fontSize = 64;
        t.align = align;
        // The layout is run by hand because no frame is run here.
        layoutUi(e);
        Vec2 lo, hi;
        ASSERT_TRUE(uiTextBox(*o, lo, hi));
        const float w = widthOf("BEST: 120", 64);
        EXPECT_NEAR(hi.x - lo.x, w * unit, 1e-4f);
        const float left = (100 - 400) * unit, right = (100 + 400) * unit, mid = 100 * unit;
        if (align < 0) { EXPECT_NEAR(lo.x, left, 1e-4f); }
        if (align > 0) { EXPECT_NEAR(hi.x, right, 1e-4f); }
        if (align == 0) { EXPECT_NEAR((lo.x + hi.x) / 2, mid, 1e-4f); }
        EXPECT_GT(lo.y, (300 - 100) * unit);
        EXPECT_LT(hi.y, (300 + 100) * unit);
        EXPECT_LT(hi.y - lo.y, 64 * unit) << "the ink of capitals and digits, not the line's room";
        // The box is asked for again without a new layout, so the answer has to follow the text as
        // it is now.
        t.text.clear();
        EXPECT_FALSE(uiTextBox(*o, lo, hi)) << "nothing shown";
        o->setActive(false);
    }
}

}  // namespace
