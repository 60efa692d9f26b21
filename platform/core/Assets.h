#pragma once
// Handles to content that scripts hold in their fields: templates and sound clips.
#include <string>

namespace eng {

class Template;

// A template (an object tree stored in content/templates) that can be instantiated.
struct TemplateRef {
    const Template* tpl = nullptr;                     // null: empty reference
    std::string name;                                  // the template's name, for messages
    explicit operator bool() const { return tpl != nullptr; }
};

// A sound clip synthesized at start from a recipe in content/sound.
struct SoundClip {
    int id = -1;                                       // -1: no clip
    std::string name;                                  // the recipe's name
    explicit operator bool() const { return id >= 0; }
};

// One entry of a pool list: what to pre-create under a key, and how many.
struct PoolEntry {
    std::string tag;                                   // the key objects are handed out under
    TemplateRef templ;                                 // what each pooled object is a copy of
    int size = 0;                                      // how many copies
};

}  // namespace eng
