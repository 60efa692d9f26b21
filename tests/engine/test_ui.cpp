// UI maths (canvas over the camera, anchors, pivots), hit-testing and button clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/core/Registry.h"
#include "platform/core/Script.h"
#include "platform/ui/UI.h"

using namespace eng;

namespace {
// Global, so it outlives a single test: ButtonWorld's constructor and the key test empty it before
// they deliver input, and exact comparisons of the list rely on that.
std::vector<std::string> gClicks;  // methods called by click listeners, in order
}

// Each target carries this script, and Hit and Second add their object's name to the log, so one
// string tells both which listener ran and on which object.
class UiClickProbe : public Script {
public:
    static constexpr const char* kClassName = "UiClickProbe";
    void Hit() { gClicks.push_back("Hit:" + gameObject().name()); }
    void Second() { gClicks.push_back("Second:" + gameObject().name()); }
    // Logs before it throws, so the attempt shows in gClicks even though the call fails. The
    // exception's text is what the listener test later looks for in stderr.
    void Throws() {
        gClicks.push_back("Throws");
        throw MissingReference("nothing there");
    }
};
// Listeners name their method by string, so the names registered here must match those passed to
// addListener.
ZUNDO_SCRIPT(UiClickProbe) {
    r.method("Hit", &UiClickProbe::Hit).method("Second", &UiClickProbe::Second).method("Throws", &UiClickProbe::Throws);
}

namespace {

EngineConfig screen(int w, int h) {
    EngineConfig c;
    c.screenWidth = w;
    c.screenHeight = h;
    return c;
}

// A camera (size 5) and a canvas; elements are added below the canvas or another element.
struct UiWorld {
    Engine e;
    GameObject* cam;
    GameObject* canvas;
    // Builds the objects but runs no layout. A test adds its elements first and then calls
    // layoutUi, and only after that are world positions worth reading. The camera keeps its
    // default size, which gives a view 10 world units high.
    explicit UiWorld(int w, int h, Vec3 camPos = {}) : e(screen(w, h)) {
        cam = e.createObject("Main Camera");
        cam->setTag("MainCamera");
        cam->addCamera();
        cam->setLocalPosition(camPos);
        canvas = e.createObject("Canvas");
        canvas->addCanvas();
    }
    // A null parent means the canvas itself. The position is in canvas units from the anchor, and
    // the anchor is a fraction of the parent's rectangle, with {0, 0} at bottom left and {1, 1} at
    // top right.
    GameObject* element(const char* name, GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 pos) {
        GameObject* o = e.createObject(name, parent ? parent : canvas);
        RectTransform& r = o->addRect();
        r.anchor = anchor;
        r.pivot = pivot;
        r.size = size;
        r.setAnchoredPosition(pos);
        return o;
    }
    // World units per canvas unit, and the view's extent, from the camera alone.
    float unit() const { return cam->camera()->viewHeight() / 1920.0f; }
    // Reads the current screen size on every call, so expectations follow a resize: 10 * 1080 /
    // 1920 = 5.625 world units, but 10 * 1080 / 2340 = about 4.615 on the taller screen.
    float viewW() const { return cam->camera()->viewHeight() * float(Screen::width()) / float(Screen::height()); }
    float viewH() const { return cam->camera()->viewHeight(); }
    // Takes the offset from the camera as a fraction of the view, shifts it by half so the centre
    // lands mid-screen, then scales to pixels. On 1080 x 1920, canvas point (50, 600) is world y
    // 3.125, and 3.125 / 10 + 0.5 = 0.8125, so the pixel is (590, 1560).
    Vec2 pixelOf(Vec3 world) const {  // bottom-left origin
        Vec3 c = cam->worldPosition();
        return {((world.x - c.x) / viewW() + 0.5f) * float(Screen::width()),
                ((world.y - c.y) / viewH() + 0.5f) * float(Screen::height())};
    }
};

// Compares x and y only; z is ignored. The tolerance of 1e-4 world units is about 0.02 canvas
// units in a view 10 high.
void expectNear(Vec3 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

}  // namespace

TEST(UiLayout, CanvasCoversTheCameraView) {
    struct Case { int w, h; Vec3 cam; };
    // The last case moves the camera in z as well: the canvas must take the camera's x and y but
    // stay at z 0.
    for (Case c : {Case{1080, 1920, {}}, Case{1080, 2340, {}}, Case{720, 1280, {1, 2, -10}}}) {
        UiWorld u(c.w, c.h, c.cam);
        layoutUi(u.e);
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(u.canvas->worldPosition(), (Vec3{c.cam.x, c.cam.y, 0})) << what;
        EXPECT_NEAR(u.canvas->lossyScale().x, 10.0f / 1920.0f, 1e-7f) << what;
        EXPECT_NEAR(u.canvas->lossyScale().y, 10.0f / 1920.0f, 1e-7f) << what;
        Vec2 size = u.canvas->canvas()->size();
        EXPECT_NEAR(size.y, 1920, 1e-3f) << what;
        // The canvas is 1920 units high on any screen and only its width varies: 1080 for both
        // 9:16 screens, about 886.15 for 1080 x 2340.
        EXPECT_NEAR(size.x, 1920.0f * float(c.w) / float(c.h), 1e-3f) << what;
    }
}

// A canvas made while the game runs (the menu's white flash is one) covers the view from the
// moment it is made, anchors applied, like the canvases of a loaded scene: the frame it is made
// in is drawn with it (a canvas left at scale 1 is 192 times too big, which SDL's software
// renderer tries to allocate as one surface).
TEST(UiLayout, ACanvasMadeDuringAFrameCoversTheViewAtOnce) {
    // The result must not depend on the length of the frame that ran just before the canvas was
    // made.
    for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 120}) {
        SCOPED_TRACE(dt);
        UiWorld u(1080, 1920, {1, 2, 0});
        layoutUi(u.e);
        Template* flash = u.e.addTemplate("Flash", [](Engine& e) {
            GameObject* c = e.createObject("Flash");
            c->addCanvas().order = 300;
            GameObject* white = e.createObject("White", c);
            RectTransform& r = white->addRect();
            r.anchor = {1, 1};
            r.size = {4000, 2200};
            return c;
        });
        u.e.runFrame(dt);
        // No layoutUi call follows, so instantiate itself has to leave the new canvas laid out.
        // The spawn position {7, 7, 0} is deliberately unlike the camera's, because the canvas
        // must end up on the camera and not where it was spawned.
        GameObject* made = u.e.instantiate(*flash, {7, 7, 0}, 0);
        EXPECT_EQ(made->worldPosition(), (Vec3{1, 2, 0}));
        EXPECT_NEAR(made->lossyScale().x, u.unit(), 1e-7f);
        // The anchor (the view's top-right corner) is applied too.
        expectNear(made->findChild("White")->worldPosition(), {1 + u.viewW() / 2, 2 + u.viewH() / 2}, "White");
    }
}

