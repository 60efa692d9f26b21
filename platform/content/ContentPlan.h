#pragma once
// Engine side: the parsed, validated form of scene and template files. Every file is read and
// checked once at load; building a scene or a template copy walks one of these plans and never
// touches the disk.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Assets.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/graphics/Renderer.h"

namespace eng::content {

struct SpritePlan { std::string art; Vec2 size{1, 1}; int order = 0; Color color{}; bool enabled = true; SpriteRepeat repeat; };
struct BodyPlan { bool kinematic = false; float gravityScale = 1; bool freezeX = false; };
struct ColliderPlan { int shape = 0; float radius = 0.5f; Vec2 size{1, 1}; Vec2 offset{}; bool trigger = false; bool enabled = true; };
struct AnimPlan { std::shared_ptr<const Controller> controller; bool rootMotion = false; bool unscaled = false; };
struct AudioPlan { SoundClip clip; float volume = 1; bool loop = false; bool playOnActivate = false; bool enabled = true; };
struct CameraPlan { float size = 5; Color background{0.55f, 0.78f, 0.95f, 1}; };
struct CanvasPlan { int order = 100; };
struct RectPlan { Vec2 anchor{0.5f, 0.5f}, pivot{0.5f, 0.5f}, size{100, 100}, position{}; bool blocksInput = false; };
struct TextPlan { std::string text; float size = 64; Color color{}; int align = 0; bool bold = true, outline = true, enabled = true, wrap = false; };
struct ImagePlan { std::string art; Color color{}; float fill = 1; bool enabled = true; int order = 0; };
struct ListenerPlan { int target = -1; std::string method; };
struct ButtonPlan { bool interactable = true; bool confirm = false, back = false; std::vector<ListenerPlan> listeners; };
struct SliderPlan { float value = 0; };

// One script field: plain values are ready; references are node indices of the same plan;
// template handles are resolved by name when the tree is built.
struct FieldPlan {
    const FieldInfo* info = nullptr;
    FieldKind kind = FieldKind::Float;
    FieldValue value;
    int ref = -1;              // Object: node index, -1 empty
    std::vector<int> refs;     // ObjectList
};

struct ScriptPlan {
    const ClassInfo* cls = nullptr;
    std::vector<FieldPlan> fields;
};

struct NodePlan {
    std::string name;
    std::string tag = "Untagged";
    bool active = true;
    Vec3 position{};
    float rotation = 0;
    Vec3 scale{1, 1, 1};
    int parent = -1;
    std::vector<int> children;
    std::optional<SpritePlan> sprite;
    std::optional<BodyPlan> body;
    std::vector<ColliderPlan> colliders;
    std::optional<AnimPlan> animator;
    std::optional<AudioPlan> audio;
    std::optional<CameraPlan> camera;
    std::optional<CanvasPlan> canvas;
    std::optional<RectPlan> rect;
    std::optional<TextPlan> text;
    std::optional<ImagePlan> image;
    std::optional<ButtonPlan> button;
    std::optional<SliderPlan> slider;
    std::vector<ScriptPlan> scripts;
};

// Nodes in creation order (every parent before its children).
struct Plan {
    std::string name;
    bool isTemplate = false;   // "/" paths start at nodes[0] (a template's root)
    std::vector<NodePlan> nodes;
    std::vector<int> roots;
};

}  // namespace eng::content
