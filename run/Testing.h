#pragma once
// Builds the level system from the stored progress when the gameplay scene is created and hands
// it to the end panel. Must be active at load: the hero reads the bonuses it stores.
#include <memory>

#include "platform/engine/Engine.h"

class LevelSystem;

class Testing : public eng::Script {
public:
    static constexpr const char* kClassName = "Testing";
    void onCreate() override;
    eng::ObjRef endPanelScript;  // the object carrying the EndPanelScript

private:
    std::shared_ptr<LevelSystem> levelSystem_;
};