// An element's world position (its pivot point) is the camera centre plus the anchor's place
// in the view plus its anchored position in canvas units.
TEST(UiLayout, AnchorsAndPivotsGiveWorldPositions) {
    struct Case { const char* name; int w, h; Vec3 cam; Vec2 anchor, pivot, pos; };
    const Case cases[] = {
        {"centre 9:16", 1080, 1920, {}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}},
        {"top right 9:16", 1080, 1920, {}, {1, 1}, {1, 1}, {-100, -50}},
        {"bottom left 19.5:9", 1080, 2340, {}, {0, 0}, {0, 0}, {100, 200}},
        {"top left 19.5:9", 1080, 2340, {}, {0, 1}, {0.5f, 0.5f}, {0, 0}},
        {"top centre, moved camera", 1080, 1920, {1, 2, 0}, {0.5f, 1}, {0.5f, 1}, {0, -40}},
        {"right edge 19.5:9", 1080, 2340, {0, -3, 0}, {1, 0.5f}, {0, 0}, {-10, 30}},
    };
    for (const Case& c : cases) {
        UiWorld u(c.w, c.h, c.cam);
        GameObject* el = u.element("El", nullptr, c.anchor, c.pivot, {200, 100}, c.pos);
        layoutUi(u.e);
        // For "top right 9:16", x is 0.5 * 5.625 - 100 * 10 / 1920 = about 2.292 and y is 0.5 * 10
        // - 50 * 10 / 1920 = about 4.740. The pivot and size don't enter the sum, since the world
        // position is that of the pivot point.
        Vec2 want{c.cam.x + (c.anchor.x - 0.5f) * u.viewW() + c.pos.x * u.unit(),
                  c.cam.y + (c.anchor.y - 0.5f) * u.viewH() + c.pos.y * u.unit()};
        expectNear(el->worldPosition(), want, c.name);
        // Layout may move the object but must hand back the anchored position exactly as it was
        // set.
        EXPECT_EQ(el->rect()->anchoredPosition(), c.pos) << c.name;
    }
}

