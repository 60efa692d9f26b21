#pragma once
// Places a UI element at a percentage of the screen's extent in world units. Nothing calls the
// placing operations on its own and no scene carries it today: the gameplay HUD hangs from
// anchors (content/scenes/parts/GamePlay.run.json), which follow every screen shape. An
// animation event or a button may call them where a panel wants the percentage placement.
#include "platform/engine/Engine.h"

class UiPanelsEntry : public eng::Script {
public:
    static constexpr const char* kClassName = "UiPanelsEntry";
    void onSetUp() override;
    static eng::Vec2 CalculatePosition(int oneHundred, int percentageX, int percentageY, float canvasHeight,
                                       float canvasWidth);
    void HeartPosition();
    void PauseButtonPosition();
    void PowerJumpPanelPosition();
    void ScorePanelPosition();
    eng::Vec2 lastPosition() const { return pos; }  // inspection

private:
    void placeWorld(int px, int py);
    float canvasHeight = 0;
    float canvasWidth = 0;
    eng::RectTransform* rect = nullptr;
    eng::Vec2 pos{};
};
