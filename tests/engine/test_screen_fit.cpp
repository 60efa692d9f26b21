// The game screen inside a window or page (the browser's canvas too): bars only outside
// 9:16 .. 9:21, centred.
#include <gtest/gtest.h>

#include "platform/graphics/Camera.h"

namespace {

struct Case {
    int dw, dh;        // the drawable
    int x, y, w, h;    // the game screen expected in it
};

TEST(ScreenFitTable, BarsOnlyOutsidePhoneShapes) {
    const Case cases[] = {
        {1080, 1920, 0, 0, 1080, 1920},    // the design screen: no bars
        {1080, 2340, 0, 0, 1080, 2340},    // 9:19.5 phone: full, a narrower view
        {900, 2100, 0, 0, 900, 2100},      // exactly 9:21
        {900, 2400, 0, 150, 900, 2100},    // narrower than any phone: bars above and below
        {300, 1800, 0, 550, 300, 700},
        {1600, 900, 547, 0, 506, 900},     // landscape: bars at the sides
        {1200, 1600, 150, 0, 900, 1600},
        {1, 1, 0, 0, 1, 1},
        {0, -5, 0, 0, 1, 1},               // a drawable not yet laid out
    };
    for (const Case& c : cases) {
        const eng::Screen::Rect v = eng::Screen::fit(c.dw, c.dh);
        EXPECT_EQ(v.x, c.x) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.y, c.y) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.w, c.w) << c.dw << "x" << c.dh;
        EXPECT_EQ(v.h, c.h) << c.dw << "x" << c.dh;
    }
}

}  // namespace