TEST(UiLayout, ChildHangsFromItsParentRect) {
    UiWorld u(1080, 1920);
    // Parent: bottom-right corner, pivot bottom-right, 400 x 200.
    GameObject* panel = u.element("Panel", nullptr, {1, 0}, {1, 0}, {400, 200}, {0, 0});
    // Child: from the panel's top-left corner, 10 right and 10 down.
    GameObject* child = u.element("Child", panel, {0, 1}, {0.5f, 0.5f}, {50, 50}, {10, -10});
    layoutUi(u.e);
    // The offset runs from the parent's pivot to the child's anchor, in canvas units: (0 - 1) *
    // 400 = -400 across and (1 - 0) * 200 = 200 up.
    EXPECT_EQ(child->rect()->anchorOffset(), (Vec2{-400, 200}));
    Vec2 panelWorld{u.viewW() / 2, -u.viewH() / 2};
    expectNear(panel->worldPosition(), panelWorld, "panel");
    expectNear(child->worldPosition(), {panelWorld.x + (-400 + 10) * u.unit(), panelWorld.y + (200 - 10) * u.unit()},
               "child");
}

TEST(UiLayout, ScreenChangeKeepsAnchoredPositions) {
    UiWorld u(1080, 1920);
    GameObject* el = u.element("TopRight", nullptr, {1, 1}, {1, 1}, {100, 100}, {-20, -30});
    layoutUi(u.e);
    // The view goes from 5.625 to about 4.615 wide while its height stays 10, so the right edge
    // moves in and the expected x below is worked out from the new width.
    u.e.setScreenSize(1080, 2340);  // a taller phone: the view narrows
    layoutUi(u.e);
    EXPECT_EQ(el->rect()->anchoredPosition(), (Vec2{-20, -30}));
    expectNear(el->worldPosition(), {u.viewW() / 2 - 20 * u.unit(), u.viewH() / 2 - 30 * u.unit()}, "after resize");
    // Moving it later goes through the new anchor.
    el->rect()->setAnchoredPosition({0, 0});
    // There is no layoutUi between the setter and this check: once laid out, an element moves as
    // soon as its anchored position is set.
    expectNear(el->worldPosition(), {u.viewW() / 2, u.viewH() / 2}, "moved");
}

TEST(UiHitTest, ContainsWorldFollowsPivotAndScale) {
    UiWorld u(1080, 1920);
    // Pivot bottom-left at the canvas centre: the rectangle spans [0, 200] x [0, 100] canvas units.
    GameObject* el = u.element("El", nullptr, {0.5f, 0.5f}, {0, 0}, {200, 100}, {0, 0});
    layoutUi(u.e);
    // Camera and canvas are both centred on the world origin here, so multiplying by k is all it
    // takes to turn a canvas point into a world point.
    float k = u.unit();
    struct Case { Vec2 canvasPoint; bool inside; };
    // The points lie one unit inside or outside an edge, so no case depends on whether the edge
    // itself belongs to the rectangle.
    for (Case c : {Case{{1, 1}, true}, Case{{199, 99}, true}, Case{{-1, 50}, false}, Case{{100, 101}, false},
                   Case{{201, 50}, false}}) {
        EXPECT_EQ(el->rect()->containsWorld({c.canvasPoint.x * k, c.canvasPoint.y * k, 0}), c.inside)
            << c.canvasPoint.x << "," << c.canvasPoint.y;
    }
    el->setLocalScale({2, 2, 1});  // twice as large, still from the pivot
    EXPECT_TRUE(el->rect()->containsWorld({399 * k, 199 * k, 0}));
    EXPECT_FALSE(el->rect()->containsWorld({401 * k, 100 * k, 0}));
    // Zero scale in x flattens the rectangle to a line, and then even its own pivot point must
    // count as outside.
    el->setLocalScale({0, 1, 1});
    EXPECT_FALSE(el->rect()->containsWorld({0, 0, 0}));
}

