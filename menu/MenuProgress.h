#pragma once
// Under the menu's PLAY button: the best height and the level reached, read from the store
// when the menu opens ("BEST: 120", "LEVEL 4"; a player who never levelled up is at level 1).
#include "platform/engine/Engine.h"

class MenuProgress : public eng::Script {
public:
    static constexpr const char* kClassName = "MenuProgress";
    void onSetUp() override;

    // Set in the scene file: the two labels.
    eng::ObjRef bestText, levelText;
};
