#pragma once
// A script with no behaviour, kept on the menu's canvas.
#include "platform/core/Script.h"

class MenuScript : public eng::Script {
public:
    static constexpr const char* kClassName = "MenuScript";
    void onSetUp() override;
    void onFrame() override;
};