TEST(UiHitTest, OnlyActiveBlockingElementsAndButtonsBlock) {
    UiWorld u(1080, 1920);
    GameObject* blocker = u.element("Blocker", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}, {0, 600});
    blocker->rect()->blocksInput = true;
    u.element("Label", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}, {0, 0});  // not blocking
    GameObject* button = u.element("Button", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}, {0, -600});
    // blocksInput is not set on this one: having a Button must be enough to block.
    button->addButton();
    GameObject* hiddenPanel = u.element("Hidden", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {1080, 300}, {0, 300});
    // Only the parent is switched off; the inner button's own flag stays on. The hit test
    // therefore has to take the parents' state into account.
    hiddenPanel->setActive(false);
    GameObject* inner = u.element("InnerButton", hiddenPanel, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 300}, {0, 0});
    inner->addButton();
    layoutUi(u.e);

    struct Case { const char* what; Vec2 canvasPoint; bool blocks; };
    const Case cases[] = {
        {"blocking rect", {50, 600}, true},   {"just outside it", {0, 710}, false},
        {"non-blocking label", {0, 0}, false}, {"button", {-90, -600}, true},
        {"button under an inactive parent", {0, 300}, false},
    };
    for (const Case& c : cases) {
        Vec2 px = u.pixelOf({c.canvasPoint.x * u.unit(), c.canvasPoint.y * u.unit(), 0});
        EXPECT_EQ(uiBlocksAt(u.e, px), c.blocks) << c.what;
    }
    hiddenPanel->setActive(true);
    // The panel does not block by itself, so this hit comes from the inner button, which was laid
    // out while its parent was hidden.
    EXPECT_TRUE(uiBlocksAt(u.e, u.pixelOf({0, 300 * u.unit(), 0}))) << "shown again";
}

namespace {

// Adds one button at the screen centre whose first listener is Hit on the controller. Layout has
// already run when the constructor ends, so a test that adds more elements must call layoutUi
// again.
struct ButtonWorld : UiWorld {
    GameObject* target;
    Button* button;
    ButtonWorld() : UiWorld(1080, 1920) {
        target = e.createObject("Controller");
        target->addScript<UiClickProbe>();
        GameObject* b = element("PlayButton", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 150}, {0, 0});
        button = &b->addButton();
        button->addListener(target, "Hit");
        layoutUi(e);
        gClicks.clear();
    }
    // Delivers one frame with the given touches (pixels, bottom-left origin).
    void frame(std::vector<Touch> touches) {
        // Puts the touches in the input state and delivers them straight to the UI, without the
        // event queue or runFrame. The next line reads them back from the input state because the
        // parameter has been moved from.
        e.input().touches = std::move(touches);
        deliverUiInput(e, e.input().touches);
    }
};

// One canvas unit is one pixel on this screen, so the 300 x 150 button covers x 390 to 690 and y
// 885 to 1035.
const Vec2 kOver{540, 960};       // the button's centre
const Vec2 kOff{540, 1500};       // far above it
// x is 680, ten pixels short of the right edge.
const Vec2 kEdgeInside{540 + 140, 960};

}  // namespace

// A click takes a finger down and up over the same interactable button; the pressed look follows
// the finger (off the button it lets go, back over it it is pressed again).
TEST(UiButton, ClicksOnlyWhenDownAndUpOverTheSameInteractableButton) {
    using P = TouchPhase;
    struct Step { P phase; Vec2 at; bool pressed; };  // pressed: the look after the step
    struct Case { const char* what; std::vector<Step> steps; bool interactable; int clicks; };
    const Case cases[] = {
        {"down and up over it", {{P::Began, kOver, true}, {P::Ended, kOver, false}}, true, 1},
        {"held, then up", {{P::Began, kOver, true}, {P::Stationary, kOver, true}, {P::Ended, kEdgeInside, false}}, true, 1},
        {"up elsewhere", {{P::Began, kOver, true}, {P::Moved, kOff, false}, {P::Ended, kOff, false}}, true, 0},
        {"out and back in",
         {{P::Began, kOver, true}, {P::Moved, kOff, false}, {P::Moved, kOver, true}, {P::Ended, kOver, false}},
         true,
         1},
        {"began elsewhere", {{P::Began, kOff, false}, {P::Moved, kOver, false}, {P::Ended, kOver, false}}, true, 0},
        {"canceled", {{P::Began, kOver, true}, {P::Canceled, kOver, false}}, true, 0},
        {"not interactable", {{P::Began, kOver, false}, {P::Ended, kOver, false}}, false, 0},
    };
    for (const Case& c : cases) {
        ButtonWorld w;
        w.button->interactable = c.interactable;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            w.frame({Touch{1, c.steps[i].at, c.steps[i].phase}});
            EXPECT_EQ(w.button->pressed, c.steps[i].pressed) << c.what << ", step " << i;
        }
        EXPECT_EQ(int(gClicks.size()), c.clicks) << c.what;
    }
}

