#pragma once
// UI on a screen-space canvas. A Canvas object maps canvas units (a 1080 x 1920 reference,
// scaled to the screen height) onto the main camera's view; UI elements are its descendants
// with a RectTransform. Their local position is their anchored position plus the anchor's
// offset in the parent rectangle, so transforms, animation and world positions work as for
// every other object.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/input/Input.h"

namespace eng {

class Runtime;

struct Canvas {
    GameObject* owner = nullptr;  // the canvas object
    Vec2 reference{1080, 1920};          // canvas units; the height always matches the screen
    int order = 100;                     // canvases draw above sprites, in order
    Vec2 size() const;                   // current canvas size in canvas units
};

struct RectTransform {
    GameObject* owner = nullptr;  // the element
    Vec2 anchor{0.5f, 0.5f};             // point of the parent rectangle (0..1) the element hangs from
    Vec2 pivot{0.5f, 0.5f};              // point of this rectangle at its position
    Vec2 size{100, 100};                 // canvas units
    bool blocksInput = false;            // counts for "a finger over a UI element"
    Vec2 anchoredPosition() const;       // position relative to the anchor
    void setAnchoredPosition(Vec2 p);    // moves the element
    void relayout();                     // engine side: re-applies the anchor after a screen change
    Vec2 anchorOffset() const;           // the anchor's position in the parent's local space
    bool containsWorld(Vec3 world) const;  // the world point lies inside this rectangle

private:
    Vec2 appliedOffset_{};               // the anchor offset currently baked into the local position
};

struct Text {
    GameObject* owner = nullptr;  // the label's object
    std::string text;                    // the label's text
    Color color{};                       // white by default
    float fontSize = 64;                 // canvas units
    bool bold = true;  // DejaVu Sans Bold, else regular
    bool outline = true;                 // dark outline around the glyphs
    int align = 0;                       // -1 left, 0 centre, 1 right
    bool wrap = false;                   // breaks into lines at spaces to stay inside its rectangle's width
    bool enabled = true;                 // a disabled label is not drawn
    void setText(std::string_view t) { if (text != t) text = t; }  // no reallocation when unchanged
};

struct Image {
    GameObject* owner = nullptr;  // the image's object
    std::string art;                     // SVG in content/art; empty draws a plain rectangle
    Color color{};  // tint and alpha
    float fill = 1;                      // 0..1 fraction drawn, from the left
    bool enabled = true;                 // a disabled image is not drawn
    int order = 0;                       // among siblings of the same canvas
};

struct ClickListener {
    ObjRef target;                       // the object whose scripts get the call
    std::string method;                  // registered method name
};

struct Button {
    GameObject* owner = nullptr;  // the button's object
    bool interactable = true;            // false: clicks are ignored (and it looks dimmed)
    std::vector<ClickListener> listeners;  // called in order on a click
    bool confirm = false;                // Enter and the pad's A press it while it is shown
    bool back = false;                   // the pad's B (and Esc with no pause control shown) press it
    void addListener(GameObject* target, std::string_view method);  // appends a listener
    void click();                        // engine side: calls the listeners if interactable
    bool pressed = false;                // a finger is down on it (pressed look)

private:
    friend void deliverUiInput(Runtime& e, const std::vector<Touch>& touches);
    int finger_ = -1;                    // the finger that went down on it, -1 none
};

struct Slider {
    GameObject* owner = nullptr;  // the slider's object
    float value = 0;                     // 0..1
    Color fillColor{1, 0.8f, 0.2f, 1};  // the filled part
    Color backColor{0, 0, 0, 0.4f};  // the rest
};

// Engine side (UI.cpp).
void layoutUi(Runtime& e);                                  // canvases over the camera view; anchors applied
bool uiBlocksAt(Runtime& e, Vec2 pixel);                     // an active blocking UI rect holds this pixel (bottom-left origin)
void deliverUiInput(Runtime& e, const std::vector<Touch>& touches);  // presses and clicks of this frame's touches (frame step 1)
bool uiElementCenter(Runtime& e, std::string_view name, Vec2& pixelTopLeft);  // centre of the active element NAME
enum class ButtonRole { Confirm, Back };
// Centre of the shown, interactable button marked confirm (or back); the last in scene order
// when several are shown (a panel over a panel).
bool uiRoleButtonCenter(Runtime& e, ButtonRole role, Vec2& pixelTopLeft);

}  // namespace eng
