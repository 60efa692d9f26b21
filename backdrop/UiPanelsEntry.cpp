/*
 * Turns percentages of the screen's world extent into positions for a UI element. onSetUp() has to
 * run first, since it stores the extent that the placing methods use without measuring again. All
 * four go through CalculatePosition(), but HeartPosition() writes the rectangle's anchored
 * position while the other three set the object's world position.
 */
#include "backdrop/UiPanelsEntry.h"

#include <string>

#include "backdrop/ScreenSize.h"
#include "platform/core/Registry.h"
#include "platform/ui/UI.h"
#include "platform/engine/World.h"

void UiPanelsEntry::onSetUp() {
    canvasHeight = ScreenSize::GetScreenToWorldHeight();
    canvasWidth = ScreenSize::GetScreenToWorldWidth();
    rect = gameObject().rect();
}

// The height comes before the width here, though x leads in the result. With a width of 5 and a
// height of 10, 50 and 90 percent give (2.5, 9).
eng::Vec2 UiPanelsEntry::CalculatePosition(int oneHundred, int percentageX, int percentageY, float canvasHeight,
                                           float canvasWidth) {
    return {static_cast<float>(percentageX) * canvasWidth / static_cast<float>(oneHundred),
            static_cast<float>(percentageY) * canvasHeight / static_cast<float>(oneHundred)};
}

void UiPanelsEntry::HeartPosition() {
    pos = CalculatePosition(100, 50, 90, canvasHeight, canvasWidth);
    rect = gameObject().rect();
    if (!rect) throw eng::MissingReference("UiPanelsEntry: no UI rectangle");
    rect->setAnchoredPosition(pos);
    const eng::Vec3 w = gameObject().worldPosition();
    eng::Debug::log("UiPanelsEntry " + gameObject().path() + " at (" + std::to_string(w.x) + ", " +
                    std::to_string(w.y) + ", " + std::to_string(w.z) + ")");
}

void UiPanelsEntry::placeWorld(int px, int py) {
    pos = CalculatePosition(100, px, py, canvasHeight, canvasWidth);
    // The rectangle is only checked for here; the move itself goes through the object.
    if (!rect) throw eng::MissingReference("UiPanelsEntry: no UI rectangle yet");
    gameObject().setWorldPosition({pos.x, pos.y, 0});
}

void UiPanelsEntry::PauseButtonPosition() { placeWorld(80, 90); }
void UiPanelsEntry::PowerJumpPanelPosition() { placeWorld(20, 90); }
void UiPanelsEntry::ScorePanelPosition() { placeWorld(50, 20); }

ZUNDO_SCRIPT(UiPanelsEntry) {
    r.needsCamera().needsOwn(eng::kNeedRect);
    r.method("HeartPosition", &UiPanelsEntry::HeartPosition)
        .method("PauseButtonPosition", &UiPanelsEntry::PauseButtonPosition)
        .method("PowerJumpPanelPosition", &UiPanelsEntry::PowerJumpPanelPosition)
        .method("ScorePanelPosition", &UiPanelsEntry::ScorePanelPosition);
}