TEST(UiButton, PressedLookWhileHeldAndAFingerOnlyReleasesItsOwnPress) {
    ButtonWorld w;
    w.frame({Touch{3, kOver, TouchPhase::Began}});
    EXPECT_TRUE(w.button->pressed);
    // Another finger lifting over the button does not click the first finger's press.
    w.frame({Touch{3, kOver, TouchPhase::Stationary}, Touch{4, kOver, TouchPhase::Ended}});
    // Finger 4 never began on the button, so its lift must leave both the log and finger 3's press
    // untouched.
    EXPECT_TRUE(gClicks.empty());
    EXPECT_TRUE(w.button->pressed);
    w.frame({Touch{3, kOver, TouchPhase::Ended}});
    EXPECT_EQ(gClicks, (std::vector<std::string>{"Hit:Controller"}));
}

TEST(UiButton, ListenersRunInOrderAndAFailingOneDoesNotStopTheRest) {
    ButtonWorld w;
    GameObject* other = w.e.createObject("Other");
    other->addScript<UiClickProbe>();
    // These join the Hit listener added by the constructor, which therefore runs first. The
    // failing one sits in the middle so that listeners on both its own object and another one come
    // after it.
    w.button->addListener(w.target, "Throws");
    w.button->addListener(other, "Second");
    w.button->addListener(w.target, "Second");
    // Capture has to start before the release, since that is the frame in which listeners run and
    // the error is written.
    testing::internal::CaptureStderr();
    w.frame({Touch{1, kOver, TouchPhase::Began}});
    w.frame({Touch{1, kOver, TouchPhase::Ended}});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gClicks, (std::vector<std::string>{"Hit:Controller", "Throws", "Second:Other", "Second:Controller"}));
    EXPECT_NE(err.find("nothing there"), std::string::npos) << err;
}

TEST(UiButton, HiddenWhileHeldGivesNoClick) {
    ButtonWorld w;
    w.frame({Touch{1, kOver, TouchPhase::Began}});
    w.button->owner->setActive(false);
    // This frame has to run while the button is hidden, because that is where the press is lost.
    // The button is back and under the finger by the time it lifts, and still no click may follow.
    w.frame({Touch{1, kOver, TouchPhase::Stationary}});
    w.button->owner->setActive(true);
    w.frame({Touch{1, kOver, TouchPhase::Ended}});
    EXPECT_TRUE(gClicks.empty());
}

TEST(UiButton, TopmostButtonGetsThePress) {
    ButtonWorld w;
    // A second canvas drawn above the first, with a button over the same spot.
    GameObject* top = w.e.createObject("TopCanvas");
    top->addCanvas().order = 200;
    GameObject* cover = w.e.createObject("Cover", top);
    RectTransform& r = cover->addRect();
    r.size = {300, 150};
    Button& b = cover->addButton();
    // Both buttons call the same controller, so the method name tells them apart: Second means the
    // upper button and Hit the lower one.
    b.addListener(w.target, "Second");
    w.canvas->canvas()->order = 100;
    // The constructor's layout ran before this canvas existed.
    layoutUi(w.e);
    w.frame({Touch{1, kOver, TouchPhase::Began}});
    w.frame({Touch{1, kOver, TouchPhase::Ended}});
    EXPECT_EQ(gClicks, (std::vector<std::string>{"Second:Controller"}));
}

