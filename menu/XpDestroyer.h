#pragma once
// Animation-event handlers for short-lived objects (orbs, faders, overlays): end the object,
// change the global time scale, or leave the finished tutorial for the menu.
#include "platform/core/Script.h"

class XpDestroyer : public eng::Script {
public:
    static constexpr const char* kClassName = "XpDestroyer";
    void InactiveXP();              // deactivates its object (pooled orbs)
    void DestroyFader();            // deactivates its object (pooled faders)
    void DestroyObject();           // destroys its object (template copies, not pooled)
    void NormalizeTimeScale();      // time scale 1
    void HalveTimeScale();          // time scale 0.5
    void sss();                     // time scale 0
    void BackToMenuFromTutorial();  // the tutorial controller's BackToMenu, then DestroyCommandText
};