// The whole path: pointer events queued for a frame, the frame's touch list, the click.
TEST(UiButton, QueuedPointerEventsClickThroughTheFrame) {
    ButtonWorld w;
    PointerEvent down;
    down.kind = PointerEvent::Down;
    down.x = 540;
    // Pointer events count y from the top and touches from the bottom; at the centre both come to
    // 960.
    down.y = 1920 - 960;  // top-left origin
    w.e.input().queue(down);
    w.e.runFrame(1.0f / 60);
    EXPECT_TRUE(w.button->pressed);
    // Copying the press keeps its position and all other fields, so the release belongs to the
    // same pointer.
    PointerEvent up = down;
    up.kind = PointerEvent::Up;
    w.e.input().queue(up);
    w.e.runFrame(1.0f / 60);
    EXPECT_EQ(gClicks, (std::vector<std::string>{"Hit:Controller"}));
}

TEST(UiElementCenter, FirstActiveElementWithTheNameInTopLeftPixels) {
    UiWorld u(1080, 1920);
    // Created first and under the same name, so a search that ignored the active state would
    // return this one at the bottom left.
    GameObject* hidden = u.element("PauseButton", nullptr, {0, 0}, {0, 0}, {100, 100}, {0, 0});
    hidden->setActive(false);
    u.element("PauseButton", nullptr, {1, 1}, {1, 1}, {200, 100}, {0, 0});
    layoutUi(u.e);
    Vec2 at;
    ASSERT_TRUE(uiElementCenter(u.e, "PauseButton", at));
    // The pivot sits in the view's top-right corner, but the centre is wanted: half of 200 x 100
    // in from there gives (980, 50), with y counted from the top.
    EXPECT_NEAR(at.x, 1080 - 100, 0.01f);
    EXPECT_NEAR(at.y, 50, 0.01f);
    EXPECT_FALSE(uiElementCenter(u.e, "NoSuchButton", at));
}

// Keys and game-controller buttons press what a panel marks: its confirm control (Enter, pad A)
// and its back control (pad B, and Esc or Start when no pause control shows); Esc and Start
// press the pause control while it shows. With nothing marked, A is a tap and the rest do nothing.
TEST(UiButton, KeysAndPadButtonsPressThePanelsMarkedControls) {
    // Inside this test the enum hides the Screen class that UiWorld's helpers use, so
    // Screen::width() can't be called by that name here. The trace prints these values as numbers:
    // "1/3" is Paused with PadB.
    enum Screen { Playing, Paused, EndPanel, EndPanelLocked };
    enum In { Esc, Enter, PadA, PadB, Start };
    struct Case {
        Screen screen;
        In in;
        const char* clicked;  // "" none
    };
    const Case cases[] = {
        {Playing, Esc, "PauseButton"},    {Playing, Start, "PauseButton"}, {Playing, PadA, ""},
        {Playing, PadB, ""},              {Playing, Enter, ""},            {Paused, PadB, "ResumeButton"},
        {Paused, Esc, "ResumeButton"},    {Paused, Start, "ResumeButton"}, {Paused, PadA, "ResumeButton"},
        {Paused, Enter, "ResumeButton"},  {EndPanel, PadA, "PlayAgain"},   {EndPanel, Enter, "PlayAgain"},
        {EndPanel, PadB, "EndMenu"},      {EndPanel, Esc, "EndMenu"},      {EndPanelLocked, PadA, ""},
        {EndPanelLocked, Enter, ""},      {EndPanelLocked, PadB, "EndMenu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.in));
        UiWorld u(1080, 1920);
        // Each button is its own click target, so the log entry carries the name of the button
        // that was pressed, such as "Hit:ResumeButton".
        auto button = [&](const char* name, GameObject* parent, Vec2 pos, bool confirm, bool back) {
            GameObject* b = u.element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 150}, pos);
            b->addScript<UiClickProbe>();
            Button& bt = b->addButton();
            bt.addListener(b, "Hit");
            bt.confirm = confirm;
            bt.back = back;
            return b;
        };
        // Carries neither mark, yet Esc and Start have to find it while it shows.
        GameObject* pause = button("PauseButton", nullptr, {400, 800}, false, false);
        GameObject* panel = u.element("Panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {800, 800}, {0, 0});
        button("ResumeButton", panel, {0, 100}, true, true);
        // Unmarked, so no key or pad button may press it even though its panel is showing.
        button("MenuButton", panel, {0, -200}, false, false);
        GameObject* end = u.element("End", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {800, 800}, {0, 0});
        GameObject* again = button("PlayAgain", end, {0, 100}, true, false);
        button("EndMenu", end, {0, -200}, false, true);
        pause->setActive(c.screen == Playing);
        panel->setActive(c.screen == Paused);
        end->setActive(c.screen == EndPanel || c.screen == EndPanelLocked);
        // The locked button stays visible and keeps its confirm mark; only its interactable flag
        // is off. Enter and A must then do nothing, while the back control still answers B.
        again->button()->interactable = c.screen != EndPanelLocked;
        layoutUi(u.e);
        gClicks.clear();
        InputState& in = u.e.input();
        switch (c.in) {
            case Esc: in.keyDown(Key::Escape); break;
            case Enter: in.keyDown(Key::Enter); break;
            case PadA: in.padButtonDown(PadButton::A); break;
            case PadB: in.padButtonDown(PadButton::B); break;
            case Start: in.padButtonDown(PadButton::Start); break;
        }
        bool touched = false;
        // The press may need several frames to go down and come up, and the tap may be over before
        // the last one, so touches are checked after each frame. The key is never released here,
        // so the exact comparison below also shows that holding it does not click twice.
        for (int i = 0; i < 4; ++i) {
            u.e.runFrame(1.0f / 60);
            touched = touched || !in.touches.empty();
        }
        const std::vector<std::string> want =
            *c.clicked ? std::vector<std::string>{std::string("Hit:") + c.clicked} : std::vector<std::string>{};
        EXPECT_EQ(gClicks, want);
        // A with nothing to confirm is still the tap it is in the climb.
        if (c.in == PadA && !*c.clicked) { EXPECT_TRUE(touched); }
    }
}

// The taps and swipes keys and pad buttons make (Space, Left/Right, A with no panel control to
// confirm) are the hero's gestures only: a control under the screen's centre, where they are
// made, is neither pressed nor clicked, and the touch does not count as over the UI. The same
// verbs in an input script, and a finger there, still press it.
TEST(UiButton, KeyGesturesNeverPressAControlAtTheCentre) {
    enum By { KeySpace, KeyLeft, KeyRight, PadA, PadLeft, ScriptTap, ScriptSwipe };
    struct Case {
        By by;
        bool clicks;
    };
    const Case cases[] = {{KeySpace, false}, {KeyLeft, false}, {KeyRight, false}, {PadA, false},
                          {PadLeft, false},  {ScriptTap, true}, {ScriptSwipe, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        UiWorld u(1080, 1920);
        GameObject* panel = u.element("Panel", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {800, 800}, {0, 0});
        panel->rect()->blocksInput = true;
        GameObject* b = u.element("Resume", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 300}, {0, 0});
        b->addScript<UiClickProbe>();
        b->addButton().addListener(b, "Hit");  // marked neither confirm nor back
        layoutUi(u.e);
        gClicks.clear();
        InputState& in = u.e.input();
        std::vector<ScriptEvent> script;
        std::string err;
        switch (c.by) {
            case KeySpace: in.keyDown(Key::Space); break;
            case KeyLeft: in.keyDown(Key::Left); break;
            case KeyRight: in.keyDown(Key::Right); break;
            case PadA: in.padButtonDown(PadButton::A); break;
            case PadLeft: in.padButtonDown(PadButton::Left); break;
            case ScriptTap: ASSERT_TRUE(parseInputScript("1 tap\n", "t", script, err)) << err; break;
            case ScriptSwipe: ASSERT_TRUE(parseInputScript("1 swipe right\n", "t", script, err)) << err; break;
        }
        if (!script.empty()) in.setScript(script);
        bool touched = false, pressed = false, overUi = false;
        for (int i = 0; i < 5; ++i) {
            u.e.runFrame(1.0f / 60);
            touched = touched || !in.touches.empty();
            pressed = pressed || b->button()->pressed;
            for (const Touch& t : in.touches) overUi = overUi || Input::isOverUI(t.fingerId);
        }
        EXPECT_TRUE(touched) << "the gesture's touches are made";
        EXPECT_EQ(!gClicks.empty(), c.clicks);
        EXPECT_EQ(pressed, c.clicks);
        EXPECT_EQ(overUi, c.clicks);
    }
}
